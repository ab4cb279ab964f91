// The reply readers of the advanced upload.
#include "link/advanced_upload_reply.h"

#include <cstring>

namespace {

// The n-th blank-separated word of the line (0 first), cut to DIRECTORY_WORD_MAX characters.
// True when the word had to be cut.
bool line_word(const char* line, int length, int n, char* out) {
  // The counter starts at -1 so that the first word found is number 0; leading and repeated blanks
  // do not count as words.
  int i = 0, word = -1;
  // A line with too few words gives an empty string and not leftover bytes.
  out[0] = 0;
  while (i < length) {
    while (i < length && line[i] == ' ') i++;
    if (i >= length) break;
    word++;
    int start = i;
    while (i < length && line[i] != ' ') i++;
    if (word == n) {
      int len = i - start;
      bool cut = len > DIRECTORY_WORD_MAX;
      if (cut) len = DIRECTORY_WORD_MAX;
      std::memcpy(out, line + start, size_t(len));
      out[len] = 0;
      return cut;
    }
  }
  return false;
}

// Stores the second and fourth words as number and size. first_line is cleared even for a dropped
// entry, since it later tells a complete directory from an incorrect reply.
void end_line(DirectoryReader& r) {
  r.in_line = false;
  r.first_line = false;
  if (r.count >= MAX_DIRECTORY_ENTRIES) {
    r.entries_dropped = true;
    return;
  }
  DirectoryEntry& e = r.entries[r.count++];
  if (line_word(r.line, r.line_length, 1, e.number)) r.cut = true;
  if (line_word(r.line, r.line_length, 3, e.size)) r.cut = true;
}

void line_byte(DirectoryReader& r, uint8_t b) {
  if (b == '\r') {
    end_line(r);
    return;
  }
  // The CR must fit as well: DIRECTORY_LINE_MAX - 1 bytes of text are kept.
  if (r.line_length < DIRECTORY_LINE_MAX - 1)
    r.line[r.line_length++] = char(b);
  else
    r.cut = true;
}

}  // namespace

void directory_start(DirectoryReader& r) { r = DirectoryReader{}; }

// Bytes before a star are skipped unless they end the reply. Once the state has left reading,
// further bytes change nothing until directory_start.
DirectoryState directory_feed(DirectoryReader& r, uint8_t b) {
  if (r.state != DirectoryState::reading) return r.state;
  if (r.in_line) {
    line_byte(r, b);
    return r.state;
  }
  if (r.after_star) {
    r.after_star = false;
    if (b == 'N') return r.state = DirectoryState::no_sequences;
    r.in_line = true;
    r.line_length = 0;
    // The byte after the star is already the line's first character, so it is handed on and not
    // lost.
    line_byte(r, b);
    return r.state;
  }
  // Tested only between lines: inside a line a ">" is ordinary text.
  if (b == '>' || b == 0)
    return r.state = r.first_line ? DirectoryState::incorrect : DirectoryState::complete;
  if (b == '*') r.after_star = true;
  return r.state;
}

// Silence stands in for the missing prompt: lines already read make the directory complete, and a
// half-received line still becomes an entry.
DirectoryState directory_silence(DirectoryReader& r) {
  if (r.state != DirectoryState::reading) return r.state;
  if (r.in_line) {
    end_line(r);
    r.cut = true;  // its CR never came
  }
  return r.state = r.first_line ? DirectoryState::incorrect : DirectoryState::complete;
}

// Keeps the last character even when it is a zero: "0070" gives "70" and "000" gives "0". The
// result points into the entry and is valid only as long as it.
const char* directory_number_digits(const DirectoryEntry& e) {
  const char* p = e.number;
  while (p[0] == '0' && p[1] != 0) p++;
  return p;
}

// Leading zeros become blanks, so columns stay aligned: "0070" at width 6 gives two blanks, "70"
// and two blanks. out needs width + 1 bytes.
void directory_show_word(const char* word, int width, char* out) {
  int i = 0;
  bool leading = true;
  for (; word[i] && i < width; i++) {
    leading = leading && word[i] == '0';
    out[i] = leading ? ' ' : word[i];
  }
  for (; i < width; i++) out[i] = ' ';
  out[width] = 0;
}

ReplyStep listing_feed(ListingReader& r, uint8_t b, uint8_t* out) {
  if (!r.seen_star) {
    if (b == '*') r.seen_star = true;
    // A prompt before any listing: the controller has nothing to list.
    return b == '>' ? ReplyStep::end : ReplyStep::skip;
  }
  if (b == '\r' || b == '\n') return ReplyStep::skip;
  // Inside parentheses a ">" belongs to the listing, and underscores stay: "A_B(C_D>1)" becomes "A
  // B(C_D>1)".
  if (b == '>' && !r.in_parentheses) return ReplyStep::end;
  if (b == '(') r.in_parentheses = true;
  if (b == ')') r.in_parentheses = false;
  *out = (b == '_' && !r.in_parentheses && !r.as_received) ? uint8_t(' ') : b;
  return ReplyStep::append;
}

// Takes the sign, drops leading zeros and passes on the rest up to the prompt: "*+0012.5>" gives
// "+12.5".
ReplyStep variable_feed(VariableReader& r, uint8_t b, uint8_t* out) {
  switch (r.phase) {
    case VariableReader::before_star:
      if (b == '*') r.phase = VariableReader::sign;
      return b == '>' ? ReplyStep::end : ReplyStep::skip;
    case VariableReader::sign:
      r.phase = VariableReader::zeros;
      if (b == '+' || b == '-') {
        *out = b;
        return ReplyStep::append;
      }
      // No sign: this byte is already part of the number, and its leading zeros go too.
      [[fallthrough]];
    case VariableReader::zeros:
      if (b == '0') return ReplyStep::skip;
      // The first byte other than a zero ends this phase for good, so later zeros, as in 100, are
      // kept.
      r.phase = VariableReader::value;
      [[fallthrough]];
    case VariableReader::value:
      if (b == '\r' || b == '\n') return ReplyStep::skip;
      if (b == '>') return ReplyStep::end;
      *out = b;
      return ReplyStep::append;
  }
  return ReplyStep::skip;
}
