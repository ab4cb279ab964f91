// libFuzzer flags of a target's own, for its LLVMFuzzerInitialize: put before those of the
// command line, so that a flag given there still wins.
#pragma once
#include <initializer_list>

void fuzz_own_flags(int* argc, char*** argv, std::initializer_list<const char*> flags);
