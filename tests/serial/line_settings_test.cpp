// The termios settings built for every line code (a pty forces 8N1 whatever it is told, so
// the data bits and parity are checked here, on the function that builds them), and the
// port paths.
#include "platform/serial/line_settings.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/serial/port_device.h"
#include "platform/serial/serial.h"

namespace {

termios cooked() {
  termios t{};
  t.c_iflag = ICRNL | IXON | IXOFF | INPCK | ISTRIP | BRKINT;
  t.c_oflag = OPOST | ONLCR;
  t.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
  t.c_cflag = CS8 | CRTSCTS | PARENB | PARODD | CSTOPB | HUPCL;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 5;
  return t;
}

TEST(LineSettings, EveryCodeGivesARawLineWithItsCharacterFormatAndSpeed) {
  const struct {
    int code;
    speed_t speed;
    int bps;
  } bauds[] = {{2, B300, 300},   {4, B1200, 1200},   {5, B2400, 2400},  {6, B4800, 4800},
               {7, B9600, 9600}, {8, B19200, 19200}, {9, B38400, 38400}};
  for (const auto& b : bauds)
    for (int parity = 0; parity <= 2; parity++)
      for (int data = 0; data <= 1; data++)
        for (int stop = 0; stop <= 1; stop++) {
          LineCodes c{b.code, parity, data, stop};
          termios t{};
          std::string what = "baud " + std::to_string(b.code) + " parity " +
                             std::to_string(parity) + " data " + std::to_string(data) + " stop " +
                             std::to_string(stop);
          ASSERT_EQ(line_termios(cooked(), c, &t), 0) << what;
          EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(data == 0 ? CS7 : CS8)) << what;
          EXPECT_EQ(bool(t.c_cflag & PARENB), parity != 0) << what;
          EXPECT_EQ(bool(t.c_cflag & PARODD), parity == 1) << what;
          EXPECT_EQ(bool(t.c_cflag & CSTOPB), stop == 1) << what;
          EXPECT_EQ(cfgetospeed(&t), b.speed) << what;
          EXPECT_EQ(cfgetispeed(&t), b.speed) << what;
          // Raw, no handshake of either kind, receiver on, modem lines ignored.
          EXPECT_EQ(t.c_cflag & CRTSCTS, 0u) << what;
          EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), tcflag_t(CREAD | CLOCAL)) << what;
          EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP | INPCK | BRKINT), 0u) << what;
          EXPECT_EQ(t.c_oflag & OPOST, 0u) << what;
          EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u) << what;
          EXPECT_EQ(t.c_cc[VMIN], 1) << what;
          EXPECT_EQ(t.c_cc[VTIME], 0) << what;
          int bits = 1 + (data ? 8 : 7) + (parity ? 1 : 0) + (stop ? 2 : 1);
          EXPECT_EQ(line_bits_per_char(c), bits) << what;
          EXPECT_EQ(line_char_ns(c), int64_t(bits) * 1000000000 / b.bps) << what;
        }
}

TEST(LineSettings, CodesNotInTheListAreRefusedAndChangeNothing) {
  const LineCodes bad[] = {{1, 0, 1, 0},  {3, 0, 1, 0}, {10, 0, 1, 0}, {7, 3, 1, 0},
                           {7, -1, 1, 0}, {7, 0, 2, 0}, {7, 0, 1, 2}};
  for (const LineCodes& c : bad) {
    const termios before = cooked();
    termios t = before;
    EXPECT_EQ(line_termios(before, c, &t), -1);
    EXPECT_EQ(std::memcmp(&t, &before, sizeof t), 0);
    EXPECT_FALSE(line_codes_valid(c));
  }
}

TEST(SerialPaths, CommandLineThenEnvironmentThenTheStandardDevices) {
  ::unsetenv("WORKBENCH_COM1");
  ::unsetenv("WORKBENCH_COM2");
  serial_set_port_path(0, nullptr);
  serial_set_port_path(1, nullptr);
  EXPECT_STREQ(serial_port_path(0), "/dev/ttyS0");
  EXPECT_STREQ(serial_port_path(1), "/dev/ttyS1");
  ::setenv("WORKBENCH_COM2", "/dev/ttyUSB0", 1);
  EXPECT_STREQ(serial_port_path(1), "/dev/ttyUSB0");
  serial_set_port_path(1, "/dev/ttyACM3");
  EXPECT_STREQ(serial_port_path(1), "/dev/ttyACM3");
  EXPECT_STREQ(serial_port_path(0), "/dev/ttyS0");
  serial_set_port_path(1, "");
  EXPECT_STREQ(serial_port_path(1), "/dev/ttyUSB0");
  ::unsetenv("WORKBENCH_COM2");
  EXPECT_STREQ(serial_port_path(1), "/dev/ttyS1");
}

TEST(SerialMessages, EachFailureNamesThePortAndTheFix) {
  const struct {
    int err;
    const char* says;
  } cases[] = {
      {ENOENT, "does not exist"},
      {EACCES, "join group"},
      {EBUSY, "in use by another program"},
      {ENOTTY, "not a serial device"},
      {EIO, "does not answer"},
      {PORT_GONE, "went away"},
  };
  for (const auto& c : cases) {
    std::string text = port_error_text(1, "/nonexistent/ttyUSB7", c.err);
    EXPECT_NE(text.find("COM2 (/nonexistent/ttyUSB7)"), std::string::npos) << text;
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
    EXPECT_LE(text.size(), 80u) << text;  // the status line under the port-check failure
  }
  EXPECT_NE(port_error_text(0, "/nonexistent", EACCES).find("dialout"), std::string::npos);
}

TEST(SerialMessages, NoPermissionAdvisesAGroupOnlyWhereJoiningItHelps) {
  // A device its group may read and write: join that group. One open to its owner alone, or
  // to root's group: no group to join. Every case is met whoever runs the tests.
  char path[] = "/tmp/wb-device-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ::close(fd);
  ASSERT_EQ(::chmod(path, 0600), 0);
  std::string text = port_error_text(0, path, EACCES);
  EXPECT_EQ(text.find("join group"), std::string::npos) << text;
  EXPECT_NE(text.find("administrator"), std::string::npos) << text;

  struct stat null_st {};
  ASSERT_EQ(::stat("/dev/null", &null_st), 0);
  ASSERT_EQ(null_st.st_gid, 0u) << "/dev/null belongs to root's group";
  text = port_error_text(0, "/dev/null", EACCES);  // group may write, but it is root's
  EXPECT_EQ(text.find("join group"), std::string::npos) << text;

  // A group other than root's: root gives the file to dialout, anyone else has their own.
  const struct group* dialout = ::getgrnam("dialout");
  gid_t gid = ::getegid();
  if (::geteuid() == 0) {
    ASSERT_NE(dialout, nullptr);
    gid = dialout->gr_gid;
    ASSERT_EQ(::chown(path, 0, gid), 0);
  }
  ASSERT_NE(gid, 0u);
  const struct group* g = ::getgrgid(gid);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(::chmod(path, 0660), 0);
  text = port_error_text(0, path, EACCES);
  EXPECT_NE(text.find(std::string("join group ") + g->gr_name), std::string::npos) << text;
  ::unlink(path);
}

}  // namespace
