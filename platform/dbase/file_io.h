// Whole-buffer positioned reads and writes on file descriptors, for the table and index files.
//
// Each call either moves every byte or fails; short transfers and EINTR are retried here so
// that the format code above never sees a partial record or block. Files are opened without
// blocking and only when regular; new and packed files are written through the safe
// replacement of platform/host (file_replace.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/host/unique_fd.h"

// True when all n bytes were read from offset off.
bool io_read(int fd, uint64_t off, void* buf, size_t n);

// True when all n bytes were written at offset off.
bool io_write(int fd, uint64_t off, const void* buf, size_t n);

// The size of the open file, or -1.
int64_t io_size(int fd);

// Flushes the file's data to the disk; true on success.
bool io_sync(int fd);

// Cuts the file back to size bytes; true on success.
bool io_truncate(int fd, uint64_t size);

// Opens a regular file for reading and writing, or for reading only when writing is refused
// (files that ship read-only), or for reading only when reading_only is set. A FIFO, a device
// or a folder is refused without waiting.
UniqueFd io_open_existing(const std::string& path, bool* read_only, bool reading_only = false);

// True when a file of that name exists.
bool io_exists(const std::string& path);

// The name with ext (".DBF", ".NDX") added when its last component has no extension.
std::string io_with_extension(const std::string& name, const char* ext);

// Test hook: after budget more bytes, io_write writes what still fits and fails with ENOSPC,
// as a full disk does. A negative budget (the default) is no limit.
void io_set_write_budget(int64_t budget);
