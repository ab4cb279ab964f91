// The terminal emulator's loop, keys, printing, capture, session log and the lost line.
//
// The loop works in batches: every key typed so far is taken at once (Esc among them leaves at
// once and drops what was not sent yet), keys go to the driver's send queue only a few bytes
// ahead of the line, and everything received so far is shown in one go, then written through
// to the capture file and the log. The screen reaches the terminal when the loop waits, and on
// a frame clock while bytes keep arriving, so a flood or a long paste never freezes it.
#include "link/terminal_emulator.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/line_lost.h"
#include "link/port_check.h"
#include "link/terminal_file.h"
#include "link/terminal_line.h"
#include "link/terminal_log.h"
#include "link/terminal_text.h"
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

constexpr int64_t FRAME_US = 20000;         // the screen is brought up to date at least this often
constexpr int32_t SEND_AHEAD = 16;          // keys in the driver's queue ahead of the line
constexpr int KEYS_PER_PASS = 4096;         // a long paste is taken in over several passes
constexpr int64_t BACK_SHOWN_US = 3000000;  // how long the line's return is said

// The top line's indicators: where each stands and its text while its flag is set.
struct Indicator {
  int col;
  const char* text;
};
constexpr Indicator STAMPS_SHOWN = {31, " <Time> "};
constexpr Indicator HEX_SHOWN = {41, " <Hex> "};
constexpr Indicator LOG_SHOWN = {50, " <Log> "};
constexpr Indicator FILE_SHOWN = {59, " <File> "};
constexpr Indicator PRINT_SHOWN = {69, " <Print> "};

struct Terminal {
  TerminalRegion region;
  uint8_t buffer[TERMINAL_BUFFER];
  int unread = 0, next = 0;
  bool printing = false;
  TerminalFile capture;
  double capture_count = 0;
  double free_space = 0;
  bool stamps = false;
  StampText stamp;
  SessionLog log;
  double log_free_space = 0;
  // The lost line: waiting for the device, when to try it next, whether typed keys were said
  // to be dropped, and until when its return is said.
  bool lost = false;
  bool keys_told = false;
  int64_t next_try_us = 0;
  int64_t back_until_us = -1;
  std::deque<uint8_t> outgoing;  // typed keys not yet handed to the driver
  int64_t last_frame_us = 0;
  int top_back = -1;  // the rows back the top line shows (-1: the live view's line)
};

int top_attr() { return colour_display ? colour.cyan * colour.bg : colour.white * colour.bg; }

void put_cursor(Terminal& t) { screen_set_cursor(t.region.row, t.region.col); }

void show_indicators(const Terminal& t) {
  const struct {
    Indicator where;
    bool on;
  } shown[] = {{STAMPS_SHOWN, t.stamps},
               {HEX_SHOWN, t.region.hex()},
               {LOG_SHOWN, t.log.is_open()},
               {FILE_SHOWN, t.capture.is_open()},
               {PRINT_SHOWN, t.printing}};
  set_absolute_mode(true);
  for (const auto& s : shown) {
    const std::string blank(std::strlen(s.where.text), ' ');
    print_at(0, s.where.col, s.on ? s.where.text : blank.c_str(), top_attr());
  }
  set_absolute_mode(false);
}

// The top line: the terminal's title, or how far the view looks back; then the indicators.
void show_top_line(Terminal& t) {
  char text[SCREEN_COLS + 1];
  t.top_back = t.region.looking_back() ? t.region.rows_back() : -1;
  if (t.top_back >= 0)
    std::snprintf(text, sizeof text, " Looking back %d rows", t.top_back);
  else
    std::snprintf(text, sizeof text, "%s", message_lines[MSG_TERMINAL_TOP_LINE]);
  char line[SCREEN_COLS + 1];
  std::snprintf(line, sizeof line, "%-80.80s", text);
  set_absolute_mode(true);
  print_at(0, 0, line, top_attr());
  set_absolute_mode(false);
  show_indicators(t);
}

