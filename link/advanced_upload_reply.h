// The readers of the controller's replies to the sequence directory, a sequence listing and a
// variable. Each is a small state machine fed one received byte at a time, with no line and
// no screen behind it, so the same readers serve the editor's upload, the shell's commands and
// the fuzz target. Every buffer is fixed and bounded: a reply of any length or content writes
// nothing beyond it.
#pragma once
#include <cstdint>

constexpr int MAX_DIRECTORY_ENTRIES = 100;
constexpr int DIRECTORY_LINE_MAX = 30;  // bytes after the '*', the CR included
constexpr int DIRECTORY_WORD_MAX = 5;   // a sequence number or size

struct DirectoryEntry {
  char number[DIRECTORY_WORD_MAX + 1];  // as the controller sent it ("007")
  char size[DIRECTORY_WORD_MAX + 1];
};

enum class DirectoryState : uint8_t {
  reading,       // more to come
  complete,      // the prompt (or silence) after at least one directory line
  incorrect,     // a prompt or silence before any line: wrong address, or no sequences kept
  no_sequences,  // "*N...": the controller holds none
};

struct DirectoryReader {
  DirectoryEntry entries[MAX_DIRECTORY_ENTRIES] = {};
  int count = 0;
  bool first_line = true;   // no directory line read yet
  bool after_star = false;  // the byte after a '*' decides between a line and "No..."
  bool in_line = false;     // collecting a line up to its CR
  char line[DIRECTORY_LINE_MAX] = {};
  int line_length = 0;
  bool entries_dropped = false;  // lines beyond the 100th were read and not kept
  bool cut = false;              // a line or a word was longer than it may be, and was cut
  DirectoryState state = DirectoryState::reading;
};

void directory_start(DirectoryReader& r);
// One received byte. A NUL ends the directory as silence does.
DirectoryState directory_feed(DirectoryReader& r, uint8_t b);
// Silence: the reply stopped. A line still open is taken as it stands.
DirectoryState directory_silence(DirectoryReader& r);

// The directory's number with its leading '0' characters removed: "007" -> "7" ("0" -> "0").
const char* directory_number_digits(const DirectoryEntry& e);
// A word as the list shows it: leading '0' characters as blanks, padded with blanks to width.
void directory_show_word(const char* word, int width, char* out);  // out: width + 1 bytes

// What one received byte means for the text.
enum class ReplyStep : uint8_t {
  skip,    // nothing to keep
  append,  // *out is to be appended
  end,     // the reply is complete
};

// A sequence listing: everything after the first '*' up to a '>' outside parentheses.
// Underscores outside parentheses become blanks (unless as_received); CR and LF are dropped.
struct ListingReader {
  bool seen_star = false;
  bool in_parentheses = false;
  bool as_received = false;
};
ReplyStep listing_feed(ListingReader& r, uint8_t b, uint8_t* out);

// A variable: after the '*' the sign, the zeros right after it dropped, then the rest up to
// the prompt with CR and LF dropped.
struct VariableReader {
  enum Phase : uint8_t { before_star, sign, zeros, value } phase = before_star;
};
ReplyStep variable_feed(VariableReader& r, uint8_t b, uint8_t* out);
