// Running a child and waiting for it: an ending signal that reaches this program meanwhile goes
// on to the child first, and ends this program only once the child has ended.
#include "platform/host/child.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string contents(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Child, AnEndingSignalGoesOnToTheChildAndThenEndsTheWaiter) {
  const std::string dir = std::string(::testing::TempDir()) + "/child" + std::to_string(getpid());
  ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    const std::string told = dir + "/told", started = dir + "/started";
    std::remove(told.c_str());
    std::remove(started.c_str());
    const auto begin = std::chrono::steady_clock::now();
    const pid_t waiter = fork();
    ASSERT_GE(waiter, 0);
    if (waiter == 0) {
      // The child notes the signal it gets, then ends with its own child, which would
      // otherwise run on for 20 s after the test and hold the suite's output open.
      const std::string body = "trap 'echo got > " + told + "; kill $!; exit 0' TERM HUP; touch " +
                               started + "; sleep 20 & wait";
      run_child_and_wait("/bin/sh", {"sh", "-c", body});
      _exit(7);  // not reached: the signal ends the waiter once the child has gone
    }
    while (access(started.c_str(), F_OK) != 0) usleep(10000);
    ASSERT_EQ(kill(waiter, sig), 0);
    int status = 0;
    ASSERT_EQ(waitpid(waiter, &status, 0), waiter);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_EQ(contents(told), "got\n");
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_LT(seconds, 10.0);
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