// The status line says what matters most: the lost line, then the view looking back, then the
// line's return, else the keys.
void show_terminal_status(const Terminal& t) {
  std::string text;
  if (t.lost && t.keys_told)
    text = " Keys are not sent while the line is lost (COM" + std::to_string(current_port + 1) +
           "); waiting for it. Esc leaves.";
  else if (t.lost)
    text = " " + lost_line_text() + " Waiting for it; Esc leaves.";
  else if (t.region.looking_back())
    text = " Looking back: PgUp and PgDn page, any other key returns to the live view.";
  else if (t.back_until_us >= 0)
    text = " The line to the controller is back (COM" + std::to_string(current_port + 1) + ").";
  if (text.empty())
    show_status_entry(MSG_TERMINAL_STATUS);
  else
    show_status(text.c_str());
}

// The cursor, the top line and the status line as the view and the line stand now.
void show_view(Terminal& t) {
  screen_set_cursor_shape(t.region.looking_back() ? 0 : 1);
  show_top_line(t);
  show_terminal_status(t);
}

void clear_region(Terminal& t) { t.region.clear(); }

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
  if (w.shown) show_terminal_status(t);
  for (int k : w.kept) push_key(k);
  if (r != 0) {
    // Stopped by Esc or failed: printing goes off rather than waiting on every byte.
    t.printing = false;
    show_indicators(t);
    if (r != PRINTER_ABANDONED) message_box("Printer Not Ready", message_lines[MSG_BOX_STATUS]);
  }
}

void disk_nearly_full(Terminal& t) {
  message_box(message_lines[MSG_DISK_NEARLY_FULL], nullptr);
  show_indicators(t);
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
    disk_nearly_full(t);
  }
}

// A file that refused what was written to it stops, with the system's reason.
void stop_on_write_error(Terminal& t, const char* what, const std::string& error) {
  const std::string text = std::string("Cannot write the ") + what + ".\n" + error;
  message_box(text.c_str(), message_lines[MSG_CANNOT_STATUS]);
  show_indicators(t);
}

// What the batch just shown gave the files, onto the disk.
void write_through(Terminal& t) {
  if (t.capture.is_open() && !t.capture.flush()) {
    const std::string error = t.capture.error();
    t.capture.close();
    stop_on_write_error(t, "capture file", error);
  }
  if (!t.log.is_open()) return;
  if (!t.log.flush()) {
    const std::string error = t.log.error();
    t.log.close();
    stop_on_write_error(t, "session log", error);
  } else if (t.log.written() > t.log_free_space - 1024) {
    t.log.close();
    disk_nearly_full(t);
  }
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

// The capture dialog's form, for the capture file and the session log: the name typed (or the
// one offered), checked, the question before an existing file is replaced, and `open` for it.
// The free space of the drive is measured into *free_space.
void file_dialog(const char* title, const std::string& offered, const char* replace_question,
                 double* free_space, const std::function<bool(const char*, std::string*)>& open) {
  set_help_topic(HELP_TERMINAL_FILE);
  Popup dialog = popup_open(6, 5, 12, 76, title, WS_FORM_BOX, COLOUR_SET_PLAIN, false);
  int64_t free_bytes = free_disk_space(".");
  *free_space = double(free_bytes < 0 ? 0 : free_bytes);
  char name[TYPED_PATH_MAX + 1];
  std::memset(name, ' ', TYPED_PATH_MAX);
  std::memcpy(name, offered.data(), std::min(offered.size(), size_t(TYPED_PATH_MAX)));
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
    bool opened = false;
    if (file[0] && problem.empty() && kind == PATH_NEW) {
      opened = open(file, &problem);
    } else if (file[0] && problem.empty() && kind == PATH_FILE) {
      std::string question = replace_question;
      if (ask_yes_no(question.data())) opened = open(file, &problem);
    }
    const std::string text = "Cannot open file." + (problem.empty() ? "" : "\n" + problem);
    if (!opened) message_box(text.c_str(), message_lines[MSG_CANNOT_STATUS]);
  }
  popup_close(dialog);
  set_help_topic(HELP_SCREEN_TERMINAL);
}

void capture_dialog(Terminal& t) {
  file_dialog("SEND TO FILE", "", "Do you really want to replace this program?", &t.free_space,
              [&t](const char* path, std::string* error) { return t.capture.open(path, error); });
  t.capture_count = 0;
}

