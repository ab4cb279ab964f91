// The ctlsim program on a real pseudo-terminal, with a plain client on its device: start-up
// and the symlink, the address option and the line faults, spawning and stopping.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>

#include "controller/ctlsim_spawn.h"

namespace {

using Clock = std::chrono::steady_clock;

// Takes the options by value, so the caller's copy keeps its own program path.
CtlsimOptions with_program(CtlsimOptions o = {}) {
  o.program = std::string(WB_BINARY_DIR) + "/bin/ctlsim";
  return o;
}

// Owns the child process and the open device, and releases both when it goes out of scope, also
// when an ASSERT leaves the test early. It must not be copied: two copies would close the same
// descriptor and stop the same process.
struct Client {
  pid_t pid = -1;
  std::string path;
  int fd = -1;

  bool start(const CtlsimOptions& o) {
    std::string error;
    if (ctlsim_spawn(with_program(o), &path, &pid, &error) != 0) {
      ADD_FAILURE() << error;
      return false;
    }
    // O_NOCTTY keeps the device from becoming the controlling terminal of the test. If the open
    // fails, pid is already set and the destructor still stops the child.
    fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    termios t{};
    ::tcgetattr(fd, &t);
    // In its default mode the terminal would echo by itself, turn CR into LF and hold input back
    // until a line ends, so the tests would see the terminal's work mixed with the controller's.
    cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);
    return true;
  }
  void send(const std::string& s) const {
    ASSERT_EQ(::write(fd, s.data(), s.size()), ssize_t(s.size()));
  }
  // Reads until `want` bytes came or nothing came for quiet_ms.
  std::string read(size_t want = SIZE_MAX, int quiet_ms = 300) const {
    // The quiet time starts again after each piece, so it limits the gaps and not the whole read.
    // A piece can hold up to 4096 bytes, so the result may be longer than `want`. With no `want`
    // given, a read ends only after the quiet time has passed or the line has closed.
    std::string got;
    while (got.size() < want) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, quiet_ms) <= 0 || !(p.revents & POLLIN)) break;
      char buf[4096];
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, size_t(n));
    }
    return got;
  }
  ~Client() {
    if (fd >= 0) ::close(fd);
    if (pid > 0) ctlsim_stop(pid);
  }
};

TEST(Ctlsim, PrintsItsDeviceAndKeepsASymlinkToItWhileItRuns) {
  // The process number in the name keeps test runs at the same time from sharing a link.
  std::string link = "/tmp/ctlsim_test_link_" + std::to_string(::getpid());
  CtlsimOptions o;
  o.link = link;
  {
    Client c;
    ASSERT_TRUE(c.start(o));
    EXPECT_EQ(c.path.rfind("/dev/pts/", 0), 0u) << c.path;
    char target[256] = {};
    // readlink writes no closing zero; the zeroed buffer and the size less one provide it.
    ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(c.path, target);
    c.send("1XDIR ");
    EXPECT_EQ(c.read(), "1XDIR \r\n*NONE\r\n>");
  }
  struct stat st {};
  // The inner block has ended, so the destructor has already stopped the program. lstat looks at
  // the link itself, whereas stat would also fail on a leftover link whose device is gone.
  EXPECT_NE(::lstat(link.c_str(), &st), 0) << "the symlink is removed at exit";
}

TEST(Ctlsim, ALinkOfARunningControllerIsNotTakenOverButAStaleOneIs) {
  std::string link = "/tmp/ctlsim_test_link2_" + std::to_string(::getpid());
  CtlsimOptions o = with_program();
  o.link = link;
  std::string path, error;
  pid_t first = -1, second = -1;
  ASSERT_EQ(ctlsim_spawn(o, &path, &first, &error), 0) << error;
  // The failed start must also leave `path` alone, because it is compared below with the first
  // controller's device.
  EXPECT_EQ(ctlsim_spawn(o, &path, &second, &error), -1);
  EXPECT_NE(error.find("another ctlsim running"), std::string::npos) << error;
  char target[256] = {};
  ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(path, target) << "the first controller keeps its name";
  // The program has to remove its link as it stops, since the symlink call that follows fails on a
  // name that exists.
  ctlsim_stop(first);
  // A link left by a killed run names no device: a new controller takes the name.
  ASSERT_EQ(::symlink("/dev/pts/no-such-device", link.c_str()), 0);
  ASSERT_EQ(ctlsim_spawn(o, &path, &second, &error), 0) << error;
  ctlsim_stop(second);
  ::unlink(link.c_str());
}

