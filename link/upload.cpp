// The plain upload.
#include "link/upload.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "editor/draw.h"
#include "editor/edit_buffer.h"
#include "editor/editor_screen.h"
#include "editor/typing.h"
#include "link/line_lost.h"
#include "link/port_check.h"
#include "platform/host/clock.h"
#include "platform/serial/serial.h"
#include "platform/serial/tick_timer.h"
#include "platform/textui/colour_sets.h"
#include "platform/textui/form.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"
#include "platform/textui/window_styles.h"
#include "services/help_topics.h"
#include "services/message_entries.h"
#include "services/messages.h"
#include "services/popup.h"
#include "services/settings.h"
#include "services/status_line.h"

int read_reply_byte_as_received() {
  if (key_waiting() && read_key() == KEY_ESC) return 27;
  if (xc_test(current_port) == 0) {
    if (line_lost()) return 0;  // nothing more can come
    xct_pend(2);
    if (xc_test(current_port) == 0) return 0;
  }
  int b = xc_getc(current_port);
  return b < 0 ? 255 : b;
}

int read_reply_byte() {
  const int b = read_reply_byte_as_received();
  return b == '_' ? ' ' : b;
}

bool upload_send_command(const char* command) {
  for (const char* c = command; *c; c++) {
    if (xc_putc(current_port, uint8_t(*c)) != 0 && line_lost()) return false;
    read_reply_byte();  // the echo
  }
  if (xc_putc(current_port, '\r') != 0 && line_lost()) return false;
  xct_pend(9);
  read_reply_byte();
  return !line_lost();
}

void drain_reply() {
  // The deadline bounds the loop for a controller that never pauses long enough to count as
  // silent.
  const int64_t give_up = clock_now_us() + DRAIN_LIMIT_US;
  while (clock_now_us() < give_up) {
    const int b = read_reply_byte();
    if (b == 0 || b == 27) break;
  }
  xc_flush(current_port);
}

UploadResult upload_receive(EditBuffer* eb, UploadProgress progress, bool as_received) {
  int b = 0, appended = 0;
  bool replied = false;
  for (;;) {
    b = as_received ? read_reply_byte_as_received() : read_reply_byte();
    if (b == 0 || b == 27 || appended == EDIT_BUFFER_FULL) break;
    if (!replied) {
      edit_buffer_clear(eb);
      eb->drop_line_feeds = settings.product_flags[PRODUCT_TANDEM] == 1;
      replied = true;
    }
    if (b == END_OF_TEXT) continue;
    appended = edit_buffer_append(eb, b);
    if (progress) progress(eb->length);
  }
  UploadResult r;
  r.lost = line_lost();
  const bool full = appended == EDIT_BUFFER_FULL;
  if (!r.lost && (b == 27 || full))
    for (int i = 0; i < 10; i++) {
      xc_putc(current_port, 'K');
      xc_putc(current_port, ' ');
    }
  // A full text ends the upload while the controller may still be listing: what is still
  // coming would meet the next transfer (a port check would take it for a garbled echo).
  if (full && !r.lost) drain_reply();
  r.replied = replied;
  r.full = appended == EDIT_BUFFER_FULL;
  r.stopped = b == 27;
  return r;
}

namespace {
std::string typed_command;  // entry 45 as the user last typed it over the shipped one
}

std::string command_at_address(const std::string& command, int address) {
  size_t digits = 0;
  while (digits < command.size() && std::isdigit(static_cast<unsigned char>(command[digits])))
    digits++;
  if (digits == 0 || digits == command.size()) return command;
  return std::to_string(address) + command.substr(digits);
}

std::string upload_command() {
  std::string command = message_lines[MSG_UPLOAD_COMMAND];
  const bool typed = !typed_command.empty() && typed_command == command;
  while (!command.empty() && command.back() == ' ') command.pop_back();
  return typed ? command : command_at_address(command, int(device_address));
}

void report_upload_stopped(bool text_replaced) {
  // A partial text looks like a whole one: say that it is not.
  message_box("The upload was stopped (Esc).",
              text_replaced ? "The text holds only what arrived: it is partial."
                            : "The text in the editor is unchanged.");
}

namespace {
// The progress function is a plain function the transfer calls: it finds its box here.
int progress_window = -1;
void show_length(long length) {
  if (progress_window >= 0) print_number(1, 4, length, "######");
}
}  // namespace

void upload(EditBuffer* eb) {
  if (!port_check(0) && !ask_yes_no(message_lines[MSG_ASK_UPLOAD_ANYWAY])) return;

  // The command is kept in entry 45 for the rest of the run.
  char command[UPLOAD_COMMAND_LENGTH + 1];
  const std::string shown = upload_command();
  std::snprintf(command, sizeof command, "%-40.40s", shown.c_str());
  int w = open_window(6, 14, 10, 65, "UPLOAD", WS_FORM_BOX, 0, 0, COLOUR_SET_PLAIN, ' ');
  trap_form_keys();
  last_key = 0;
  if (w >= 0)
    read_field(1, 5, command, "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX",
               message_lines[MSG_UPLOAD_FIELD_HELP], HELP_SCREEN_UPLOAD, -1, -1, 0);
  release_form_keys();
  if (w >= 0) close_window(w);
  if (last_key != KEY_ENTER) return;
  trim_trailing_blanks(command);
  // The shipped command accepted as shown stays the shipped one, so that it follows the
  // device address; anything typed over it is the user's and is kept as typed.
  if (shown != command) {
    std::snprintf(message_lines[MSG_UPLOAD_COMMAND], sizeof message_lines[MSG_UPLOAD_COMMAND],
                  "%-40.40s", command);
    typed_command = message_lines[MSG_UPLOAD_COMMAND];
  }
  if (!upload_send_command(command)) {
    report_lost_line(KEPT_NOTHING);
    return;
  }

  // The text goes only once the reply has begun: a controller that never answers must not
  // cost the user the program in the editor.
  show_status_entry(MSG_TRANSFER_STATUS);
  ProgressBox box = progress_box_open("       bytes Received....", 0x70);
  if (box.window >= 0) select_window(box.window);
  progress_window = box.window;
  const UploadResult r = upload_receive(eb, show_length);
  progress_window = -1;
  progress_box_close(box);
  if (r.full && !r.lost) {
    buffer_full_message();
    message_box("The upload stopped there: the text holds the start of the listing.",
                message_lines[MSG_BOX_STATUS]);
  }
  if (r.replied) {
    text_top(eb);
    editor_text_kept();  // as the controller holds it
  }
  redraw_window(eb);
  if (r.lost)
    report_lost_line(r.replied ? kept_bytes(eb->length) : KEPT_NOTHING);
  else if (r.stopped)
    report_upload_stopped(r.replied);
  else if (!r.replied)
    message_box("No reply from the controller: the text was left as it was.",
                message_lines[MSG_BOX_STATUS]);
}
