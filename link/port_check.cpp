// The port check: probe, program, enable preamble, two blanks out and their echo back.
#include "link/port_check.h"

#include <cstdio>

#include "link/line_lost.h"
#include "platform/host/wait.h"
#include "platform/serial/serial.h"
#include "platform/serial/tick_timer.h"
#include "platform/textui/colour_sets.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"
#include "platform/textui/window_styles.h"
#include "services/message_entries.h"
#include "services/messages.h"
#include "services/popup.h"
#include "services/settings.h"
#include "services/status_line.h"

int current_port = 0;  // named by the screens and the transfers alike: program-wide

namespace {
// What the last check found, for the callers that ask after it.
struct LastCheck {
  PortCheckResult result = PORT_OK;
  bool lost = false;  // the result came from the line going away during the check
};

LastCheck& last_check() {
  static LastCheck last;
  return last;
}

// The failure report: a red box with the message, the reason the driver gave on the status
// line when the port itself failed, and a key to close it.
void report_failure(PortCheckResult result) {
  textui_beep();
  Popup report = popup_open(8, 20, 12, 60, nullptr, WS_BOX, COLOUR_SET_ALERT, false);
  char text[MESSAGE_WIDTH + 1];
  std::snprintf(text, sizeof text, "%s", message_lines[MSG_PORT_NO_UART + (result - PORT_NO_UART)]);
  trim_trailing_blanks(text);
  int attr = colour_display ? 0xCF : colour.white * colour.bg + colour.blink;
  if (report.window >= 0) print_in(report.window, 1, 3, text, attr);
  // When the port itself failed, the driver's reason (missing, held by another program, no
  // permission) says more than the general advice.
  const char* reason = xc_last_error();
  if (result == PORT_NO_UART && reason && *reason)
    show_status(reason);  // a long device path gives way to the reason
  else
    show_status_entry(MSG_PORT_FAILED_STATUS);
  read_key();
  popup_close(report);
}
// Esc among the keys typed while a network port connects gives the connection up; the other
// keys stay for what comes after the check (the answer to "Send the program?", say).
bool esc_typed() {
  int kept[PUSH_BACK_SIZE];
  int n = 0;
  bool esc = false;
  while (!esc && n < PUSH_BACK_SIZE && key_waiting()) {
    const int key = read_key();
    if (key == KEY_ESC)
      esc = true;
    else if (key != 0)
      kept[n++] = key;
  }
  for (int i = 0; i < n; i++) push_key(kept[i]);
  return esc;
}
}  // namespace

int baud_code_for(int index) {
  static const int codes[7] = {2, 4, 5, 6, 7, 8, 9};
  return index >= 0 && index < 7 ? codes[index] : 7;
}

PortCheckResult last_port_check_result() { return last_check().result; }
bool port_check_lost_line() { return last_check().lost; }

PortCheckResult port_check_line() {
  char reply[3] = {'x', 'x', 0};
  int count = 2;
  current_port = settings.com_port;
  PortCheckResult result;
  last_check().lost = false;
  serial_set_abort_check(esc_typed);
  // Shown before the probe too: a network port is connected there, which may take seconds.
  show_status(message_lines[MSG_PORT_CHECKING], 0xBF);
  if (xc_probe(current_port) != 0) {
    result = PORT_NO_UART;
  } else {
    xc_link(current_port, 0);
    xc_init(current_port, baud_code_for(settings.baud_rate), settings.parity, settings.data_bits,
            settings.stop_bits);
    if (settings.product_flags[PRODUCT_TANDEM] == 1) xc_uput(current_port, "1E 1 ", 5);
    xct_pend(2);
    xc_tflush(current_port);
    xc_flush(current_port);
    for (int attempt = 0; attempt < 3 && xc_tcount(current_port) == 0; attempt++) {
      xc_uput(current_port, "  ", 2);
      xct_set(settings.address);
      while (xct_test() > 0 && xc_test(current_port) == 0) wait_serve(xct_deadline_us());
      count = 2;
      xc_uget(current_port, reply, &count);
      if (count == 2 && reply[0] == ' ' && reply[1] == ' ') break;
      xc_tflush(current_port);
      xc_flush(current_port);
    }
    show_status(message_lines[MSG_PORT_CHECK_DONE]);
    last_check().lost = line_lost();
    if (last_check().lost)  // the device went away during the check: it cannot be held any more
      result = PORT_NO_UART;
    else if (count >= 2)
      result = (reply[0] == ' ' && reply[1] == ' ') ? PORT_OK : PORT_BAD_REPLY;
    else
      result = PORT_SHORT_REPLY;
  }
  last_check().result = result;
  if (result != PORT_NO_UART) {  // an unlinked port keeps the driver's reason for the report
    xc_tflush(current_port);
    xc_flush(current_port);
  }
  return result;
}

int port_check(int announce) {
  PortCheckResult result = port_check_line();
  if (last_check().lost)
    report_lost_line("");
  else if (result != PORT_OK)
    report_failure(result);
  else if (announce)
    timed_message("RS232c Port Checks Out Fine", 2);
  return result == PORT_OK ? 1 : 0;
}
