// The program's one clock: microseconds on CLOCK_MONOTONIC. Tests may swap in a fake clock that
// only moves when told to (or when the wait would block), so timed behaviour runs instantly.
#pragma once
#include <cstdint>

int64_t clock_now_us();

void clock_use_fake(int64_t start_us = 0);
void clock_use_real();
bool clock_is_fake();
void clock_advance_us(int64_t us);  // fake clock only
