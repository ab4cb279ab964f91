// The session log's lines: received text with the time its line began, typed lines marked,
// the line a typed line cut short going on as a line of its own, a new day, notes, and what
// is in the file before anything is closed.
#include "link/terminal_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "tests/support/file_probe.h"

namespace {

constexpr int64_t AT = 1799002201LL * 1000000;  // 2027-01-03 18:50:01.000 UTC

class SessionLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    old_tz = tz ? tz : "";
    had_tz = tz != nullptr;
    ::setenv("TZ", "UTC", 1);
    tzset();
    path = std::string(::testing::TempDir()) + "/session" + std::to_string(::getpid()) + ".log";
    std::string error;
    ASSERT_TRUE(log.open(path.c_str(), "COM1 (/dev/ttyUSB0)", AT, &error)) << error;
  }
  void TearDown() override {
    log.close();
    std::remove(path.c_str());
    if (had_tz)
      ::setenv("TZ", old_tz.c_str(), 1);
    else
      ::unsetenv("TZ");
    tzset();
  }
  void in(const std::string& bytes, int64_t ms) {
    log.received(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), AT + ms * 1000);
  }
  void out(const std::string& bytes, int64_t ms) {
    log.typed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), AT + ms * 1000);
  }
  std::string path, old_tz;
  bool had_tz = false;
  SessionLog log;
};

const std::string HEADER =
    "# workbench session log, COM1 (/dev/ttyUSB0), 2027-01-03\n"
    "# \"<\" received, \">\" typed\n";

TEST_F(SessionLogTest, ReceivedAndTypedLinesInTheOrderTheyWereWhole) {
  in("\r\n>", 0);
  out("1LIST", 400);
  in("1LIST", 410);  // the echo, on the prompt's line
  out("\r", 412);
  in("\r\n", 430);  // the echoed Enter ends the line the typed one cut short, nothing more
  in("1A10 1V5 1G\r\n\r\n", 480);
  in("Ready> ", 500);
  out("\r", 600);
  in("more\r", 610);      // the rest of the line cut short: a line of its own
  out("\x03q\r\n", 900);  // a control character as ^X; CR LF is one line end
  in(std::string("bad\0 line\nlf alone\rcr alone\r", 28), 1000);
  ASSERT_TRUE(log.flush());
  EXPECT_EQ(file_contents(path), HEADER +
                                     "18:50:01.000 < \n"
                                     "18:50:01.000 < >1LIST\n"
                                     "18:50:01.400 > 1LIST\n"
                                     "18:50:01.480 < 1A10 1V5 1G\n"
                                     "18:50:01.480 < \n"
                                     "18:50:01.500 < Ready> \n"
                                     "18:50:01.600 > \n"
                                     "18:50:01.610 < more\n"
                                     "18:50:01.900 > ^Cq\n"
                                     "18:50:02.000 < bad line\n"
                                     "18:50:02.000 < lf alone\n"
                                     "18:50:02.000 < cr alone\n");
}

TEST_F(SessionLogTest, APromptIsInTheFileBeforeItsLineEndsAndNotesAndDaysHaveLinesOfTheirOwn) {
  in("> ", 5);
  ASSERT_TRUE(log.flush());
  EXPECT_EQ(file_contents(path), HEADER + "18:50:01.005 < > ");
  log.note("The line to the controller was lost", AT + 7000);
  in("after\r", 21600000);  // six hours later: the next day
  out("typed, not ended", 21600100);
  log.close();  // the typed line goes in whole
  EXPECT_EQ(file_contents(path), HEADER +
                                     "18:50:01.005 < > \n"
                                     "# 18:50:01.007 The line to the controller was lost\n"
                                     "# 2027-01-04\n"
                                     "00:50:01.000 < after\n"
                                     "00:50:01.100 > typed, not ended\n");
}

TEST(StampText, TheMillisecondsOfEachTimeAndTheSecondsOnlyWhenTheyChange) {
  ::setenv("TZ", "UTC", 1);
  tzset();
  StampText stamp;
  EXPECT_STREQ(stamp.at(AT + 999), "18:50:01.000 ");
  EXPECT_STREQ(stamp.at(AT + 7000), "18:50:01.007 ");
  EXPECT_STREQ(stamp.at(AT + 999999), "18:50:01.999 ");
  EXPECT_STREQ(stamp.at(AT + 1000000), "18:50:02.000 ");
  EXPECT_STREQ(stamp.at(AT + 3599000000LL), "19:50:00.000 ");
  EXPECT_EQ(session_log_name(AT), "session-20270103-185001.log");
  ::unsetenv("TZ");
  tzset();
}

}  // namespace
