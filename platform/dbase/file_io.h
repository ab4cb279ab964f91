// Whole-buffer positioned reads and writes on file descriptors, for the table and index files.
//
// Each call either moves every byte or fails; short transfers and EINTR are retried here so
// that the format code above never sees a partial record or block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// True when all n bytes were read from offset off.
bool io_read(int fd, uint64_t off, void* buf, size_t n);

// True when all n bytes were written at offset off.
bool io_write(int fd, uint64_t off, const void* buf, size_t n);

// The size of the open file, or -1.
int64_t io_size(int fd);

// Flushes the file's data to the disk; true on success.
bool io_sync(int fd);

// Opens for reading and writing, or for reading only when writing is refused (files that
// ship read-only). Returns the descriptor or -1.
int io_open_existing(const std::string& path, bool* read_only);

// Creates or truncates a file for writing and reading. Returns the descriptor or -1.
int io_create(const std::string& path);

// Renames from over to, then flushes the directory so the new name survives a crash.
bool io_replace(const std::string& from, const std::string& to);

// True when a file of that name exists.
bool io_exists(const std::string& path);

// The name with ext (".DBF", ".NDX") added when its last component has no extension.
std::string io_with_extension(const std::string& name, const char* ext);
