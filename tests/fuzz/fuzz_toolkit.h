// What the fuzz targets of the screens share: a fresh toolkit for every input, and a user who
// answers every wait for a key that the input did not give.
#pragma once
#include <cstddef>

// On the targets' own checks: their branches are no input's choice, and tracing them would only
// crowd the coverage map and take the time that the code under test should have.
#define FUZZ_ORACLE __attribute__((no_sanitize("coverage")))

// The memory display, empty key queues and no filter, the fake clock, the tick timer linked,
// blank message lines but the few the target names. A read_key that would wait for ever gets
// 'Y' (it closes a message box and answers a question yes); after a few hundred of them the
// run aborts, since a screen that keeps asking is a hang.
void fuzz_toolkit_reset();

// Keys the starving reader was given since the last reset.
size_t fuzz_keys_given();
