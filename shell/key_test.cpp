// The key-test screen. It decodes the terminal's bytes with its own decoder rather than
// through read_key, because it must show the raw bytes of every event, and the events that
// are no key at all (mouse and focus reports, unknown sequences) as well.
#include "shell/key_test.h"

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "platform/host/clock.h"
#include "platform/host/wait.h"
#include "platform/textui/colour_sets.h"
#include "platform/textui/display.h"
#include "platform/textui/key_decoder.h"
#include "platform/textui/keys.h"
#include "platform/textui/screen_copy.h"
#include "platform/textui/terminal.h"
#include "platform/textui/window.h"

namespace {

// Shows each terminal event as one line of a scrolling list in a framed box. Bytes come in through
// on_input, which the wait calls when the terminal's descriptor is ready; run_key_test takes the
// finished events out of the decoder, and add_event formats them and redraws the list. on_input
// reaches the running test only through the active pointer, so that pointer must be set for as
// long as the wait source is registered. The loop ends on two Esc in a row or when the terminal
// hangs up.
constexpr int TITLE_ATTR = 0x70, DESKTOP_ATTR = 0x17, HEADER_ATTR = 0x1E, STATUS_ATTR = 0x30;
constexpr int BOX_TOP = 2, BOX_LEFT = 3, BOX_BOTTOM = 20, BOX_RIGHT = 74;
// Rows 3 to 19 lie inside the frame, 17 of them; the header takes one, which leaves 20 - 2 - 2 =
// 16.
constexpr int HISTORY_ROWS = BOX_BOTTOM - BOX_TOP - 2;  // inner rows under the header

struct KeyTest {
  KeyDecoder decoder;
  bool hung_up = false;
  std::deque<std::string> lines;
  int count = 0;
  int box = -1;
};

KeyTest* active = nullptr;

void on_input(void*, short revents) {
  uint8_t buf[512];
  // Reads until nothing is left, since waiting input can be longer than the buffer. The hang-up is
  // looked at afterwards, so bytes that came with it are still fed.
  for (;;) {
    size_t n = terminal_read(buf, sizeof buf);
    if (n == 0) break;
    key_decoder_feed(active->decoder, buf, n, clock_now_us());
  }
  if (revents & (POLLHUP | POLLERR | POLLNVAL)) active->hung_up = true;
}

std::string event_line(int number, const KeyEvent& ev) {
  char head[48];
  if (ev.code == KEY_SWALLOWED)
    std::snprintf(head, sizeof head, "%5d      -  %-17s", number, "(not a key)");
  else {
    std::string name = key_name(ev.code);
    if (ev.code >= 0x80 && ev.code < 0x100) name = std::string("'") + char(ev.code) + "' " + name;
    std::snprintf(head, sizeof head, "%5d  %5d  %-17s", number, ev.code, name.c_str());
  }
  std::string line = head;
  // The box is 70 columns wide inside. A usual head takes 5+2+5+2+17 = 31, and one column stays
  // free, so 38 are left: twelve bytes at three columns each.
  int room = (BOX_RIGHT - BOX_LEFT - 1) - int(line.size()) - 1;
  std::string bytes;
  for (size_t i = 0; i < ev.length && i < KEY_EVENT_BYTES; i++) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X ", ev.bytes[i]);
    bytes += hex;
  }
  if (ev.length > KEY_EVENT_BYTES || int(bytes.size()) > room) {
    bytes.resize(size_t(room > 4 ? room - 4 : 0));
    bytes += "...";
  }
  return line + bytes;
}

void show_history(KeyTest& kt) {
  int width = window_inner_cols(kt.box);
  for (int r = 0; r < HISTORY_ROWS; r++) {
    std::string text = r < int(kt.lines.size()) ? kt.lines[size_t(r)] : "";
    // Blanks up to the full width wipe out what a longer line left in this row.
    text.resize(size_t(width), ' ');
    print_in(kt.box, r + 1, 0, text.c_str());
  }
}

void draw_screen(KeyTest& kt) {
  textui_start();
  set_absolute_mode(true);
  for (int c = 0; c < SCREEN_COLS; c++) {
    screen_cell(0, c) = {' ', TITLE_ATTR};
    screen_cell(SCREEN_ROWS - 1, c) = {' ', STATUS_ATTR};
    for (int r = 1; r < SCREEN_ROWS - 1; r++) screen_cell(r, c) = {0xB0, DESKTOP_ATTR};
  }
  print_at(0, 31, "workbench key test", TITLE_ATTR);
  print_at(SCREEN_ROWS - 1, 1, "Press keys to see their codes.  Esc twice in a row leaves.",
           STATUS_ATTR);
  const char* term = std::getenv("TERM");
  std::string t = std::string("TERM=") + (term ? term : "(unset)");
  // The hint on the left ends at column 58. On 80 columns a text of 18 starts at 61, clear of it;
  // TERM=xterm-256color, 19 long, loses its last letter.
  if (t.size() > 18) t.resize(18);
  print_at(SCREEN_ROWS - 1, SCREEN_COLS - 1 - int(t.size()), t.c_str(), STATUS_ATTR);
  print_at(22, 3, " In tmux, set escape-time low (set -s escape-time 10) for a prompt Esc. ",
           DESKTOP_ATTR);
  set_absolute_mode(false);

  kt.box = open_window(BOX_TOP, BOX_LEFT, BOX_BOTTOM, BOX_RIGHT, "Keys", WS_FRAME | WS_DOUBLE, 0, 0,
                       COLOUR_SET_BRIGHT, ' ');
  draw_shadow(kt.box);
  print_in(kt.box, 0, 0, "    #   Code  Key                Bytes sent", HEADER_ATTR);
  show_history(kt);
  screen_set_cursor_shape(0);
}

void add_event(KeyTest& kt, const KeyEvent& ev) {
  kt.lines.push_back(event_line(++kt.count, ev));
  while (int(kt.lines.size()) > HISTORY_ROWS) kt.lines.pop_front();
  show_history(kt);
}

}  // namespace

int run_key_test() {
  bool opened_here = false;
  if (!terminal_is_open()) {
    std::string error;
    if (!terminal_open(&error)) {
      std::fprintf(stderr, "workbench: %s\n", error.c_str());
      return 1;
    }
    opened_here = true;
    display_set_backend(terminal_backend());
  }

  KeyTest kt;
  active = &kt;
  WaitSource source;
  source.fd = terminal_input_fd();
  source.events = POLLIN;
  source.ready = on_input;
  const WaitId id = wait_add(source);
  draw_screen(kt);

  bool previous_esc = false, done = false;
  while (!done && !kt.hung_up) {
    KeyEvent ev;
    while (!done && key_decoder_next_event(kt.decoder, clock_now_us(), &ev)) {
      add_event(kt, ev);
      // Skipped before previous_esc is touched, so a mouse report between two Esc does not part
      // them, while a real key does.
      if (ev.code == KEY_SWALLOWED) continue;
      done = ev.code == KEY_ESC && previous_esc;
      previous_esc = ev.code == KEY_ESC;
    }
    // Waits no longer than the decoder's deadline, so that an event settled by time alone is
    // fetched with a fresh clock.
    if (!done) wait_serve(key_decoder_deadline(kt.decoder));
  }
  display_present();

  // Removed before active is cleared, because on_input uses that pointer without a test.
  wait_remove(id);
  active = nullptr;
  close_all_windows();
  if (opened_here) display_close();  // closes the terminal too
  return 0;
}