void log_dialog(Terminal& t) {
  const int64_t now = terminal_wall_us();
  file_dialog("SESSION LOG", session_log_name(now), "Do you really want to replace this file?",
              &t.log_free_space, [&t, now](const char* path, std::string* error) {
                return t.log.open(path, terminal_line_name(), now, error);
              });
}

// Keys are not sent while the line is lost: said once.
void key_not_sent(Terminal& t) {
  if (t.keys_told) return;
  t.keys_told = true;
  show_terminal_status(t);
}

// A key: true when it was Esc. Any key but PgUp and PgDn brings the view back to the live rows
// first (F1 never reaches here: the help key takes it).
bool handle_key(Terminal& t, int key) {
  TerminalRegion& region = t.region;
  if (region.looking_back() && key != KEY_PGUP && key != KEY_PGDN) {
    region.go_live();
    show_view(t);
  }
  switch (key) {
    case KEY_F3:
      clear_region(t);
      break;
    case KEY_F4:
      t.stamps = !t.stamps;
      show_indicators(t);
      break;
    case KEY_F5:
      toggle_printing(t);
      break;
    case KEY_F6:
      region.set_hex(!region.hex());
      show_indicators(t);
      break;
    case KEY_F7:
      if (t.capture.is_open())
        t.capture.close();
      else
        capture_dialog(t);
      show_indicators(t);
      break;
    case KEY_F8:
      if (t.log.is_open())
        t.log.close();
      else
        log_dialog(t);
      show_indicators(t);
      break;
    case KEY_PGUP:
    case KEY_PGDN: {
      const bool live = !region.looking_back();
      if (!(key == KEY_PGUP ? region.page_back() : region.page_forward()))
        textui_beep();  // nothing further that way
      else if (live != !region.looking_back())
        show_view(t);
      else
        show_top_line(t);
      break;
    }
    case KEY_HOME:
      region.row = TerminalRegion::TOP;
      region.col = 0;
      break;
    case KEY_END:
      region.row = TerminalRegion::BOTTOM;
      region.col = 0;
      break;
    case KEY_UP:
      if (region.row == TerminalRegion::TOP)
        region.scroll(-1);
      else
        region.row--;
      break;
    case KEY_DOWN:
      if (region.row == TerminalRegion::BOTTOM)
        region.scroll(1);
      else
        region.row++;
      break;
    case KEY_LEFT:
      if (region.col > 0) region.col--;
      break;
    case KEY_RIGHT:
      if (region.col < SCREEN_COLS - 1) region.col++;
      break;
    case KEY_DEL:
      region.delete_under_cursor();
      break;
    case KEY_ESC:
      return true;
    case KEY_F2:
    case KEY_F9:
    case KEY_F10:
      break;
    default:
      put_cursor(t);
      if (t.lost)
        key_not_sent(t);
      else
        t.outgoing.push_back(uint8_t(key & 0xFF));
      break;
  }
  return false;
}

// Every key typed so far: true when Esc was among them (the keys not yet sent are dropped).
bool take_keys(Terminal& t) {
  for (int n = 0; n < KEYS_PER_PASS && key_waiting(); n++) {
    screen_cursor(&t.region.row, &t.region.col);
    int key = read_key();
    if (handle_key(t, key)) {
      t.outgoing.clear();
      xc_tflush(current_port);
      return true;
    }
    put_cursor(t);
    screen_cursor(&t.region.row, &t.region.col);
  }
  return false;
}

// The controller can no longer be reached (the adapter was pulled, the other end closed): the
// terminal stays, says so, and tries the line again every half second.
void line_lost(Terminal& t) {
  if (t.lost) return;
  t.lost = true;
  t.keys_told = false;
  t.outgoing.clear();
  t.next_try_us = clock_now_us() + LINE_RETRY_US;
  t.back_until_us = -1;
  const std::string reason = lost_line_reason();
  t.log.note("The line to the controller was lost: " + reason, terminal_wall_us());
  textui_beep();
  show_terminal_status(t);
}

// Once everything that came before the loss is shown: the device again, with the same
// settings.
void try_line_again(Terminal& t) {
  if (clock_now_us() < t.next_try_us || t.unread > 0 || xc_test(current_port) > 0) return;
  t.next_try_us = clock_now_us() + LINE_RETRY_US;
  if (!terminal_line_reopen()) return;
  t.lost = false;
  t.back_until_us = clock_now_us() + BACK_SHOWN_US;
  t.log.note("The line to the controller is back: " + terminal_line_name(), terminal_wall_us());
  show_terminal_status(t);
}

