// Opening a data file so that nothing planted under its name can stall the program: the open
// never blocks (a FIFO with no writer would hold it for good), and only a regular file is
// taken; a FIFO, a device, a socket or a folder counts as no usable file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/host/unique_fd.h"

// Opens path with flags (O_RDONLY or O_RDWR; O_CREAT is not for this) and returns the
// descriptor, which then blocks as usual; an empty one with errno set when the open failed or
// the file is not a regular one (EISDIR for a folder, EINVAL for the rest).
UniqueFd open_regular_file(const char* path, int flags);

// open_regular_file for reading as a stdio stream ("rb"); nullptr with errno set.
FILE* fopen_regular(const char* path);

// A regular file into *out, at most max bytes of it: 0, or -1 with errno set (*out empty).
int read_regular_file(const char* path, std::string* out, size_t max = SIZE_MAX);
