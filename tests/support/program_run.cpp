// posix_spawn with the three standard descriptors redirected, and a waitpid loop.
#include "tests/support/program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

// Steady clock, so a change of the system's time can't stretch or cut the run's measured length.
int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A file that can't be opened gives an empty string, not an error.
std::string whole(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

ProgramRun run_program(const std::vector<std::string>& args, const std::string& dir,
                       const std::string& input,
                       const std::function<void(int64_t, pid_t)>& between) {
  ProgramRun r;
  if (args.empty()) return r;
  const std::string out = dir + "/.out", err = dir + "/.err";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in the order added: the three opens come before this change of folder, so
  // relative paths resolve from the caller's folder, as they do when read back below.
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  std::vector<char*> argv;
  // The pointers borrow the strings of args, which outlive the spawn call.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int64_t t0 = now_ms();
  const int spawned = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (spawned != 0) return r;
  int st = 0;
  // WNOHANG gives 0 while the child still runs; once it has ended, the same call reaps it and
  // fills st.
  while (waitpid(pid, &st, WNOHANG) == 0) {
    const int64_t ms = now_ms() - t0;
    // Checked only between calls of the callback, so one that blocks delays the kill.
    if (ms > 120000) {
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      break;
    }
    if (between)
      between(ms, pid);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  r.took_ms = now_ms() - t0;
  // An exit with 3 gives 3; death by SIGKILL gives -1.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.out = whole(out);
  r.err = whole(err);
  return r;
}
