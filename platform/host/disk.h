// Free space on the drive that holds a directory (the current one by default).
#pragma once
#include <cstdint>

int64_t free_disk_space(const char* dir = ".");  // bytes available to this user, -1 when unknown

// Tests stand in a small disk; nullptr goes back to the real one.
using FreeSpaceSource = int64_t (*)(const char* dir);
void set_free_space_source(FreeSpaceSource source);
