// Printing through a command's standard input or into a device or file.
#include "platform/host/printer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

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

int start_job() {
  Target t = target();
  if (t.is_path) {
    job_fd = ::open(t.text.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    return job_fd >= 0 ? 0 : -1;
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (devnull >= 0) {
    // The command's own chatter ("request id is ...") must not land on the full-screen display.
    posix_spawn_file_actions_adddup2(&actions, devnull, 1);
    posix_spawn_file_actions_adddup2(&actions, devnull, 2);
  }
  const char* argv[] = {"/bin/sh", "-c", t.text.c_str(), nullptr};
  int rc = posix_spawn(&job_pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ);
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
    while (::waitpid(job_pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) result = -1;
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
  while (n > 0) {
    ssize_t w = ::write(job_fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      result = -1;
      break;
    }
    p += w;
    n -= size_t(w);
  }
  sigaction(SIGPIPE, &old, nullptr);
  if (result != 0) {
    end_job();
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

std::string printer_description() {
  Target t = target();
  std::string text = t.is_path ? "the file " : "the command ";
  text += t.text;
  return text;
}