TEST(Ctlsim, AnswersOnlyItsAddressAndStartsWithTheSampleWhenAsked) {
  CtlsimOptions o;
  o.address = 3;
  o.sample = true;
  Client c;
  ASSERT_TRUE(c.start(o));
  c.send("1VAR1 ");
  // Another unit's command brings back its echo and nothing more.
  EXPECT_EQ(c.read(), "1VAR1 ");
  c.send("3VAR1 ");
  EXPECT_EQ(c.read(), "3VAR1 \r\n*+00000012.500\r\n>");
}

TEST(Ctlsim, LineFaultsChangeWhatComesBack) {
  struct Case {
    const char* name;
    void (*set)(CtlsimOptions&);
    const char* sent;
    const char* back;
  } cases[] = {
      {"no fault", [](CtlsimOptions&) {}, "  ", "  "},
      {"--no-echo", [](CtlsimOptions& o) { o.no_echo = true; }, "  ", ""},
      {"--one-blank", [](CtlsimOptions& o) { o.one_blank = true; }, "  ", " "},
      {"--garble", [](CtlsimOptions& o) { o.garble = true; }, "  ", "!!"},
      {"--silent", [](CtlsimOptions& o) { o.silent = true; }, "1XDIR ", ""},
  };
  for (const Case& k : cases) {
    CtlsimOptions o;
    k.set(o);
    // A new client for each case, so each fault runs in a process of its own that is stopped
    // before the next one starts.
    Client c;
    ASSERT_TRUE(c.start(o)) << k.name;
    c.send(k.sent);
    EXPECT_EQ(c.read(), k.back) << k.name;
  }
}

TEST(Ctlsim, RatePacesTheEchoAsALineAtThatSpeed) {
  CtlsimOptions o;
  o.rate = 200;  // 5 ms a byte
  Client c;
  ASSERT_TRUE(c.start(o));
  std::string text(60, 'x');
  auto t0 = Clock::now();
  c.send(text);
  // Asking for exactly the length sent lets the read return with the last byte; waiting for quiet
  // would add its time to the measurement.
  std::string back = c.read(text.size(), 1000);
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  EXPECT_EQ(back, text);
  // 50 ms below the computed time leaves room for inexact timing, and the upper bound allows for a
  // slow machine.
  EXPECT_GE(ms, 250) << "60 bytes at 200 bytes per second take 300 ms";
  EXPECT_LE(ms, 900);
}

TEST(Ctlsim, KStopsAListingThatIsStillOnTheLine) {
  CtlsimOptions o;
  o.rate = 2000;
  Client c;
  ASSERT_TRUE(c.start(o));
  c.send("1DUMP20000 ");
  // At 2000 bytes per second these 200 take about 0.1 s, so nearly the whole dump is still to come
  // when K is sent.
  std::string head = c.read(200, 1000);
  ASSERT_GE(head.size(), 200u);
  c.send("K ");
  std::string rest = c.read(SIZE_MAX, 1500);  // a busy machine may stall the stream a while
  // What was already on its way, the echo of K, then silence: not the 20000 bytes (10 s). On a
  // busy machine the K and the blank may arrive apart, with listing bytes echoed between them;
  // the blank that ends the command is the last byte either way.
  EXPECT_LT(head.size() + rest.size(), 2000u);
  EXPECT_NE(rest.find('K'), std::string::npos);
  // back() on an empty string is undefined, so the test stops here if nothing came.
  ASSERT_FALSE(rest.empty());
  EXPECT_EQ(rest.back(), ' ');
}

