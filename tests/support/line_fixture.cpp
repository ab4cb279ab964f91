/*
 * Order matters here: the reset comes first because it leaves a fake clock, and the derived values
 * are computed only after the settings are replaced.
 */
#include "tests/support/line_fixture.h"

#include "platform/host/clock.h"
#include "platform/serial/serial.h"
#include "platform/serial/tick_timer.h"
#include "platform/textui/keyboard.h"
#include "services/messages.h"
#include "services/settings.h"
#include "tests/support/screen_probe.h"

void start_line_test(int baud_rate) {
  reset_toolkit();
  set_key_filter(key_trap_dispatch);
  clock_use_real();
  xct_link();
  xc_entr(16);
  settings = Settings{};
  settings.baud_rate = baud_rate;
  compute_derived_values();
  for (auto& line : message_lines) line[0] = 0;
}
