/*
 * Turns two byte streams, received and typed, into stamped lines of one file. Received bytes go to
 * the file at once, while typed bytes gather in typed_ until their line end. The two sides meet
 * when a typed line or a note has to close a received line still open, which in_line_ and broken_
 * keep track of. Nothing is written unless open() has succeeded.
 */
#include "link/terminal_log.h"

bool SessionLog::open(const char* path, const std::string& where, int64_t wall_us,
                      std::string* error) {
  // Must come before the flags are cleared: it may still write a pending typed line to the
  // previous file.
  close();
  in_line_ = broken_ = after_cr_ = typed_after_cr_ = typing_ = false;
  typed_.clear();
  if (!file_.open(path, error)) return false;
  const std::string date = local_date(wall_us, &day_);
  file_.put(("# workbench session log, " + where + ", " + date + "\n").c_str());
  file_.put("# \"<\" received, \">\" typed\n");
  file_.flush();
  return true;
}

void SessionLog::new_day(int64_t wall_us) {
  long day = 0;
  const std::string date = local_date(wall_us, &day);
  if (day == day_) return;
  day_ = day;
  file_.put(("# " + date + "\n").c_str());
}

void SessionLog::begin_line(int64_t wall_us, char mark) {
  new_day(wall_us);
  file_.put(stamp_.at(wall_us));
  const char text[] = {mark, ' '};
  file_.put(text, 2);
}

void SessionLog::end_received() {
  if (!in_line_) return;
  file_.put('\n');
  in_line_ = false;
}

void SessionLog::break_received() {
  if (!in_line_) return;
  end_received();
  broken_ = true;
}

void SessionLog::received(const uint8_t* bytes, size_t n, int64_t wall_us) {
  if (!is_open()) return;
  for (size_t i = 0; i < n; i++) {
    const uint8_t b = bytes[i];
    if (b == '\r' || b == '\n') {
      // after_cr_ outlives the call, so a CR LF split between two batches still ends one line.
      const bool second_of_pair = b == '\n' && after_cr_;
      after_cr_ = b == '\r';
      if (second_of_pair) continue;
      if (in_line_) {
        end_received();
      } else if (broken_) {
        broken_ = false;  // the end of the line a typed line ended
      } else {
        begin_line(wall_us, '<');  // an empty line
        file_.put('\n');
      }
      continue;
    }
    after_cr_ = false;
    if (b == 0) continue;
    if (!in_line_) {
      begin_line(wall_us, '<');
      in_line_ = true;
      // More text came before the end did, so that end now belongs to this new line.
      broken_ = false;
    }
    file_.put(b);
  }
}

void SessionLog::write_typed() {
  break_received();
  begin_line(typed_at_, '>');
  file_.put(typed_.data(), typed_.size());
  file_.put('\n');
  typed_.clear();
  typing_ = false;
}

void SessionLog::typed(const uint8_t* bytes, size_t n, int64_t wall_us) {
  if (!is_open()) return;
  for (size_t i = 0; i < n; i++) {
    const uint8_t b = bytes[i];
    const bool line_end = b == '\r' || b == '\n';
    const bool second_of_pair = b == '\n' && typed_after_cr_;
    typed_after_cr_ = b == '\r';
    if (second_of_pair) continue;
    if (!typing_) {
      typing_ = true;
      typed_at_ = wall_us;
    }
    if (line_end) {
      write_typed();
    } else if (b < 0x20 || b == 0x7F) {
      typed_ += '^';
      // 0x03 becomes ^C, since 0x03 + 0x40 = 0x43.
      typed_ += char(b == 0x7F ? '?' : b + 0x40);
    } else {
      typed_ += char(b);
    }
  }
}

void SessionLog::note(const std::string& text, int64_t wall_us) {
  if (!is_open()) return;
  break_received();
  new_day(wall_us);
  file_.put("# ");
  file_.put(stamp_.at(wall_us));
  file_.put((text + "\n").c_str());
}

void SessionLog::close() {
  if (!is_open()) return;
  if (typing_) write_typed();
  // Does nothing if write_typed() has just closed the received line.
  end_received();
  file_.close();
}
