// The terminal emulator's loop, receive rules, keys, printing and capture.
//
// The loop works in batches: every key typed so far is taken at once (Esc among them leaves at
// once and drops what was not sent yet), keys go to the driver's send queue only a few bytes
// ahead of the line, and everything received so far is shown in one go, then written through to
// the capture file. The screen reaches the terminal when the loop waits, and on a frame clock
// while bytes keep arriving, so a flood or a long paste never freezes it.
#include "link/terminal_emulator.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "link/line_lost.h"
#include "link/port_check.h"
#include "link/terminal_file.h"
#include "platform/host/clock.h"
#include "platform/host/disk.h"
#include "platform/host/path_kind.h"
#include "platform/host/printer.h"
#include "platform/host/wait.h"
#include "platform/serial/serial.h"
#include "platform/textui/colour_sets.h"
#include "platform/textui/display.h"
#include "platform/textui/form.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"
#include "platform/textui/window_styles.h"
#include "services/help_topics.h"
#include "services/message_entries.h"
#include "services/messages.h"
#include "services/popup.h"
#include "services/status_line.h"
#include "services/typed_path.h"

namespace {

constexpr int TOP = 1, BOTTOM = 23;
constexpr int64_t FRAME_US = 20000;  // the screen is brought up to date at least this often
constexpr int32_t SEND_AHEAD = 16;   // keys in the driver's queue ahead of the line
constexpr int KEYS_PER_PASS = 4096;  // a long paste is taken in over several passes

struct Terminal {
  int row = TOP, col = 0;
  uint8_t buffer[TERMINAL_BUFFER];
  int unread = 0, next = 0;
  bool printing = false;
  TerminalFile capture;
  double capture_count = 0;
  double free_space = 0;
  bool line_lost_told = false;
  std::deque<uint8_t> outgoing;  // typed keys not yet handed to the driver
  int64_t last_frame_us = 0;
};

void put_cursor(Terminal& t) { screen_set_cursor(t.row, t.col); }

void show_indicators(const Terminal& t) {
  int attr = colour_display ? colour.cyan * colour.bg : colour.white * colour.bg;
  set_absolute_mode(true);
  print_at(0, 59, t.capture.is_open() ? " <File> " : "        ", attr);
  print_at(0, 69, t.printing ? " <Print> " : "         ", attr);
  set_absolute_mode(false);
}

void show_top_line(const Terminal& t) {
  int attr = colour_display ? colour.cyan * colour.bg : colour.white * colour.bg;
  char line[SCREEN_COLS + 1];
  std::snprintf(line, sizeof line, "%-80s", message_lines[MSG_TERMINAL_TOP_LINE]);
  set_absolute_mode(true);
  print_at(0, 0, line, attr);
  set_absolute_mode(false);
  show_indicators(t);
}

void clear_region() { scroll_rect(TOP, 0, BOTTOM, 79, 0, TERMINAL_ATTR); }

// The region scrolled up by `lines` (down when negative). The display is told, so that the
// terminal scrolls as well rather than have every row drawn again.
void scroll_region(int lines) {
  scroll_rect(TOP, 0, BOTTOM, 79, lines, TERMINAL_ATTR);
  display_rows_scrolled(TOP, BOTTOM, lines);
}

void new_line(Terminal& t) {
  if (t.col > 79) {
    t.col = 0;
    t.row++;
  }
  if (t.row > BOTTOM) {
    scroll_region(1);
    t.row = BOTTOM;
    t.col = 0;
  }
  put_cursor(t);
}

// Asked while the printer is not taking bytes: the status line says so, Esc stops printing,
// and other keys are kept to be handled once the printer goes on.
struct PrintWait {
  bool shown = false;
  std::vector<int> kept;
};

bool esc_stops_printing(void* ctx) {
  PrintWait& w = *static_cast<PrintWait*>(ctx);
  if (!w.shown) show_status(" Printing... Press Esc to stop printing.");
  w.shown = true;
  while (key_waiting()) {
    int k = read_key();
    if (k == KEY_ESC) return true;
    w.kept.push_back(k);
  }
  return false;
}

void print_byte(Terminal& t, uint8_t out) {
  PrintWait w;
  printer_set_abort(esc_stops_printing, &w);
  const int r = printer_write(&out, 1);
  printer_set_abort(nullptr, nullptr);
  if (w.shown) show_status_entry(MSG_TERMINAL_STATUS);
  for (int k : w.kept) push_key(k);
  if (r != 0) {
    // Stopped by Esc or failed: printing goes off rather than waiting on every byte.
    t.printing = false;
    show_indicators(t);
    if (r != PRINTER_ABANDONED) message_box("Printer Not Ready", message_lines[MSG_BOX_STATUS]);
  }
}

// The byte as the printer and the capture file take it: CR becomes LF.
void to_printer_and_file(Terminal& t, uint8_t b) {
  uint8_t out = b == '\r' ? '\n' : b;
  if (t.printing) print_byte(t, out);
  if (!t.capture.is_open()) return;
  // The file is kept in DOS text form: every LF is stored as CR LF.
  if (out == '\n') t.capture.put('\r');
  t.capture.put(out);
  double before = t.capture_count;
  t.capture_count += 1;
  if (before > t.free_space - 1024) {
    t.capture.close();
    message_box(message_lines[MSG_DISK_NEARLY_FULL], nullptr);
    show_indicators(t);
  }
}

// What the batch just shown gave the capture file, onto the disk; a file that refuses it (a
// full disk, a drive gone) stops capturing, with the system's reason.
void write_through(Terminal& t) {
  if (!t.capture.is_open() || t.capture.flush()) return;
  const std::string text = "Cannot write the capture file.\n" + t.capture.error();
  t.capture.close();
  message_box(text.c_str(), message_lines[MSG_CANNOT_STATUS]);
  show_indicators(t);
}

void show_byte(Terminal& t, uint8_t b) {
  switch (b) {
    case '\r':
      t.col = 0;
      t.row++;
      new_line(t);
      break;
    case '\n':
    case 0:
      break;
    case 8:
      if (t.col == 0 && t.row > TOP) t.row--;
      t.col = t.col == 0 ? 79 : t.col - 1;
      screen_cell(t.row, t.col) = {' ', TERMINAL_ATTR};
      put_cursor(t);
      break;
    default:
      screen_cell(t.row, t.col) = {b, TERMINAL_ATTR};
      t.col++;
      if (t.col >= 80) new_line(t);
      break;
  }
  to_printer_and_file(t, b);
}

void delete_under_cursor(const Terminal& t) {
  Cell* row = &screen_cell(t.row, 0);
  uint8_t last_attr = row[79].attr;
  std::memmove(row + t.col, row + t.col + 1, sizeof(Cell) * size_t(79 - t.col));
  row[79] = {' ', last_attr};
}

void toggle_printing(Terminal& t) {
  if (printer_status() != PRINTER_READY) {
    const std::string text = "Printer Not Ready\n" + printer_problem();
    message_box(text.c_str(), message_lines[MSG_BOX_STATUS]);
    return;
  }
  t.printing = !t.printing;
  show_indicators(t);
  printer_flush();
}

void capture_dialog(Terminal& t) {
  set_help_topic(HELP_TERMINAL_FILE);
  Popup dialog = popup_open(6, 5, 12, 76, "SEND TO FILE", WS_FORM_BOX, COLOUR_SET_PLAIN, false);
  int64_t free_bytes = free_disk_space(".");
  t.free_space = double(free_bytes < 0 ? 0 : free_bytes);
  char name[TYPED_PATH_MAX + 1];
  std::memset(name, ' ', TYPED_PATH_MAX);
  name[TYPED_PATH_MAX] = 0;
  if (dialog.window >= 0) {
    print_at(1, 2, "Path/File Name:");
    print_at(3, 18, "Free disk space:            bytes");
    print_number(3, 35, free_bytes < 0 ? 0 : free_bytes, "##########");
  }
  trap_form_keys();
  last_key = 0;
  read_field(1, 18, name, std::string(TYPED_PATH_MAX, 'x').c_str(),
             message_lines[MSG_CAPTURE_FIELD_HELP], nullptr, -1, -1, 0, TYPED_PATH_SHOWN);
  release_form_keys();
  if (last_key == KEY_ENTER) {
    const std::string path = typed_path(name);
    const char* file = path.c_str();
    // A folder, a device, a link to nothing, a missing folder, a read-only file or a path too
    // long for the system is refused at once, with the reason.
    const PathKind kind = file[0] ? path_kind(file) : PATH_NEW;
    std::string problem = file[0] ? path_write_problem(file, kind) : "";
    if (file[0] && problem.empty() && kind == PATH_NEW) {
      t.capture.open(file, &problem);
    } else if (file[0] && problem.empty() && kind == PATH_FILE) {
      char question[] = "Do you really want to replace this program?";
      if (ask_yes_no(question)) t.capture.open(file, &problem);
    }
    const std::string text = "Cannot open file." + (problem.empty() ? "" : "\n" + problem);
    if (!t.capture.is_open()) message_box(text.c_str(), message_lines[MSG_CANNOT_STATUS]);
  }
  popup_close(dialog);
  set_help_topic(HELP_SCREEN_TERMINAL);
  t.capture_count = 0;
}

// A key: true when it was Esc.
bool handle_key(Terminal& t, int key) {
  switch (key) {
    case KEY_F3:
      clear_region();
      t.row = TOP;
      t.col = 0;
      break;
    case KEY_F5:
      toggle_printing(t);
      break;
    case KEY_F7:
      if (t.capture.is_open())
        t.capture.close();
      else
        capture_dialog(t);
      show_indicators(t);
      break;
    case KEY_HOME:
      t.row = TOP;
      t.col = 0;
      break;
    case KEY_END:
      t.row = BOTTOM;
      t.col = 0;
      break;
    case KEY_UP:
      if (t.row == TOP)
        scroll_region(-1);
      else
        t.row--;
      break;
    case KEY_DOWN:
      if (t.row == BOTTOM)
        scroll_region(1);
      else
        t.row++;
      break;
    case KEY_LEFT:
      if (t.col > 0) t.col--;
      break;
    case KEY_RIGHT:
      if (t.col < 79) t.col++;
      break;
    case KEY_DEL:
      delete_under_cursor(t);
      break;
    case KEY_ESC:
      return true;
    case KEY_F2:
    case KEY_F4:
    case KEY_F6:
    case KEY_F8:
    case KEY_F9:
    case KEY_F10:
    case KEY_PGUP:
    case KEY_PGDN:
      break;
    default:
      if (is_undecodable_key(key)) break;  // no character: nothing to send
      put_cursor(t);
      t.outgoing.push_back(uint8_t(key & 0xFF));
      break;
  }
  return false;
}

// Every key typed so far: true when Esc was among them (the keys not yet sent are dropped).
bool take_keys(Terminal& t) {
  for (int n = 0; n < KEYS_PER_PASS && key_waiting(); n++) {
    screen_cursor(&t.row, &t.col);
    int key = read_key();
    if (handle_key(t, key)) {
      t.outgoing.clear();
      xc_tflush(current_port);
      return true;
    }
    put_cursor(t);
    screen_cursor(&t.row, &t.col);
  }
  return false;
}

// The controller can no longer be reached (the adapter was pulled, say): said once, when a
// key cannot be sent or when the line hangs up while the user only watches.
void tell_line_lost(Terminal& t) {
  if (t.line_lost_told) return;
  t.line_lost_told = true;
  report_lost_line("Esc leaves; the terminal connects again when it is next opened.");
}

// Hands the driver as many waiting keys as keep it a few bytes ahead of the line: a single
// key leaves at once, and a paste never fills a queue that Esc would have to wait behind.
void send_keys(Terminal& t) {
  if (t.outgoing.empty()) return;
  uint8_t chunk[SEND_AHEAD];
  int n = 0;
  for (int32_t queued = xc_tcount(current_port); queued + n < SEND_AHEAD && !t.outgoing.empty();
       n++) {
    chunk[n] = t.outgoing.front();
    t.outgoing.pop_front();
  }
  if (n == 0 || xc_uput(current_port, chunk, n) == 0) return;
  t.outgoing.clear();
  tell_line_lost(t);
}

// Everything received so far, in batches of a buffer's worth: true when anything came.
bool show_received(Terminal& t) {
  if (t.unread == 0) {
    int32_t waiting = xc_test(current_port);
    if (waiting <= 0) return false;
    int count = waiting < TERMINAL_BUFFER ? int(waiting) : TERMINAL_BUFFER;
    xc_uget(current_port, t.buffer, &count);
    t.unread = count;
    t.next = 0;
  }
  while (t.unread > 0) {
    t.unread--;
    show_byte(t, t.buffer[t.next++]);
  }
  write_through(t);
  return true;
}

// The frame clock: while the loop does not wait, the screen is shown every FRAME_US.
void show_frame_when_due(Terminal& t) {
  int64_t now = clock_now_us();
  if (now - t.last_frame_us < FRAME_US) return;
  put_cursor(t);
  display_present();
  t.last_frame_us = now;
}

}  // namespace

