// Laying out a help topic's text into rows for a window of a given inner width. The text
// runs from the file's position to the first line that holds an unescaped at sign, or to the
// end of the file. A backslash shows the next character as it is (so "\@" shows an at sign
// and "\\" a backslash). A CR ends a line's text, the rest of that input line is ignored and
// the next input line joins the same row after one blank; CR LF counts as a plain line end,
// as a file read in text mode gives it. A NUL ends the line's text as well.
//
// A row holds at most width - 3 characters. A line's text must be shorter than width - 3 to
// become one row as it stands; longer text is wrapped at a blank onto the next rows (a word
// too long for a row is cut), so that no help text is lost.
#pragma once
#include <cstdio>
#include <deque>
#include <string>

struct HelpLayout {
  FILE* file = nullptr;  // nullptr: the topic is empty
  int width = 0;         // the window's inner width
  std::string line;      // the row being collected
  std::deque<std::string> ready;
  bool join = false;  // the next input text continues the row after a blank
  bool ended = false;
};

void help_layout_start(HelpLayout& layout, FILE* file, int width);

// 1: *row is the next full row. 0: the topic has ended and *row is the last one, to be shown
// even when empty; every later call answers 0 with an empty row.
int help_layout_next(HelpLayout& layout, std::string* row);
