#include "link/terminal_line.h"

#include <vector>

#include "link/port_check.h"
#include "platform/serial/serial.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "services/settings.h"

namespace {
// Keys typed while a network port connects: Esc gives the try up (and is kept, so that the
// terminal leaves), the others wait for the terminal. The serial library's abort check is a
// plain function, so they are kept here.
std::vector<int> kept_keys;
bool esc_kept() {
  bool esc = false;
  while (key_waiting()) {
    const int key = read_key();
    kept_keys.push_back(key);
    esc = esc || key == KEY_ESC;
  }
  return esc;
}
}  // namespace

bool terminal_line_reopen() {
  kept_keys.clear();
  serial_set_abort_check(esc_kept);
  // Linked straight away, without a probe first: on a network port a probe is a connection of
  // its own, and a server that takes one at a time may not have seen it close when the link's
  // arrives (it then answers "Port already in use" and hangs up).
  bool back = xc_link(current_port, 0) == 0;
  serial_set_abort_check(nullptr);
  for (int key : kept_keys) push_key(key);
  if (!back) return false;
  xc_init(current_port, baud_code_for(settings.baud_rate), settings.parity, settings.data_bits,
          settings.stop_bits);
  if (settings.product_flags[PRODUCT_TANDEM] == 1) xc_uput(current_port, "1E 1 ", 5);
  return !serial_line_lost(current_port);
}

std::string terminal_line_name() {
  return "COM" + std::to_string(current_port + 1) + " (" + serial_port_path(current_port) + ")";
}
