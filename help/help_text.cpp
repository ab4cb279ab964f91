// The help text's escapes, line joining and wrapping, read one input line at a time.
#include "help/help_text.h"

namespace {

enum class LineEnd { lf, cr, at, eof, more };

constexpr size_t MAX_PIECE = 1024;  // a longer input line is taken in pieces of this size

// Reads the rest of the input line up to its end (LF, CR LF, or the end of the file).
void skip_rest_of_line(FILE* f) {
  int c;
  do c = std::getc(f);
  while (c != EOF && c != '\n');
}

// One segment of an input line: its shown text, and what ended it.
LineEnd read_segment(FILE* f, std::string* text) {
  text->clear();
  for (;;) {
    if (text->size() >= MAX_PIECE) return LineEnd::more;
    int c = std::getc(f);
    switch (c) {
      case EOF:
        return LineEnd::eof;
      case '\n':
        return LineEnd::lf;
      case '\r': {
        int next = std::getc(f);
        if (next == '\n') return LineEnd::lf;
        if (next != EOF) std::ungetc(next, f);
        skip_rest_of_line(f);
        return LineEnd::cr;
      }
      case 0:
        skip_rest_of_line(f);
        return LineEnd::lf;
      case '@':
        return LineEnd::at;
      case '\\': {
        int next = std::getc(f);
        // A backslash before a line end (or the file's end) has nothing to escape.
        if (next == EOF || next == '\n' || next == '\r' || next == 0) {
          if (next != EOF) std::ungetc(next, f);
          break;
        }
        c = next;
        [[fallthrough]];
      }
      default:
        text->push_back(c < 0x20 ? ' ' : char(c));
    }
  }
}

// The row is full: it goes out, the next one starts empty.
void emit(HelpLayout& l) {
  l.ready.push_back(l.line);
  l.line.clear();
}

bool fits(const HelpLayout& l, size_t len) { return l.line.size() + len + 1 < size_t(l.width - 2); }

// Adds text to the rows, after one blank when `join` and the row already holds text; what
// does not fit goes on to the next rows, broken at a blank where one is.
void add_text(HelpLayout& l, std::string s, bool join) {
  for (;;) {
    if (fits(l, s.size())) {
      if (join && !l.line.empty() && !s.empty()) l.line.push_back(' ');
      l.line += s;
      return;
    }
    long limit = long(l.width) - 4 - long(l.line.size());  // the longest text that fits
    size_t cut = std::string::npos;
    if (limit > 0) {
      size_t blank = s.rfind(' ', size_t(limit));
      if (blank != std::string::npos && blank > 0) cut = blank;
    }
    if (cut != std::string::npos) {
      if (join && !l.line.empty()) l.line.push_back(' ');
      l.line += s.substr(0, cut);
      s.erase(0, cut);
    } else if (!l.line.empty()) {
      emit(l);  // the text starts on a row of its own
      join = false;
      continue;
    } else {
      size_t take = limit > 0 ? size_t(limit) : 1;
      l.line += s.substr(0, take);
      s.erase(0, take);
    }
    emit(l);
    join = false;
    size_t first = s.find_first_not_of(' ');
    s.erase(0, first == std::string::npos ? s.size() : first);
    if (s.empty()) return;
  }
}

// Reads one input line (or one piece of a long one) and lays it out.
void read_line(HelpLayout& l) {
  bool* join = &l.join;
  if (!l.file) {
    l.ended = true;
    return;
  }
  std::string text;
  LineEnd end = read_segment(l.file, &text);
  switch (end) {
    case LineEnd::at:  // the text before the at sign on its line is not shown
      l.ended = true;
      return;
    case LineEnd::eof:
      if (!text.empty()) add_text(l, text, *join);
      l.ended = true;
      return;
    case LineEnd::more:
      add_text(l, text, *join);
      *join = false;  // the next piece continues the same input line
      return;
    case LineEnd::cr:
      add_text(l, text, *join);
      *join = true;
      return;
    case LineEnd::lf:
      add_text(l, text, *join);
      emit(l);
      *join = true;
      return;
  }
}

}  // namespace

void help_layout_start(HelpLayout& layout, FILE* file, int width) {
  layout = HelpLayout{};
  layout.file = file;
  layout.width = width;
}

int help_layout_next(HelpLayout& l, std::string* row) {
  while (l.ready.empty() && !l.ended) read_line(l);
  if (!l.ready.empty()) {
    *row = l.ready.front();
    l.ready.pop_front();
    return 1;
  }
  *row = l.line;
  l.line.clear();
  return 0;
}
