// message_lines: the 64 texts of MSG.DBF that screens address by entry number.
#pragma once
#include <cstddef>

constexpr int MESSAGE_COUNT = 64;
constexpr int MESSAGE_WIDTH = 80;

extern char message_lines[MESSAGE_COUNT][MESSAGE_WIDTH + 1];

// Reads the file into message_lines: line k to entry k, the first 80 characters of each;
// lines beyond the 64th are ignored. A file that cannot be opened, or is not a regular file,
// leaves every entry empty.
void load_message_lines(const char* path);

// The same over the file's bytes in memory.
void parse_message_lines(const char* text, size_t size);
