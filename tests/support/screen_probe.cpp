// Test helpers over the cell screen.
#include "tests/support/screen_probe.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/host/clock.h"
#include "platform/serial/tick_timer.h"
#include "platform/textui/display.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/window.h"

std::string screen_text(int row, int col, int count) {
  std::string s;
  // Columns past the right edge are dropped, so the result can be shorter than count.
  for (int c = col; c < col + count && c < SCREEN_COLS; c++) s += char(screen_cell(row, c).ch);
  return s;
}

std::string screen_row(int row) {
  // Only spaces are cut: a cell holding 0 at the end of the row stays in the string.
  std::string s = screen_text(row, 0, SCREEN_COLS);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

uint8_t attr_at(int row, int col) { return screen_cell(row, col).attr; }
uint8_t char_at(int row, int col) { return screen_cell(row, col).ch; }

namespace {
void starve() {
  ADD_FAILURE() << "read_key waited for a key that the test never scripted";
  // _Exit ends the process without flushing stdio, so the failure report must be flushed first or
  // it could be lost.
  std::fflush(stdout);
  std::_Exit(1);
}
}  // namespace

void reset_toolkit() {
  display_set_backend(nullptr);
  keyboard_detach_terminal();
  keyboard_reset();
  keyboard_set_starve_handler(starve);
  clock_use_fake(1000000);
  xct_link();
  textui_start();
  textui_use_mono_sets(false);
  // These globals outlive a test, so the values one test set would otherwise reach the next.
  colour = ColourNames{};
  video = VideoSettings{};
}
