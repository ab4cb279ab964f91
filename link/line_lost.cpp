/*
 * Probes the current port again and, if that fails, shows its COM number, counted from 1, with the
 * driver's last error.
 */
#include "link/line_lost.h"

#include <cstdio>

#include "link/port_check.h"
#include "platform/serial/serial.h"
#include "services/messages.h"
#include "services/popup.h"

bool report_lost_line() {
  if (xc_probe(current_port) == 0) return false;
  char text[70];
  std::snprintf(text, sizeof text, "The line to the controller was lost (COM%d).",
                current_port + 1);
  message_box(text, xc_last_error());
  return true;
}
