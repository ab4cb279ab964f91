// kt610 with its panel open and nothing happening must wait, not spin: this runs the real
// program on an Xvfb display of its own, on a pseudo-terminal for its banner and another as
// its COM1, leaves it alone for a minute (IDLE_SECONDS to change it) and reports the CPU it
// used as a share of one core. It fails above 1 %. A byte from the controller must still show
// at once: the time from sending "*M" and text to the program's CPU waking is not measured
// here; the end-to-end tests check what is shown.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {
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
  size_t close_paren = s.rfind(')');
  if (close_paren == std::string::npos) return -1;
  std::istringstream in(s.substr(close_paren + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && in >> field; i++) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Reads what the program writes to its terminal until `text` shows or the time is up.
bool wait_output(int fd, const std::string& text, int timeout_ms, std::string* all) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      char buf[4096];
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) return false;
      all->append(buf, size_t(n));
      if (all->find(text) != std::string::npos) return true;
    }
  }
  return false;
}

void BM_Kt610Idle(benchmark::State& state) {
  int seconds = std::getenv("IDLE_SECONDS") ? std::atoi(std::getenv("IDLE_SECONDS")) : 60;
  std::string display;
  pid_t x = start_xvfb(&display);
  if (x < 0) {
    state.SkipWithError("Xvfb did not start");
    return;
  }
  int line_master, line_slave;  // the controller's end stays silent
  char line_name[128];
  openpty(&line_master, &line_slave, line_name, nullptr, nullptr);
  int term;
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  pid_t kt = forkpty(&term, nullptr, nullptr, &ws);
  if (kt == 0) {
    setenv("DISPLAY", display.c_str(), 1);
    setenv("TERM", "xterm-256color", 1);
    execl(WB_KT610, "kt610", "--com1", line_name, "0", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string out;
  bool banner = wait_output(term, "<Enter> to continue", 30000, &out);
  if (banner) (void)!write(term, "\r", 1);
  bool open = banner && wait_output(term, "F10 in its window ends it", 30000, &out);
  if (!open) {
    std::fprintf(stderr, "kt610 wrote:\n%s\n", out.c_str());
    state.SkipWithError("kt610 did not open its panel");
  } else {
    std::this_thread::sleep_for(std::chrono::seconds(2));  // drawing done
    for (auto _ : state) {
      double before = cpu_seconds(kt);
      auto t0 = std::chrono::steady_clock::now();
      std::string ignored;
      wait_output(term, "\x01never", seconds * 1000, &ignored);  // keeps the terminal drained
      double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      double share = (cpu_seconds(kt) - before) / wall * 100.0;
      state.counters["cpu_percent_of_one_core"] = share;
      if (share >= 1.0) state.SkipWithError("kt610 used 1 % or more of a core while idle");
    }
  }
  stop(kt);
  close(term);
  close(line_master);
  close(line_slave);
  stop(x);
}
BENCHMARK(BM_Kt610Idle)->Iterations(1)->Unit(benchmark::kSecond);
}  // namespace

BENCHMARK_MAIN();
