// Running out of memory ends the program the one way: the terminal given back (its modes as
// they were, off the alternate screen), then the line on standard error, then exit status 1.
// Each case runs in a child on a pseudo-terminal that also takes the child's standard error,
// so the order of the restore and the line shows in what the terminal received.
#include "platform/host/out_of_memory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/dbase/db_report.h"
#include "platform/host/unique_fd.h"
#include "platform/textui/screen.h"
#include "platform/textui/terminal.h"

#if defined(__SANITIZE_ADDRESS__)
#define WB_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WB_ASAN 1
#endif
#endif

namespace {

const std::string RMCUP = "\x1b[?1049l";

struct Ending {
  int status = -1;
  std::string output;  // everything the terminal received
  bool modes_back = false;
};

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The child installs the handler as main does, opens the terminal, draws, and runs `run`.
Ending end_in_child(void (*run)()) {
  Ending e;
  UniqueFd master(posix_openpt(O_RDWR | O_NOCTTY));
  if (!master || grantpt(master.get()) != 0 || unlockpt(master.get()) != 0) return e;
  UniqueFd slave(open(ptsname(master.get()), O_RDWR | O_NOCTTY));
  if (!slave) return e;
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  ioctl(master.get(), TIOCSWINSZ, &ws);
  termios original{};
  tcgetattr(slave.get(), &original);
  const pid_t pid = fork();
  if (pid < 0) return e;
  if (pid == 0) {
    dup2(slave.get(), STDERR_FILENO);
    install_out_of_memory_handler();
    std::string error;
    if (!terminal_open_on(slave.get(), slave.get(), "xterm-256color", &error)) _exit(99);
    Cell cells[SCREEN_CELLS];
    for (Cell& c : cells) c = {'k', 0x1F};
    terminal_present(cells, 1, 1, 1);
    run();
    _exit(98);
  }
  // The terminal is read while the child runs, so that its writes never block.
  char buf[4096];
  for (int waited = 0; waited < 1000; waited++) {
    pollfd p{master.get(), POLLIN, 0};
    if (poll(&p, 1, 10) > 0) {
      const ssize_t n = read(master.get(), buf, sizeof buf);
      if (n > 0) e.output.append(buf, size_t(n));
      continue;
    }
    if (waitpid(pid, &e.status, WNOHANG) == pid) break;
  }
  if (!WIFEXITED(e.status) && !WIFSIGNALED(e.status)) {
    kill(pid, SIGKILL);
    waitpid(pid, &e.status, 0);
  }
  termios now{};
  e.modes_back = tcgetattr(slave.get(), &now) == 0 && same_modes(now, original);
  return e;
}

// More than the address space the child is let have.
void allocate_too_much() {
#ifdef WB_ASAN
  // The sanitizer's allocator reports a failed allocation itself and never calls the handler:
  // the handler that operator new would call is called as it would.
  std::get_new_handler()();
#else
  rlimit limit{size_t(16) << 30, size_t(16) << 30};
  setrlimit(RLIMIT_AS, &limit);
  std::vector<uint8_t> huge(size_t(1) << 40);
  huge[0] = 1;
#endif
}

TEST(OutOfMemory, EndsWithItsLineAfterTheTerminalIsGivenBack) {
  struct Case {
    const char* what;
    void (*run)();
    const char* line;  // as the terminal shows it, its line feed made CR LF again
  };
  const Case cases[] = {
      {"a std container's allocation", allocate_too_much, ": Out of Memory\r\n"},
      {"the table layer", [] { db_out_of_memory(); }, ": Error Number: 12 Out of Memory\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Ending e = end_in_child(c.run);
    ASSERT_TRUE(WIFEXITED(e.status)) << "status " << e.status;
    EXPECT_EQ(WEXITSTATUS(e.status), 1);
    EXPECT_TRUE(e.modes_back);
    ASSERT_NE(e.output.find("kkkk"), std::string::npos);  // the screen was drawn
    const size_t line = e.output.find(c.line);
    ASSERT_NE(line, std::string::npos) << e.output;
    EXPECT_EQ(e.output.find(c.line, line + 1), std::string::npos);  // once
    // Given back before the line, and not again after it: a second leaving of the alternate
    // screen would put the cursor back above the line.
    const size_t restore = e.output.find(RMCUP);
    EXPECT_LT(restore, line);
    EXPECT_EQ(e.output.find(RMCUP, restore + 1), std::string::npos);
  }
}

}  // namespace
