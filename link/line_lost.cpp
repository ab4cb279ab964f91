/*
 * Asks the serial driver whether the line of current_port has gone, and builds the wording that
 * reports it. report_lost_line joins the message, what was kept (left out when empty) and a reason
 * got by probing the device anew.
 */
#include "link/line_lost.h"

#include <cstdio>

#include "link/port_check.h"
#include "platform/serial/serial.h"
#include "services/popup.h"

bool line_lost() { return serial_line_lost(current_port); }

std::string lost_line_text() {
  char text[64];
  std::snprintf(text, sizeof text, "The line to the controller was lost (COM%d).",
                current_port + 1);
  return text;
}

std::string lost_line_reason() {
  serial_line_lost(current_port);  // its words while it stays lost
  // Copied before the probe, which can replace the driver's last error; when the probe succeeds,
  // this copy is the answer.
  const std::string gone = xc_last_error();
  // A device that cannot be opened now says more (gone, held by another program).
  if (xc_probe(current_port) != 0) return xc_last_error();
  return gone;
}

std::string kept_lines(long lines_sent, long lines) {
  char text[96];
  std::snprintf(text, sizeof text, "The controller got %ld of %ld lines whole.", lines_sent, lines);
  return text;
}

std::string kept_bytes(long bytes) {
  char text[96];
  std::snprintf(text, sizeof text, "The text holds the %ld bytes that arrived: it is partial.",
                bytes);
  return text;
}

void report_lost_line(const std::string& kept) {
  std::string text = lost_line_text();
  if (!kept.empty()) text += "\n" + kept;
  const std::string reason = lost_line_reason();
  message_box(text.c_str(), reason.c_str());
}
