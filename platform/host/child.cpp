#include "platform/host/child.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

extern char** environ;

namespace {

// The child being waited for, and the ending signal that came meanwhile.
volatile pid_t waited_child = 0;
volatile sig_atomic_t ending_signal = 0;

// Ending workbench must not leave the child running alone, on a port whose driver is gone:
// the signal goes on to the child, and comes back to this program once the child has ended.
void pass_on(int sig) {
  ending_signal = sig;
  if (waited_child > 0) ::kill(waited_child, sig);
}

constexpr int PASSED_ON[] = {SIGTERM, SIGHUP};

}  // namespace

int run_child_and_wait(const std::string& path, const std::vector<std::string>& argv,
                       const std::vector<std::string>& extra_env, int stderr_fd, int* start_error) {
  if (start_error) *start_error = 0;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> env_strings;
  for (char** e = environ; e && *e; e++) {
    bool replaced = false;
    for (const std::string& x : extra_env) {
      size_t eq = x.find('=');
      if (eq != std::string::npos && std::strncmp(*e, x.c_str(), eq + 1) == 0) replaced = true;
    }
    if (!replaced) env_strings.push_back(*e);
  }
  for (const std::string& x : extra_env) env_strings.push_back(x);
  std::vector<char*> env;
  for (std::string& s : env_strings) env.push_back(s.data());
  env.push_back(nullptr);
  // The parent may ignore the keyboard's signals while it waits; the child must not inherit that.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stderr_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stderr_fd, STDERR_FILENO);
  pid_t pid;
  int err = posix_spawn(&pid, path.c_str(), &actions, &attr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (err != 0) {
    if (start_error) *start_error = err;
    return -1;
  }
  waited_child = pid;
  ending_signal = 0;
  struct sigaction pass {
  }, old[2];
  pass.sa_handler = pass_on;
  sigemptyset(&pass.sa_mask);
  for (size_t i = 0; i < 2; i++) sigaction(PASSED_ON[i], &pass, &old[i]);
  int status = 0, waited;
  while ((waited = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  waited_child = 0;
  for (size_t i = 0; i < 2; i++) sigaction(PASSED_ON[i], &old[i], nullptr);
  // Now that the child is gone, the signal does here what it would have done.
  if (ending_signal != 0) ::raise(ending_signal);
  if (waited < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}
