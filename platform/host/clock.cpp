// Monotonic microseconds, or a fake clock for tests.
#include "platform/host/clock.h"

#include <ctime>

namespace {
// The fake clock of the tests (clock.h).
bool fake = false;
int64_t fake_now = 0;
}  // namespace

int64_t clock_now_us() {
  if (fake) return fake_now;
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Widened before multiplying, so the product is 64-bit; 3 s and 250,000,000 ns give 3,250,000.
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void clock_use_fake(int64_t start_us) {
  fake = true;
  fake_now = start_us;
}

void clock_use_real() { fake = false; }

bool clock_is_fake() { return fake; }

void clock_advance_us(int64_t us) {
  // Ignores zero and negative steps, so advancing never moves the fake clock back.
  if (fake && us > 0) fake_now += us;
}