int terminal_emulator() {
  auto owned = std::make_unique<Terminal>();  // the receive buffer is large
  Terminal& t = *owned;
  ScreenCopyPtr screen = save_screen();
  set_abort_key(KEY_ESC);
  if (!port_check(0) && !ask_yes_no(message_lines[MSG_ASK_TERMINAL_ANYWAY])) {
    set_abort_key(0);
    restore_screen(std::move(screen));
    return 0;
  }
  clear_region();
  set_help_topic(HELP_SCREEN_TERMINAL);
  show_top_line(t);
  show_status_entry(MSG_TERMINAL_STATUS);
  int old_shape = screen_cursor_shape();
  screen_set_cursor_shape(1);
  put_cursor(t);

  for (;;) {
    if (take_keys(t)) break;
    send_keys(t);
    if (show_received(t) || key_waiting()) {
      show_frame_when_due(t);
      continue;
    }
    put_cursor(t);
    if (serial_line_lost(current_port)) tell_line_lost(t);  // after what came before it
    wait_serve(-1);  // shows the screen, then waits for a key, a byte or room on the line
    t.last_frame_us = clock_now_us() - FRAME_US;  // what comes after a wait is shown at once
  }

  xc_flush(current_port);
  printer_flush();
  t.capture.close();
  set_abort_key(0);
  screen_set_cursor_shape(old_shape);
  restore_screen(std::move(screen));
  return 0;
}