TEST(Ctlsim, HangsUpAfterTheNumberOfBytesAsked) {
  CtlsimOptions o;
  // The first four bytes stay below the limit and are echoed as usual; the next send passes it.
  o.hangup_after = 5;
  Client c;
  ASSERT_TRUE(c.start(o));
  c.send("1234");
  EXPECT_EQ(c.read(4), "1234");
  c.send("5678");
  pollfd p{c.fd, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 2000), 1);
  // poll reports a hang-up or an error even though only POLLIN was asked for.
  EXPECT_TRUE(p.revents & (POLLHUP | POLLERR)) << "the client sees the line close";
  int status = 0;
  ASSERT_EQ(::waitpid(c.pid, &status, 0), c.pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // waitpid has already collected the child, and its number may be given to another process.
  // Clearing it keeps the destructor from stopping that one.
  c.pid = -1;
}

TEST(CtlsimSpawn, ReportsWhatWentWrongAndStopEndsTheChild) {
  std::string path, error;
  pid_t pid = -1;
  CtlsimOptions missing;
  missing.program = "/nonexistent/ctlsim";
  EXPECT_EQ(ctlsim_spawn(missing, &path, &pid, &error), -1);
  EXPECT_NE(error.find("/nonexistent/ctlsim"), std::string::npos) << error;

  CtlsimOptions bad = with_program();
  // No directory can be made under /proc, so creating the link fails whatever rights the test runs
  // with.
  bad.link = "/proc/no/such/dir/link";
  EXPECT_EQ(ctlsim_spawn(bad, &path, &pid, &error), -1);
  EXPECT_NE(error.find("cannot make the link"), std::string::npos) << error;

  ASSERT_EQ(ctlsim_spawn(with_program(), &path, &pid, &error), 0) << error;
  // Signal 0 is not delivered; it only tells whether the process exists.
  EXPECT_EQ(::kill(pid, 0), 0);
  EXPECT_EQ(ctlsim_stop(pid), 0) << "a clean exit on SIGTERM";
  // A child that has ended but was not waited for still counts as existing, so this also shows
  // that ctlsim_stop collected it.
  EXPECT_NE(::kill(pid, 0), 0);
}

// The first line of what a command writes (to the stream kept: 2>&1 >/dev/null keeps the
// errors), and its exit status.
std::pair<std::string, int> first_line(const std::string& cmd) {
  FILE* f = ::popen(cmd.c_str(), "r");
  if (!f) return {"(popen failed)", -1};
  char line[256] = {};
  if (!std::fgets(line, sizeof line, f)) line[0] = 0;
  while (std::fgetc(f) != EOF) {
  }
  const int status = ::pclose(f);
  return {line, WEXITSTATUS(status)};
}

TEST(CtlsimOptions, BadOptionsAreRefusedWithAReasonOnStandardError) {
  std::string ctlsim = std::string(WB_BINARY_DIR) + "/bin/ctlsim";
  const struct {
    const char* args;
    int status;  // 2 a wrong command line, 1 a line that cannot be made
  } bad[] = {{"--address 17", 2},   {"--address x", 2}, {"--rate 0", 2},
             {"--hangup-after", 2}, {"--bogus", 2},     {"--link /proc/no/such/dir/link", 1}};
  for (const auto& [args, expected_status] : bad) {
    const auto [error, status] = first_line(ctlsim + " " + args + " 2>&1 >/dev/null");
    EXPECT_EQ(error.rfind("ctlsim: ", 0), 0u) << args << ": " << error;
    EXPECT_EQ(status, expected_status) << args;
    // Standard output carries the device path alone: a script reads its first line as that.
    EXPECT_EQ(first_line(ctlsim + " " + args + " 2>/dev/null").first, "") << args;
  }
}

}  // namespace
