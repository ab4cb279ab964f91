// The line's part of the commands: the port check, the lost line, progress and texts.
#include "shell/command_port.h"

#include <unistd.h>

#include <cstdio>

#include "link/line_lost.h"
#include "link/port_check.h"
#include "platform/serial/serial.h"
#include "services/message_entries.h"
#include "services/messages.h"
#include "services/settings.h"
#include "shell/command_messages.h"

// Joins the port check, the progress display and the editor's buffer to what a script needs: a
// status and messages on standard error. The progress functions each ask whether descriptor 2 is a
// terminal, so redirected output gets no counter and no stray line end.
bool progress_shown() { return isatty(2) == 1; }

void show_bytes(long n) {
  // The carriage return redraws the same line; end_progress must follow before other text.
  if (progress_shown()) std::fprintf(stderr, "\r%7ld bytes received", n);
}

void end_progress() {
  if (progress_shown()) std::fputs("\n", stderr);
}

int fail_lost(const std::string& kept) {
  command_fail("the line to the controller was lost: " + lost_line_reason());
  if (!kept.empty()) std::fprintf(stderr, "workbench: %s\n", kept.c_str());
  return 1;
}

bool check_line() {
  const PortCheckResult r = port_check_line();
  if (r == PORT_OK) return true;
  // A lost line is asked about first, since its own reason explains more than the result code
  // does.
  if (port_check_lost_line()) {
    fail_lost("");
  } else if (r == PORT_NO_UART) {
    command_fail(xc_last_error());  // missing, busy, no permission: the driver's words name it
  } else {
    // Result 1 picks MSG_PORT_NO_UART and 2 the entry after it, so the message entries must keep
    // the order of the result codes.
    std::string what = message_lines[MSG_PORT_NO_UART + (r - 1)];
    while (!what.empty() && (what.back() == ' ' || what.back() == '.')) what.pop_back();
    // An entry of only blanks and dots is empty after the trimming and gets a built-in wording.
    if (what.empty())
      what = r == PORT_SHORT_REPLY ? "The controller does not answer"
                                   : "The controller's reply is garbled";
    char device[MESSAGE_WIDTH * 2];
    std::snprintf(device, sizeof device, " on COM%d (%s)", current_port + 1,
                  serial_port_path(current_port));
    command_fail(what + device, r == PORT_SHORT_REPLY
                                    ? "check the cable, the baud rate and the device address"
                                    : "check the baud rate, data bits, parity and stop bits");
  }
  return false;
}

EditBufferPtr new_text() {
  EditBufferPtr eb = make_edit_buffer(editor_capacity);
  if (eb) eb->window_area.width = editor_line_width;
  return eb;
}
