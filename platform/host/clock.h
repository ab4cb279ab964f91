// The program's one clock: microseconds on CLOCK_MONOTONIC. Tests may swap in a fake clock that
// only moves when told to (or when the wait would block), so timed behaviour runs instantly.
//
// Errors in platform/host, the layer over the system: an operation that can fail returns 0 for
// success and -1 for failure with errno saying why, as the system's own calls do (the file
// replacement keeps that errno in its record's error), or an empty result with errno set
// (open_regular_file, fopen_regular); a count that cannot be known is -1 (free_disk_space).
// The few with more than one way to fail name them beside the operation (run_child_and_wait -2,
// PRINTER_ABANDONED). Where a person must read why, a text in words says it (printer_problem,
// path_kind_problem). Running out of memory ends the program (out_of_memory.h).
#pragma once
#include <cstdint>

int64_t clock_now_us();

void clock_use_fake(int64_t start_us = 0);
void clock_use_real();
bool clock_is_fake();
void clock_advance_us(int64_t us);  // fake clock only
