// kt610's start-up and its ways out. The banner and its choice run in the terminal on the
// cell screen; then the serial driver is installed and the port taken, the panel's window
// opens, the panel is drawn and runs until F10. Every failure says what went wrong in the
// terminal and ends with a non-zero status; the terminal is always given back.
#include "panelsim/kt610_start.h"

#include <cstdio>
#include <string>

#include "panelsim/banner.h"
#include "panelsim/kt610_options.h"
#include "panelsim/panel_colours.h"
#include "panelsim/panel_draw.h"
#include "panelsim/rsterm.h"
#include "panelsim/serial_panel_io.h"
#include "platform/graphics/png_write.h"
#include "platform/graphics/sdl_window.h"
#include "platform/host/version.h"
#include "platform/host/wait.h"
#include "platform/serial/serial.h"
#include "platform/serial/tick_timer.h"
#include "platform/textui/display.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/terminal.h"

namespace {
bool open_text_screen() {
  std::string error;
  if (!terminal_open(&error)) {
    std::fprintf(stderr, "kt610: %s\n", error.c_str());
    return false;
  }
  display_set_backend(terminal_backend());
  keyboard_attach_terminal(terminal_input_fd(), terminal_read);
  return true;
}

void close_text_screen() {
  keyboard_detach_terminal();
  display_set_backend(nullptr);
  terminal_close();
}

// The adapter error: shown until a key is there; the key is left unread.
int adapter_error(bool launched) {
  if (!open_text_screen()) return 1;
  banner_draw(launched ? Banner::ADAPTER_LAUNCHED : Banner::ADAPTER_STANDALONE);
  while (!key_waiting()) wait_serve(-1);
  close_text_screen();
  return 0;
}

// The banner and its choice: the port, or none when the user left.
std::optional<ComPort> choose_port(const Kt610Options& o) {
  banner_draw(o.launched ? Banner::LAUNCH : Banner::STANDALONE);
  return o.launched ? launch_choice(o.port) : port_choice();
}

void use_palette(const PanelScreen& screen) {
  if (screen.mono)
    panel_colours_mono();
  else
    panel_colours_colour();
}

void serial_off() {
  xct_unlk();
  xc_exit();
}
}  // namespace

int kt610_screenshot(const std::string& path, const PanelScreen& screen) {
  use_palette(screen);
  Gfx g;
  panel_graphics_start(g, screen.width, screen.height);
  Term(g);
  if (gfx_write_png(g, path) != 0) {
    std::fprintf(stderr, "kt610: %s\n", gfx_last_error());
    return 1;
  }
  return 0;
}

int kt610_main(int argc, const char* const* argv) {
  Kt610Options o;
  if (parse_kt610_options(argc, argv, &o) != 0) {
    std::fprintf(stderr, "kt610: %s\n%s", panelsim_last_error(), kt610_usage());
    return 2;
  }
  if (o.help) {
    std::fputs(kt610_usage(), stdout);
    return 0;
  }
  if (o.version) {
    std::printf("kt610 %s\n", program_version());
    return 0;
  }
  const PanelScreen screen = panel_screen(o);
  if (!o.screenshot.empty()) return kt610_screenshot(o.screenshot, screen);
  if (o.display == DisplayKind::CGA) return adapter_error(o.launched);
  // A window nobody can see is no panel: say so before the banner asks anything.
  if (gfx_window_check_display() != 0) {
    std::fprintf(stderr, "kt610: %s; the panel needs a graphical display\n", gfx_last_error());
    return 1;
  }
  use_palette(screen);
  if (!o.com1.empty()) serial_set_port_path(0, o.com1.c_str());
  if (!o.com2.empty()) serial_set_port_path(1, o.com2.c_str());

  if (!open_text_screen()) return 1;
  std::optional<ComPort> chosen = choose_port(o);
  close_text_screen();
  if (!chosen) return 0;
  const ComPort com = *chosen;
  const int port = port_index(com);

  // The serial driver with a 4 KB buffer and its timer, then the port at 9600 8N1.
  if (xc_entr(4) != 0 || xct_link() != 0 || xc_link(port, 0) != 0 ||
      xc_init(port, 7, 0, 1, 0) != 0) {
    std::fprintf(stderr, "kt610: the serial port cannot be used: %s\n", xc_last_error());
    serial_off();
    return 1;
  }
  Gfx g;
  panel_graphics_start(g, screen.width, screen.height);
  if (gfx_window_open(&g, "KT610 Simulator") != 0) {
    std::fprintf(stderr, "kt610: %s\n", gfx_last_error());
    serial_off();
    return 1;
  }
  std::printf("kt610: the panel is open on COM%d (%s); F10 in its window ends it.\n",
              com_number(com), serial_port_path(port));
  std::fflush(stdout);
  PanelLayout L = Term(g);
  Rsterm t;
  SerialPanel panel{.port = com, .picture = &g};
  rsterm_setup(t, g, L, serial_panel_io(panel));
  rsterm_run(t);
  // Closing down: the end sequence has left the port; the picture goes, the port is freed.
  serial_off();
  gfx_window_close();
  return 0;
}
