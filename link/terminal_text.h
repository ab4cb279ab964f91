// What the terminal's views make of received bytes, for the screen and for the line terminal
// of the shell alike: the local time stamp that goes before each received line, where a line
// begins, and the hex view's rows.
#pragma once
#include <cstdint>
#include <string>

// Microseconds since the epoch, from the system's clock; tests put a clock of their own.
int64_t terminal_wall_us();
void terminal_set_wall_clock(int64_t (*now_us)());  // nullptr: the system's

constexpr int STAMP_WIDTH = 13;  // "hh:mm:ss.mmm "

// "hh:mm:ss.mmm " in local time. The text is remade only when the millisecond changes, so a
// flood stamps thousands of lines at the cost of a few.
class StampText {
 public:
  const char* at(int64_t wall_us);

 private:
  int64_t ms_ = -1, second_ = -1;
  char text_[STAMP_WIDTH + 1] = {};
};

// "2027-01-03" for the day of a time, in local time; its day number in *day when given.
std::string local_date(int64_t wall_us, long* day = nullptr);
// The name a session log is offered: "session-20270103-185001.log".
std::string session_log_name(int64_t wall_us);

// Where received text begins a line: at the start, and at the first shown byte after a CR or
// an LF. NUL and BS show no text of their own and begin nothing.
class LineStarts {
 public:
  // True when b begins a line: its stamp goes before it.
  bool begins(uint8_t b) {
    if (b == '\r' || b == '\n') {
      due_ = true;
      return false;
    }
    if (b == 0 || b == 8 || !due_) return false;
    due_ = false;
    return true;
  }
  void set_due(bool due) { due_ = due; }

 private:
  bool due_ = true;
};

// The hex view's rows: each byte as two hex digits and a blank, a new row after an LF and
// after 16 bytes.
constexpr int HEX_PER_ROW = 16;
class HexRows {
 public:
  bool row_begins() const { return count_ == 0; }
  // The byte's three characters into out; true when its row ends after it.
  bool take(uint8_t b, char out[3]) {
    static const char digits[] = "0123456789ABCDEF";
    out[0] = digits[b >> 4];
    out[1] = digits[b & 15];
    out[2] = ' ';
    if (++count_ < HEX_PER_ROW && b != '\n') return false;
    count_ = 0;
    return true;
  }
  void restart() { count_ = 0; }

 private:
  int count_ = 0;
};
