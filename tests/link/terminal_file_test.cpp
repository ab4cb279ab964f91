// The terminal's write-through files: an ending signal that comes while bytes wait for their
// flush still leaves them in the file, the action the program had for the signal runs after
// (the terminal's own restore), and a signal the program ignores stays ignored.
#include "link/terminal_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "tests/support/file_probe.h"

namespace {

std::string temp_path(const char* name) {
  return std::string(::testing::TempDir()) + "/" + name + std::to_string(::getpid());
}

int marker_fd = -1;
void former_handler(int sig) {
  const char mark = 'F';
  ssize_t ignored = ::write(marker_fd, &mark, 1);
  (void)ignored;
  signal(sig, SIG_DFL);
  raise(sig);
}

TEST(TerminalFile, AnEndingSignalWritesWhatWaitsAndClosesTheFilesWhole) {
  struct Case {
    int sig;
    bool former;  // a handler of the program's own stands before ours
  };
  for (const Case c : {Case{SIGTERM, false}, Case{SIGHUP, true}, Case{SIGQUIT, false}}) {
    SCOPED_TRACE(strsignal(c.sig));
    const std::string one = temp_path("one"), two = temp_path("two");
    int marks[2];
    ASSERT_EQ(::pipe(marks), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(marks[0]);
      marker_fd = marks[1];
      if (c.former) signal(c.sig, former_handler);
      static TerminalFile capture, log;  // never closed: the signal ends the program
      std::string error;
      if (!capture.open(one.c_str(), &error) || !log.open(two.c_str(), &error)) _exit(90);
      capture.put("flushed ");
      capture.flush();
      capture.put("and waiting");
      log.put(std::string(20000, 'x').c_str());  // more than a slot holds: part flushed
      raise(c.sig);
      _exit(91);
    }
    ::close(marks[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << "status " << status;
    char mark = 0;
    const ssize_t got = ::read(marks[0], &mark, 1);
    ::close(marks[0]);
    EXPECT_EQ(got, c.former ? 1 : 0) << "the former handler ran only when there was one";
    EXPECT_EQ(file_contents(one), "flushed and waiting");
    EXPECT_EQ(file_contents(two).size(), 20000u);
    std::remove(one.c_str());
    std::remove(two.c_str());
  }
}

TEST(TerminalFile, AnIgnoredHangUpStaysIgnoredAndAClosedFileGivesTheSignalsBack) {
  const std::string path = temp_path("nohup");
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGHUP, SIG_IGN);  // as under nohup
    TerminalFile f;
    std::string error;
    if (!f.open(path.c_str(), &error)) _exit(90);
    f.put("kept");
    raise(SIGHUP);  // ignored: the program goes on
    f.put(" on");
    f.close();
    struct sigaction now {};
    sigaction(SIGTERM, nullptr, &now);
    _exit(now.sa_handler == SIG_DFL ? 0 : 92);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(file_contents(path), "kept on");
  std::remove(path.c_str());
}

TEST(TerminalFile, AFileThatCannotBeMadeSaysWhy) {
  TerminalFile f;
  std::string error;
  EXPECT_FALSE(f.open("/no/such/folder/cap.txt", &error));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_FALSE(f.is_open());
}

}  // namespace
