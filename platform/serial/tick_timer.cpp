// Tick count-down over the monotonic clock.
#include "platform/serial/tick_timer.h"

#include "platform/host/clock.h"
#include "platform/host/wait.h"

namespace {
// The one tick timer of the serial library.
bool linked = false;
int64_t deadline_us = 0;
}  // namespace

int xct_link() {
  linked = true;
  // With the deadline at now, xct_test gives 0 and xct_wait returns at once until xct_set starts a
  // count-down.
  deadline_us = clock_now_us();
  return 0;
}

int xct_unlk() {
  linked = false;
  return 0;
}

bool xct_linked() { return linked; }

int64_t xct_deadline_us() { return deadline_us; }

int xct_set(int ticks) {
  if (!linked) return -1;
  // Zero or negative ticks expire immediately.
  deadline_us = clock_now_us() + (ticks > 0 ? int64_t(ticks) * TICK_US : 0);
  return 0;
}

int xct_test() {
  if (!linked) return -1;
  int64_t left = deadline_us - clock_now_us();
  if (left <= 0) return 0;
  // Rounds up, so a running count-down never reads 0: 1 us left gives 1 tick, 54926 us give 2.
  return int((left + TICK_US - 1) / TICK_US);
}

int xct_wait() {
  if (!linked) return -1;
  while (clock_now_us() < deadline_us) wait_serve(deadline_us);
  return 0;
}

int xct_pend(int ticks) {
  if (xct_set(ticks) < 0) return -1;
  return xct_wait();
}
