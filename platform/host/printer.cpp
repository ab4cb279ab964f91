// Printing through a command's standard input or into a device or file.
#include "platform/host/printer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>
#include <time.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/host/clock.h"
#include "platform/host/wait.h"

extern char** environ;

namespace {

struct Target {
  bool is_path = false;
  std::string text;  // the path, or the command line
};

Target target() {
  const char* env = std::getenv("WORKBENCH_PRINTER");
  Target t;
  t.text = (env && *env) ? env : "lp";
  // One word with a slash that is not an executable file is a device or file path; anything
  // else (a program name, a command line with arguments) is a command.
  if (t.text.find('/') != std::string::npos && t.text.find_first_of(" \t") == std::string::npos) {
    struct stat st {};
    bool executable = ::stat(t.text.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                      ::access(t.text.c_str(), X_OK) == 0;
    t.is_path = !executable;
  }
  return t;
}

// The command's program: its first word, looked up on PATH when it has no slash.
bool command_startable(const std::string& command) {
  size_t start = command.find_first_not_of(" \t");
  if (start == std::string::npos) return false;
  size_t end = command.find_first_of(" \t", start);
  std::string program =
      command.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t pos = 0;
  while (pos <= dirs.size()) {
    size_t colon = dirs.find(':', pos);
    std::string dir =
        dirs.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
    // Built by appending: g++ 12 at -O3 warns falsely on chained operator+ of strings.
    std::string candidate = dir.empty() ? std::string(".") : dir;
    candidate += '/';
    candidate += program;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return true;
    if (colon == std::string::npos) break;
    pos = colon + 1;
  }
  return false;
}

bool path_writable(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

int job_fd = -1;
pid_t job_pid = -1;
bool job_failed = false;  // a write failed: the job's end reports it
PrinterAbort abort_fn = nullptr;
void* abort_ctx = nullptr;

// A printer that takes no byte for this long is given up, so a caller with no abort check
// cannot hang either.
constexpr int64_t STALL_US = 30'000'000;
// How long the end of a job waits for the command to exit before leaving it to be reaped later.
constexpr int64_t EXIT_WAIT_NS = 1'000'000'000;

// Commands still running after their job ended: reaped without blocking on every wait pass.
std::vector<pid_t> unreaped;
int reaper_id = -1;

void reap_unreaped(void*) {
  for (size_t i = 0; i < unreaped.size();) {
    int status = 0;
    pid_t r = ::waitpid(unreaped[i], &status, WNOHANG);
    if (r == 0) {
      ++i;
      continue;
    }
    unreaped.erase(unreaped.begin() + long(i));
  }
}

void leave_to_reaper(pid_t pid) {
  unreaped.push_back(pid);
  if (reaper_id < 0) {
    WaitSource source;
    source.service = reap_unreaped;
    reaper_id = wait_add(source);
  }
}

int64_t real_now_ns() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Waits a short, bounded real time for the command; true with its status when it exited.
bool exited_soon(pid_t pid, int* status) {
  const int64_t until = real_now_ns() + EXIT_WAIT_NS;
  for (;;) {
    pid_t r = ::waitpid(pid, status, WNOHANG);
    if (r == pid) return true;
    if (r < 0 && errno != EINTR) return true;  // already gone: nothing left to reap
    if (real_now_ns() >= until) return false;
    wait_serve(clock_now_us() + 10'000);  // the screen (the caller's message) is shown here
  }
}

// An abandoned job: the command (and what its shell started) is stopped and reaped.
void abandon_job() {
  if (job_fd >= 0) ::close(job_fd);
  job_fd = -1;
  if (job_pid > 0) {
    ::kill(-job_pid, SIGTERM);
    int status = 0;
    if (!exited_soon(job_pid, &status)) {
      ::kill(-job_pid, SIGKILL);
      while (::waitpid(job_pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  job_pid = -1;
}

// Waits through the program's one wait until fd takes bytes. 0 ready, PRINTER_ABANDONED when
// the caller's abort check says so, -1 when the printer took nothing for too long.
int wait_writable(int fd, int64_t stalled_since) {
  WaitSource source;
  source.fd = fd;
  source.events = POLLOUT;
  source.ready = [](void*, short) {};
  int id = wait_add(source);
  int result = -1;
  for (;;) {
    struct pollfd p {fd, POLLOUT, 0};
    if (::poll(&p, 1, 0) > 0) {
      result = 0;
      break;
    }
    if (abort_fn && abort_fn(abort_ctx)) {
      result = PRINTER_ABANDONED;
      break;
    }
    if (clock_now_us() - stalled_since >= STALL_US) break;
    wait_serve(clock_now_us() + 100'000);
  }
  if (id >= 0) wait_remove(id);
  return result;
}

int start_job() {
  Target t = target();
  if (t.is_path) {
    // Non-blocking: a device that stops taking bytes is waited for where keys are still read.
    job_fd = ::open(t.text.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    return job_fd >= 0 ? 0 : -1;
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  // Our end only: the command reads a normal, blocking pipe.
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (devnull >= 0) {
    // The command's own chatter ("request id is ...") must not land on the full-screen display.
    posix_spawn_file_actions_adddup2(&actions, devnull, 1);
    posix_spawn_file_actions_adddup2(&actions, devnull, 2);
  }
  // Its own process group, so an abandoned job stops whatever the shell started too.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  const char* argv[] = {"/bin/sh", "-c", t.text.c_str(), nullptr};
  int rc = posix_spawn(&job_pid, "/bin/sh", &actions, &attr, const_cast<char**>(argv), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  if (devnull >= 0) ::close(devnull);
  if (rc != 0) {
    ::close(fds[1]);
    job_pid = -1;
    return -1;
  }
  job_fd = fds[1];
  return 0;
}

int end_job() {
  int result = 0;
  if (job_fd >= 0) ::close(job_fd);
  job_fd = -1;
  if (job_pid > 0) {
    int status = 0;
    // A command still busy after it has every byte keeps its job; it is reaped later.
    if (!exited_soon(job_pid, &status))
      leave_to_reaper(job_pid);
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      result = -1;
  }
  job_pid = -1;
  return result;
}

}  // namespace

int printer_status() {
  Target t = target();
  bool ready = t.is_path ? path_writable(t.text) : command_startable(t.text);
  return ready ? PRINTER_READY : PRINTER_NOT_READY;
}

int printer_write(const void* bytes, size_t n) {
  if (job_fd < 0 && start_job() != 0) return -1;
  // A command that ended early must not kill the program with SIGPIPE.
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);
  const char* p = static_cast<const char*>(bytes);
  int result = 0;
  int64_t last_progress = clock_now_us();
  while (n > 0) {
    ssize_t w = ::write(job_fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      result = wait_writable(job_fd, last_progress);
      if (result != 0) break;
      continue;
    }
    if (w <= 0) {
      result = -1;
      break;
    }
    p += w;
    n -= size_t(w);
    last_progress = clock_now_us();
  }
  sigaction(SIGPIPE, &old, nullptr);
  if (result == PRINTER_ABANDONED) {
    abandon_job();  // the user's choice: no failure to report at the flush
  } else if (result != 0) {
    abandon_job();
    job_failed = true;
  }
  return result;
}

int printer_flush() {
  int result = end_job();
  if (job_failed) result = -1;
  job_failed = false;
  return result;
}

void printer_set_abort(PrinterAbort fn, void* ctx) {
  abort_fn = fn;
  abort_ctx = ctx;
}

std::string printer_description() {
  Target t = target();
  std::string text = t.is_path ? "the file " : "the command ";
  text += t.text;
  return text;
}
