// The serial library when things go wrong: a port another holder has, a device that is not
// there or not a terminal, the driver not installed, and a device that goes away in the
// middle of a transfer and comes back.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/host/clock.h"
#include "platform/host/wait.h"
#include "platform/serial/serial.h"
#include "tests/serial/ctlsim_fixture.h"

namespace {

using SerialFaults = SerialOnCtlsim;

bool contains(const char* text, const std::string& part) {
  return std::string(text).find(part) != std::string::npos;
}

TEST_F(SerialFaults, AHeldPortIsRefusedNamingItAndFreedByExit) {
  link();
  // The same device as COM2 too: a second holder, even in this program.
  serial_set_port_path(1, sim.path.c_str());
  EXPECT_NE(xc_probe(1), 0);
  EXPECT_TRUE(contains(xc_last_error(), "COM2 (" + sim.path + ") is in use")) << xc_last_error();
  EXPECT_EQ(xc_link(1, 0), -1);
  EXPECT_TRUE(contains(xc_last_error(), sim.path)) << xc_last_error();
  EXPECT_EQ(xc_probe(0), 0) << "COM1 is ours";

  // Another program takes it as serial tools do (flock) once we let go.
  xc_exit();
  int pipefd[2];
  ASSERT_EQ(::pipe(pipefd), 0);
  pid_t child = ::fork();
  if (child == 0) {
    int fd = ::open(sim.path.c_str(), O_RDWR | O_NOCTTY);
    char ok = (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ? 'y' : 'n';
    (void)!::write(pipefd[1], &ok, 1);
    ::pause();
    ::_exit(0);
  }
  char ok = 0;
  ASSERT_EQ(::read(pipefd[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y') << "the other program could lock the port after xc_exit";
  ASSERT_EQ(xc_entr(16), 0);
  EXPECT_EQ(xc_link(0, 0), -1);
  EXPECT_TRUE(contains(xc_last_error(), "COM1 (" + sim.path + ") is in use by another program"))
      << xc_last_error();
  EXPECT_EQ(xc_putc(0, 'x'), -1);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(pipefd[0]);
  ::close(pipefd[1]);
  EXPECT_EQ(xc_link(0, 0), 0) << xc_last_error();
}

TEST_F(SerialFaults, AMissingOrWrongDeviceFailsEveryOperationAtOnce) {
  const struct {
    const char* path;
    const char* says;
  } cases[] = {{"/dev/ttyUSB-not-there", "does not exist"}, {"/dev/null", "not a serial device"}};
  for (const auto& c : cases) {
    serial_set_port_path(0, c.path);
    EXPECT_NE(xc_probe(0), 0) << c.path;
    EXPECT_TRUE(contains(xc_last_error(), c.says)) << xc_last_error();
    EXPECT_EQ(xc_link(0, 0), -1) << c.path;
    EXPECT_TRUE(contains(xc_last_error(), c.path)) << xc_last_error();
    int64_t t0 = clock_now_us();
    EXPECT_EQ(xc_getc(0), -1);
    EXPECT_EQ(xc_putc(0, 'a'), -1);
    EXPECT_EQ(xc_uput(0, "ab", 2), -1);
    EXPECT_EQ(xc_test(0), 0);
    EXPECT_EQ(xc_tcount(0), 0);
    char buf[4];
    int n = 4;
    EXPECT_EQ(xc_uget(0, buf, &n), -1);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(xc_init(0, 7, 0, 1, 0), -1);
    EXPECT_LT(clock_now_us() - t0, 50000) << "nothing waits on a port that is not there";
  }
}

TEST_F(SerialFaults, NothingWorksBeforeTheDriverIsInstalledOrWithBadCodes) {
  xc_exit();
  serial_set_port_path(0, "/dev/null");
  EXPECT_EQ(xc_link(0, 0), -1);
  EXPECT_TRUE(contains(xc_last_error(), "not installed")) << xc_last_error();
  EXPECT_EQ(xc_getc(0), -1);
  EXPECT_EQ(xc_entr(0), -1);
  EXPECT_EQ(xc_link(2, 0), -1);
  EXPECT_EQ(xc_probe(-1), -1);
  ASSERT_EQ(xc_entr(16), 0);
  link();
  EXPECT_EQ(xc_init(0, 3, 0, 1, 0), -1) << "no baud code 3";
  EXPECT_TRUE(contains(xc_last_error(), "baud 3")) << xc_last_error();
  EXPECT_EQ(xc_putc(0, 'k'), 0) << "the line keeps its settings";
  EXPECT_EQ(xc_getc(0), 'k');
}

int open_descriptors() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d)) n++;
    ::closedir(d);
  }
  return n;
}

// A refused link or probe gives back every descriptor it opened, whichever step refused it
// (a device held by someone else, one that is no terminal, one that is not there), and exit
// gives back the port that was held.
TEST_F(SerialFaults, NoFailedLinkOrProbeKeepsADescriptor) {
  link();
  const int before = open_descriptors();
  for (const std::string& path : {sim.path, std::string("/dev/null"), std::string("/no/such")}) {
    serial_set_port_path(1, path.c_str());
    for (int i = 0; i < 3; i++) {
      EXPECT_NE(xc_probe(1), 0) << path;
      EXPECT_EQ(xc_link(1, 0), -1) << path;
    }
    EXPECT_EQ(open_descriptors(), before) << path;
  }
  EXPECT_EQ(xc_link(0, 0), 0) << "still held: nothing opened again";
  EXPECT_EQ(open_descriptors(), before);
  xc_exit();
  EXPECT_EQ(open_descriptors(), before - 1);
}

// Counts the passes of the program's wait, to see that it does not spin.
int passes = 0;
void count_pass(void*) { passes++; }

TEST_F(SerialFaults, AnUnplugMidTransferFailsTheOperationsAndALaterLinkWorksAgain) {
  std::string link_path = "/tmp/serial_fault_test_" + std::to_string(::getpid());
  CtlsimOptions o;
  o.link = link_path;
  o.hangup_after = 300;
  ASSERT_TRUE(sim.start(o));
  serial_set_port_path(0, link_path.c_str());
  ASSERT_EQ(xc_link(0, 0), 0) << xc_last_error();
  ASSERT_EQ(xc_init(0, 9, 0, 1, 0), 0);

  std::string block(2000, 'u');  // 0.52 s at 38400; the line goes after 300 bytes
  ASSERT_EQ(xc_uput(0, block.data(), int(block.size())), 0);
  int64_t t0 = clock_now_us();
  while (xc_tcount(0) > 0 && clock_now_us() - t0 < 3000000) wait_serve(-1);
  EXPECT_EQ(xc_tcount(0), 0) << "what could not be sent is dropped, not waited for";
  EXPECT_LT(clock_now_us() - t0, 1000000);

  // The echo that came before the hang-up can still be read; then reads fail.
  int echoed = 0;
  while (xc_getc(0) == 'u') echoed++;
  EXPECT_GT(echoed, 0);
  EXPECT_LE(echoed, 300);
  EXPECT_EQ(xc_getc(0), -1);
  EXPECT_TRUE(contains(xc_last_error(), "went away")) << xc_last_error();
  EXPECT_EQ(xc_putc(0, 'x'), -1);
  EXPECT_EQ(xc_uput(0, "x", 1), -1);
  EXPECT_NE(xc_probe(0), 0);

  // The wait does not spin on the hang-up.
  WaitSource counter;
  counter.service = count_pass;
  const WaitId id = wait_add(counter);
  passes = 0;
  int64_t until = clock_now_us() + 300000;
  while (clock_now_us() < until) wait_serve(until);
  wait_remove(id);
  EXPECT_LT(passes, 20) << "passes of the wait in 0.3 s";

  // The device comes back under the same name.
  sim.stop();
  ASSERT_TRUE(sim.start(o));
  EXPECT_EQ(xc_probe(0), 0) << xc_last_error();
  ASSERT_EQ(xc_link(0, 0), 0) << xc_last_error();
  ASSERT_EQ(xc_init(0, 9, 0, 1, 0), 0);
  EXPECT_EQ(xc_putc(0, 'b'), 0);
  EXPECT_EQ(xc_getc(0), 'b');
}

}  // namespace
