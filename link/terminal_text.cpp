/*
 * Turns wall-clock microseconds into local-time text for line stamps, dates and log names, all by
 * way of local_time(), which drops the fraction of a second. The clock is a function pointer that
 * can be replaced.
 */
#include "link/terminal_text.h"

#include <sys/time.h>

#include <cstdio>
#include <ctime>

namespace {

int64_t system_wall_us() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int64_t (*wall_clock)() = system_wall_us;  // a test seam: tests put a clock of their own

tm local_time(int64_t wall_us) {
  const time_t seconds = time_t(wall_us / 1000000);
  tm t{};
  localtime_r(&seconds, &t);
  return t;
}

}  // namespace

int64_t terminal_wall_us() { return wall_clock(); }
void terminal_set_wall_clock(int64_t (*now_us)()) { wall_clock = now_us ? now_us : system_wall_us; }

const char* StampText::at(int64_t wall_us) {
  const int64_t ms = wall_us / 1000;
  if (ms == ms_) return text_;
  ms_ = ms;
  const int64_t second = ms / 1000;
  if (second != second_) {
    second_ = second;
    const tm t = local_time(wall_us);
    std::snprintf(text_, sizeof text_, "%02d:%02d:%02d.", t.tm_hour, t.tm_min, t.tm_sec);
  }
  const int milli = int(ms % 1000);
  // The seconds text ends at index 9, where snprintf put its zero; the first digit overwrites
  // that, so the end is set again at 13.
  text_[9] = char('0' + milli / 100);
  text_[10] = char('0' + milli / 10 % 10);
  text_[11] = char('0' + milli % 10);
  text_[12] = ' ';
  text_[13] = 0;
  return text_;
}

std::string local_date(int64_t wall_us, long* day) {
  const tm t = local_time(wall_us);
  // tm_yday stays below 400, so days of different years never share a number; the numbers grow
  // with the date but jump at New Year.
  if (day) *day = long(t.tm_year) * 400 + t.tm_yday;
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return text;
}

std::string session_log_name(int64_t wall_us) {
  const tm t = local_time(wall_us);
  char text[80];
  std::snprintf(text, sizeof text, "session-%04d%02d%02d-%02d%02d%02d.log", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}
