// The help index: HELP.NDX read into a bounded table of topic keys and their offsets in the
// help text file. Despite its name the index file is plain text, a sequence of records:
//   key NUL, characters other than digits, a decimal offset, characters below 0x20.
// A key that ends at a line feed instead of a NUL keeps the line feed, so it never matches.
// The first record is a header: its key is ignored and its number counts the topic records
// that follow; only that many are searched.
#pragma once
#include <cstdint>
#include <cstdio>

constexpr int HELP_INDEX_RECORDS = 300;  // header included
constexpr int HELP_KEY_SIZE = 40;        // 39 characters and the terminator

struct HelpIndexRecord {
  char key[HELP_KEY_SIZE];
  int32_t offset;
  bool usable;  // false: refused (key too long, offset too large); it keeps its place
};

struct HelpIndex {
  HelpIndexRecord records[HELP_INDEX_RECORDS];
  int loaded;  // records read, header included
  int count;   // the header's count of topic records
};

// Reads records from the file's position to its end, or until the table is full. A record
// with a key longer than 39 characters or an offset beyond 32 bits is refused (it keeps its
// place, so that the header's count means the same); an unfinished last record is dropped.
void help_index_read(FILE* file, HelpIndex* index);

// The offset of the first of records 1..count whose key equals key exactly; -1 when none.
int32_t help_index_find(const HelpIndex& index, const char* key);
