// The session log: a text file with LF line ends of what came over the line and what was
// typed, each line with the local time it began.
//
//   # workbench session log, COM1 (/dev/ttyUSB0), 2027-01-03
//   # "<" received, ">" typed
//   18:50:01.000 < >1LIST
//   18:50:01.412 > 1LIST
//   18:50:01.480 < 1A10 1V5 1G
//
// A received line is written as it comes (a prompt is in the file before its line ends); a
// typed line when its Enter is typed. A typed line ends a received line that is still open,
// and the rest of that line, when it comes, is a line of its own; an echo of the Enter that
// ended it then ends nothing more. CR, LF and CR LF each end a line; NUL is left out, as on
// the screen. Typed control characters are written as ^X. A new day starts with a line "# "
// and its date; notes (the line lost and back) are lines "# hh:mm:ss.mmm text".
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "link/terminal_file.h"
#include "link/terminal_text.h"

class SessionLog {
 public:
  // `where` names the line in the header ("COM1 (/dev/ttyUSB0)").
  bool open(const char* path, const std::string& where, int64_t wall_us, std::string* error);
  bool is_open() const { return file_.is_open(); }
  void received(const uint8_t* bytes, size_t n, int64_t wall_us);
  void typed(const uint8_t* bytes, size_t n, int64_t wall_us);
  void note(const std::string& text, int64_t wall_us);
  bool flush() { return file_.flush(); }  // see TerminalFile::flush
  void close();                           // a typed line not ended yet is written first
  const std::string& error() const { return file_.error(); }
  double written() const { return file_.written(); }

 private:
  void new_day(int64_t wall_us);
  void begin_line(int64_t wall_us, char mark);
  void end_received();
  void break_received();  // ended by a typed line or a note: its own end is to come
  void write_typed();

  TerminalFile file_;
  StampText stamp_;
  long day_ = -1;
  bool in_line_ = false;   // a received line is open in the file
  bool broken_ = false;    // ... was ended by a typed line; its own end is still to come
  bool after_cr_ = false;  // the last received byte was CR (an LF after it ends nothing)
  bool typed_after_cr_ = false;
  std::string typed_;     // the typed line so far
  int64_t typed_at_ = 0;  // when its first key came
  bool typing_ = false;
};
