// Starting Xvfb and kt610 for the benchmarks.
#include "bench/panelsim/kt610_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

// Returns the child's pid, which the caller hands to stop(). Xvfb itself picks a free display
// number and writes it with a newline to the pipe named by -displayfd, so "99\n" gives ":99".
pid_t start_xvfb(std::string* display) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
           "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  // With the parent's write end closed, an Xvfb that dies early ends the read at once instead of
  // using up the 30 s poll.
  close(fds[1]);
  std::string n;
  char c;
  pollfd p{fds[0], POLLIN, 0};
  while (poll(&p, 1, 30000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') n += c;
  close(fds[0]);
  *display = ":" + n;
  return n.empty() ? -1 : pid;
}

void stop(pid_t pid) {
  // kill() takes 0 or a negative pid as a process group or every process, so a failed start must
  // not reach it.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 50 && waitpid(pid, nullptr, WNOHANG) != pid; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, WNOHANG);
}

double cpu_seconds(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(f)), {});
  // The program name in parentheses may itself hold spaces or ')', so fields are counted from the
  // last one; field 3 starts two characters on.
  size_t close_paren = s.rfind(')');
  if (close_paren == std::string::npos) return -1;
  std::istringstream in(s.substr(close_paren + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && in >> field; i++) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  // The fields count clock ticks: 150 + 50 at 100 a second is 2.0 s.
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

bool wait_output(int fd, const std::string& text, int timeout_ms, std::string* all) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      char buf[4096];
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) return false;
      all->append(buf, size_t(n));
      // Searches everything gathered so far, so text split between two reads is still found.
      if (all->find(text) != std::string::npos) return true;
    }
  }
  return false;
}

Kt610Run start_kt610(const char* program, const std::string& display, const std::string& line) {
  Kt610Run r;
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  r.pid = forkpty(&r.term, nullptr, nullptr, &ws);
  if (r.pid == 0) {
    setenv("DISPLAY", display.c_str(), 1);
    setenv("TERM", "xterm-256color", 1);
    execl(program, "kt610", "--com1", line.c_str(), "0", static_cast<char*>(nullptr));
    _exit(127);
  }
  // From here on the caller owns pid and term, even when open stays false.
  if (r.pid < 0) return r;
  bool banner = wait_output(r.term, "<Enter> to continue", 30000, &r.output);
  if (banner) (void)!write(r.term, "\r", 1);
  r.open = banner && wait_output(r.term, "F10 in its window ends it", 30000, &r.output);
  return r;
}
