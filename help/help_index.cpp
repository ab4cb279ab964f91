// Reading the help index, one bounded record at a time.
#include "help/help_index.h"

#include <cstring>

namespace {

// The key up to its NUL, or up to and including a line feed. Returns false at the end of
// the file (the record is unfinished). Characters past the 39th are read and dropped.
bool read_key_text(FILE* f, char* key, bool* too_long) {
  int n = 0;
  *too_long = false;
  for (;;) {
    int c = std::getc(f);
    if (c == EOF) return false;
    if (c == 0) break;
    if (n < HELP_KEY_SIZE - 1)
      key[n++] = char(c);
    else
      *too_long = true;
    if (c == '\n') break;
  }
  key[n] = 0;
  return true;
}

// Skips to the first digit, reads the number, then skips the characters below 0x20 that
// follow it. Returns false when the file ends before a digit.
bool read_offset(FILE* f, int64_t* value, bool* too_large) {
  int c;
  do {
    c = std::getc(f);
    if (c == EOF) return false;
  } while (c < '0' || c > '9');
  *value = 0;
  *too_large = false;
  while (c >= '0' && c <= '9') {
    if (!*too_large) {
      *value = *value * 10 + (c - '0');
      if (*value > INT32_MAX) *too_large = true;
    }
    c = std::getc(f);
  }
  while (c != EOF && c < 0x20) c = std::getc(f);
  if (c != EOF) std::ungetc(c, f);
  return true;
}

}  // namespace

void help_index_read(FILE* file, HelpIndex* index) {
  index->loaded = 0;
  index->count = 0;
  while (index->loaded < HELP_INDEX_RECORDS) {
    HelpIndexRecord& rec = index->records[index->loaded];
    bool too_long = false, too_large = false;
    int64_t value = 0;
    if (!read_key_text(file, rec.key, &too_long)) break;
    if (!read_offset(file, &value, &too_large)) break;
    if (index->loaded == 0) {  // the header: its key does not matter
      index->count = too_large ? INT32_MAX : int(value);
      rec.usable = false;
    } else {
      rec.usable = !too_long && !too_large;
    }
    rec.offset = rec.usable ? int32_t(value) : 0;
    if (!rec.usable) rec.key[0] = 0;
    index->loaded++;
  }
}

int32_t help_index_find(const HelpIndex& index, const char* key) {
  int last = index.count < index.loaded - 1 ? index.count : index.loaded - 1;
  for (int i = 1; i <= last; i++) {
    const HelpIndexRecord& rec = index.records[i];
    if (rec.usable && std::strcmp(rec.key, key) == 0) return rec.offset;
  }
  return -1;
}
