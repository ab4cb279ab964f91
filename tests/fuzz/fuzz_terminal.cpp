// libFuzzer target: the terminal emulator's receive path, any bytes from the controller into the
// cell screen, with the terminal's keys among them. The first byte sets it up (bit 0 the
// controller echoes, so the port check passes; otherwise the check fails and the terminal is
// started anyway); the rest is the controller's side (scripted_line.h), then Esc. On every key
// the screen must hold only what arrived, in the terminal's colours, with the cursor inside
// rows 1-23; on leaving, the screen as it was before and the keys sent in the order typed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "link/port_check.h"
#include "link/terminal_emulator.h"
#include "platform/serial/serial.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/screen.h"
#include "platform/textui/window.h"
#include "services/message_entries.h"
#include "services/messages.h"
#include "services/settings.h"
#include "tests/fuzz/fuzz_toolkit.h"
#include "tests/fuzz/scripted_line.h"

namespace {

const char TOP_LINE[] = " TERMINAL";

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "terminal: %s\n", what.c_str());
  std::abort();
}

struct Run {
  std::string typed;  // the keys that the terminal hands to the line, in order
} run;

// The terminal's screen: rows 1-23 hold blanks and bytes that arrived, all in its colours; the
// top line keeps its text; the cursor stays in the terminal's rows.
FUZZ_ORACLE void check_screen() {
  int row = 0, col = 0;
  screen_cursor(&row, &col);
  if (row < 1 || row > 23 || col < 0 || col > 79)
    fail("cursor at " + std::to_string(row) + "," + std::to_string(col));
  const Cell* cells = video_memory();
  const bool* seen = scripted_line_log().seen;
  for (int i = SCREEN_COLS; i < 24 * SCREEN_COLS; i++) {
    if (cells[i].attr != TERMINAL_ATTR)
      fail("colour " + std::to_string(cells[i].attr) + " at " + std::to_string(i / SCREEN_COLS) +
           "," + std::to_string(i % SCREEN_COLS));
    if (cells[i].ch != ' ' && !seen[cells[i].ch])
      fail("byte " + std::to_string(cells[i].ch) + " shown that never came");
  }
  for (int c = 0; c < int(sizeof TOP_LINE) - 1; c++)
    if (screen_cell(0, c).ch != uint8_t(TOP_LINE[c])) fail("the top line was written over");
}

// Sees every key read. While no window is open (a message box, the port check's report) the
// screen is the terminal's and is checked; the keys that go to the line are noted.
int watch_key(int key) {
  if (current_window() < 0) check_screen();
  switch (key) {
    case 'a':
    case KEY_ENTER:
    case KEY_BACKSPACE:
      run.typed += char(key);
      break;
    default:
      break;
  }
  return key;
}

// True when `part` is a subsequence of `whole`.
FUZZ_ORACLE bool within(const std::string& part, const std::string& whole) {
  size_t at = 0;
  for (char c : part) {
    at = whole.find(c, at);
    if (at == std::string::npos) return false;
    at++;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const bool printer_set = [] {
    return ::setenv("WORKBENCH_PRINTER", "/dev/null", 1) == 0;
  }();
  (void)printer_set;
  fuzz_toolkit_reset();
  settings = Settings{};
  std::snprintf(message_lines[MSG_TERMINAL_TOP_LINE], sizeof message_lines[MSG_TERMINAL_TOP_LINE],
                "%s", TOP_LINE);
  run = Run{};
  set_key_filter(watch_key);
  for (int i = 0; i < SCREEN_CELLS; i++) video_memory()[i] = {uint8_t('A' + i % 26), 0x07};
  std::vector<Cell> before(video_memory(), video_memory() + SCREEN_CELLS);
  const int shape_before = screen_cursor_shape();

  LineScript script;
  script.echo = data[0] & 1;
  script.keys = {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT,     KEY_HOME,  KEY_END, KEY_DEL,
                 KEY_F3, KEY_F5,   'a',      KEY_BACKSPACE, KEY_ENTER, KEY_F2,  KEY_PGDN};
  script.start_after_us = 2000000;  // the port check and its report are over by then
  script.keys_at_end = {KEY_ESC};
  current_port = 0;
  xc_link(0, 0);
  scripted_line_start(script, data + 1, size - 1);
  terminal_emulator();
  scripted_line_finish();

  if (std::memcmp(before.data(), video_memory(), sizeof(Cell) * SCREEN_CELLS) != 0)
    fail("the screen was not put back");
  if (screen_cursor_shape() != shape_before) fail("the cursor shape was not put back");
  if (abort_key() != 0) fail("the abort key was left set");
  // After the check's blanks, the keys typed, in order (Esc drops those not yet sent).
  std::string sent = scripted_line_log().sent;
  sent.erase(0, sent.find_first_not_of(' ') == std::string::npos ? sent.size()
                                                                 : sent.find_first_not_of(' '));
  if (!within(sent, run.typed)) fail("sent \"" + sent + "\", typed \"" + run.typed + "\"");
  set_key_filter(nullptr);
  xc_exit();
  return 0;
}
