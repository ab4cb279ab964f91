// The count-down timer of the serial library: ticks of the PC timer, 18.2065 per second, on the
// monotonic clock. Waiting goes through the program's one wait, so the keyboard and the serial
// port are served meanwhile (keys pressed stay queued for read_key).
#pragma once
#include <cstdint>

constexpr int64_t TICK_US = 54925;  // 1 / 18.2065 s

int xct_link();           // timer service on: 0
int xct_unlk();           // timer service off: 0; the others then return -1 at once
int xct_set(int ticks);   // start a count-down: 0, or -1 when unlinked
int xct_test();           // ticks left (0 when expired), or -1 when unlinked
int xct_wait();           // wait until the count-down is 0: 0, or -1 when unlinked
int xct_pend(int ticks);  // xct_set then xct_wait

bool xct_linked();
int64_t xct_deadline_us();  // when the count-down ends (for waits that also watch the port)
