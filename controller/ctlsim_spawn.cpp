// Spawning and stopping the virtual controller program.
#include "controller/ctlsim_spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/host/paths.h"
#include "platform/host/unique_fd.h"

namespace {
// Forks a child whose standard output and error share one pipe, takes its first line as the device
// path or the reason it failed, and ends such a child on request. When no usable path arrives,
// ctlsim_spawn calls ctlsim_stop itself, so a failed start also ends the child. Both count their
// limits on the monotonic clock, so setting the wall clock cannot stretch or shorten a wait.
int64_t now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void set_error(std::string* error, const std::string& text) {
  if (error) *error = text;
}
}  // namespace

int ctlsim_spawn(const CtlsimOptions& options, std::string* device_path, pid_t* pid,
                 std::string* error) {
  std::string program = options.program.empty() ? executable_dir() + "/ctlsim" : options.program;
  if (::access(program.c_str(), X_OK) != 0) {
    set_error(error, "cannot start the virtual controller: " + program + " is missing");
    return -1;
  }
  CtlsimOptions child_options = options;
  child_options.quiet = true;
  std::vector<std::string> args = ctlsim_option_args(child_options);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  // argv points into program and args, so both must stay alive and unchanged until execv.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    set_error(error, std::string("cannot start the virtual controller: ") + std::strerror(errno));
    return -1;
  }
  UniqueFd from_child(out[0]), to_parent(out[1]);
  pid_t parent = ::getpid();
  pid_t child = ::fork();
  if (child < 0) {
    set_error(error, std::string("cannot start the virtual controller: ") + std::strerror(errno));
    return -1;
  }
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the caller died before prctl took effect, no death signal would come; a changed parent id
    // reveals that.
    if (::getppid() != parent) ::_exit(1);
    ::setpgid(0, 0);  // keyboard signals of the caller's terminal are not for it
    int null_fd = ::open("/dev/null", O_RDWR);
    ::dup2(null_fd, 0);
    ::dup2(to_parent.get(), 1);
    ::dup2(to_parent.get(), 2);
    ::close_range(3, ~0U, 0);  // nothing of the caller's (its port least of all) stays open
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  to_parent.reset();  // the child's copy is the only writer left

  std::string line;
  int64_t give_up = now_ms() + 5000;
  bool done = false;
  while (!done) {
    // Recomputed on each pass, so output in small pieces or an interrupted poll cannot extend the
    // five seconds.
    int64_t left = give_up - now_ms();
    if (left <= 0) break;
    pollfd pfd{from_child.get(), POLLIN, 0};
    int r = ::poll(&pfd, 1, int(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    char buf[256];
    ssize_t n = ::read(from_child.get(), buf, sizeof buf);
    // Zero is end of file: the child ended without a newline, for example with 127 after a failed
    // execv.
    if (n <= 0) break;
    for (ssize_t i = 0; i < n && !done; i++) {
      if (buf[i] == '\n')
        done = true;
      else
        line.push_back(buf[i]);
    }
  }
  from_child.reset();
  // A first line without a leading '/' is taken as the child's own error message.
  if (!done || line.empty() || line[0] != '/') {
    ctlsim_stop(child);
    set_error(error, line.empty() ? "the virtual controller did not start" : line);
    return -1;
  }
  *device_path = line;
  *pid = child;
  return 0;
}

int ctlsim_stop(pid_t pid) {
  // kill treats 0 and negative ids as groups of processes, so they must not reach it.
  if (pid <= 0) return -1;
  ::kill(pid, SIGTERM);
  int64_t give_up = now_ms() + 2000;
  int status = 0;
  for (;;) {
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (r < 0) return -1;
    if (now_ms() >= give_up) {
      ::kill(pid, SIGKILL);
      if (::waitpid(pid, &status, 0) == pid) return 128 + WTERMSIG(status);
      return -1;
    }
    timespec nap{0, 10000000};
    ::nanosleep(&nap, nullptr);
  }
}