// Hands the driver as many waiting keys as keep it a few bytes ahead of the line: a single
// key leaves at once, and a paste never fills a queue that Esc would have to wait behind.
void send_keys(Terminal& t) {
  if (t.outgoing.empty() || t.lost) return;
  uint8_t chunk[SEND_AHEAD];
  int n = 0;
  for (int32_t queued = xc_tcount(current_port); queued + n < SEND_AHEAD && !t.outgoing.empty();
       n++) {
    chunk[n] = t.outgoing.front();
    t.outgoing.pop_front();
  }
  if (n == 0) return;
  if (xc_uput(current_port, chunk, n) == 0) {
    t.log.typed(chunk, size_t(n), terminal_wall_us());
    return;
  }
  line_lost(t);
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
    const int64_t now = terminal_wall_us();
    t.log.received(t.buffer, size_t(count), now);
    t.stamp.at(now);
  }
  const char* stamp = t.stamps ? t.stamp.at(terminal_wall_us()) : nullptr;
  while (t.unread > 0) {
    t.unread--;
    const uint8_t b = t.buffer[t.next++];
    t.region.take(b, stamp);
    to_printer_and_file(t, b);
  }
  put_cursor(t);  // read back before the next key: a message box on the way may have moved it
  write_through(t);
  return true;
}

// Before the screen is shown: the view again if its rows went, and the count of rows back.
void update_view(Terminal& t) {
  t.region.refresh_view();
  if (t.region.looking_back() && t.top_back != t.region.rows_back()) show_top_line(t);
  if (t.back_until_us >= 0 && clock_now_us() >= t.back_until_us) {
    t.back_until_us = -1;
    show_terminal_status(t);
  }
}

// The frame clock: while the loop does not wait, the screen is shown every FRAME_US.
void show_frame_when_due(Terminal& t) {
  int64_t now = clock_now_us();
  if (now - t.last_frame_us < FRAME_US) return;
  update_view(t);
  put_cursor(t);
  display_present();
  t.last_frame_us = now;
}

// When the loop must be back without a key or a byte: the next try of a lost line, the end of
// the line's return being said.
int64_t next_deadline(const Terminal& t) {
  if (t.lost) return t.next_try_us;
  return t.back_until_us;
}

}  // namespace

int terminal_emulator() {
  auto owned = std::make_unique<Terminal>();  // the receive buffer and the rows aside are large
  Terminal& t = *owned;
  ScreenCopyPtr screen = save_screen();
  set_abort_key(KEY_ESC);
  if (!port_check(0) && !ask_yes_no(message_lines[MSG_ASK_TERMINAL_ANYWAY])) {
    set_abort_key(0);
    restore_screen(std::move(screen));
    return 0;
  }
  // A device that is not there (or went during the check) is waited for, as a lost line is.
  const bool no_device = last_port_check_result() == PORT_NO_UART;
  t.region.set_stamp_attr(colour_display ? 0x1E : 0x17);
  clear_region(t);
  set_help_topic(HELP_SCREEN_TERMINAL);
  int old_shape = screen_cursor_shape();
  show_view(t);
  if (no_device) line_lost(t);
  put_cursor(t);

  for (;;) {
    if (take_keys(t)) break;
    send_keys(t);
    if (show_received(t) || key_waiting()) {
      show_frame_when_due(t);
      continue;
    }
    if (!t.lost && serial_line_lost(current_port)) line_lost(t);  // after what came before it
    if (t.lost) try_line_again(t);
    update_view(t);
    put_cursor(t);
    // Shows the screen, then waits for a key, a byte, room on the line or the next try.
    wait_serve(next_deadline(t));
    t.last_frame_us = clock_now_us() - FRAME_US;  // what comes after a wait is shown at once
  }

  xc_flush(current_port);
  printer_flush();
  t.capture.close();
  t.log.close();
  set_abort_key(0);
  screen_set_cursor_shape(old_shape);
  restore_screen(std::move(screen));
  return 0;
}
