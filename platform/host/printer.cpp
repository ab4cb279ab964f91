// Printing through a command's standard input or into a device or file.
#include "platform/host/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/host/clock.h"
#include "platform/host/unique_fd.h"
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
  return bool(
      UniqueFd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644)));
}

// The job being printed: the pipe to its command (or the device or file), and the command.
struct PrinterJob {
  UniqueFd fd;
  pid_t pid = -1;
  bool failed = false;  // a write failed: the job's end reports it
};
PrinterJob job;
PrinterAbort abort_fn = nullptr;
void* abort_ctx = nullptr;

// A printer that takes no byte for this long is given up, so a caller with no abort check
// cannot hang either.
constexpr int64_t STALL_US = 30'000'000;
// How long the end of a job waits for the command to exit before leaving it to be reaped later.
constexpr int64_t EXIT_WAIT_NS = 1'000'000'000;

// Commands still running after their job ended: reaped without blocking on every wait pass.
std::vector<pid_t> unreaped;
WaitId reaper_id = WaitId::NONE;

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
  if (reaper_id == WaitId::NONE) {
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
  job.fd.reset();
  if (job.pid > 0) {
    ::kill(-job.pid, SIGTERM);
    int status = 0;
    if (!exited_soon(job.pid, &status)) {
      ::kill(-job.pid, SIGKILL);
      while (::waitpid(job.pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  job.pid = -1;
}

// Waits through the program's one wait until fd takes bytes. 0 ready, PRINTER_ABANDONED when
// the caller's abort check says so, -1 when the printer took nothing for too long.
int wait_writable(int fd, int64_t stalled_since) {
  WaitSource source;
  source.fd = fd;
  source.events = POLLOUT;
  source.ready = [](void*, short) {};
  const WaitId id = wait_add(source);
  int result = -1;
  for (;;) {
    struct pollfd p {
      fd, POLLOUT, 0
    };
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
  wait_remove(id);
  return result;
}

int start_job() {
  Target t = target();
  if (t.is_path) {
    // Non-blocking: a device that stops taking bytes is waited for where keys are still read.
    job.fd.reset(
        ::open(t.text.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644));
    return job.fd ? 0 : -1;
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  UniqueFd command_end(fds[0]), our_end(fds[1]);
  // Our end only: the command reads a normal, blocking pipe.
  ::fcntl(our_end.get(), F_SETFL, O_NONBLOCK);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, command_end.get(), 0);
  const UniqueFd devnull(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  if (devnull) {
    // The command's own chatter ("request id is ...") must not land on the full-screen display.
    posix_spawn_file_actions_adddup2(&actions, devnull.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, devnull.get(), 2);
  }
  // Its own process group, so an abandoned job stops whatever the shell started too.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  const char* argv[] = {"/bin/sh", "-c", t.text.c_str(), nullptr};
  int rc = posix_spawn(&job.pid, "/bin/sh", &actions, &attr, const_cast<char**>(argv), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    job.pid = -1;
    return -1;
  }
  job.fd = std::move(our_end);
  return 0;
}

int end_job() {
  int result = 0;
  job.fd.reset();
  if (job.pid > 0) {
    int status = 0;
    // A command still busy after it has every byte keeps its job; it is reaped later.
    if (!exited_soon(job.pid, &status))
      leave_to_reaper(job.pid);
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      result = -1;
  }
  job.pid = -1;
  return result;
}

}  // namespace

int printer_status() { return printer_problem().empty() ? PRINTER_READY : PRINTER_NOT_READY; }

std::string printer_problem() {
  const Target t = target();
  if (t.is_path) {
    if (path_writable(t.text)) return "";
    return t.text + " cannot be written: " + std::strerror(errno);
  }
  if (command_startable(t.text)) return "";
  // The first word is the program the shell would look for.
  const size_t start = t.text.find_first_not_of(" \t");
  const std::string program =
      start == std::string::npos ? ""
                                 : t.text.substr(start, t.text.find_first_of(" \t", start) - start);
  return "No print command " + program + " here (WORKBENCH_PRINTER names another)";
}

int printer_write(const void* bytes, size_t n) {
  if (!job.fd && start_job() != 0) return -1;
  // A command that ended early must not kill the program with SIGPIPE.
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);
  const char* p = static_cast<const char*>(bytes);
  int result = 0;
  int64_t last_progress = clock_now_us();
  while (n > 0) {
    ssize_t w = ::write(job.fd.get(), p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      result = wait_writable(job.fd.get(), last_progress);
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
    job.failed = true;
  }
  return result;
}

int printer_flush() {
  int result = end_job();
  if (job.failed) result = -1;
  job.failed = false;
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
