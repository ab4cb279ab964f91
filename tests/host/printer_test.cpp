// The printer: a command fed on its standard input, or a device or file path.
#include "platform/host/printer.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/host/child.h"
#include "platform/host/disk.h"
#include "tests/support/file_probe.h"

namespace {

std::string temp(const char* name) {
  return std::string(::testing::TempDir()) + "/" + std::to_string(::getpid()) + "_" + name;
}

struct PrinterEnv {
  explicit PrinterEnv(const std::string& value) { ::setenv("WORKBENCH_PRINTER", value.c_str(), 1); }
  ~PrinterEnv() { ::unsetenv("WORKBENCH_PRINTER"); }
};

TEST(Printer, AFilePathCollectsEveryJob) {
  std::string path = temp("printout.txt");
  std::remove(path.c_str());
  PrinterEnv env(path);
  EXPECT_EQ(printer_status(), PRINTER_READY);
  ASSERT_EQ(printer_write("ab\n", 3), 0);
  ASSERT_EQ(printer_flush(), 0);
  ASSERT_EQ(printer_write("cd\n", 3), 0);
  ASSERT_EQ(printer_flush(), 0);
  EXPECT_EQ(file_contents(path), "ab\ncd\n");
  std::remove(path.c_str());
}

TEST(Printer, ACommandGetsTheBytesOnItsInput) {
  std::string out = temp("cmd_out.txt");
  PrinterEnv env("cat > '" + out + "'");
  EXPECT_EQ(printer_status(), PRINTER_READY);
  std::string bytes("line\0with nul\r\n", 15);
  ASSERT_EQ(printer_write(bytes.data(), bytes.size()), 0);
  ASSERT_EQ(printer_flush(), 0);  // the job ends and the command has finished
  EXPECT_EQ(file_contents(out), bytes);
  std::remove(out.c_str());
}

TEST(Printer, NotReadyWhenNothingCanTakeTheBytes) {
  {
    PrinterEnv env("no-such-printer-command-xyz -P office");
    EXPECT_NE(printer_status(), PRINTER_READY);
    // The reason names the command looked for and where another is named.
    EXPECT_EQ(
        printer_problem(),
        "No print command no-such-printer-command-xyz here (WORKBENCH_PRINTER names another)");
  }
  {
    PrinterEnv env("/no/such/dir/lp0");
    EXPECT_NE(printer_status(), PRINTER_READY);
    EXPECT_EQ(printer_problem(), "/no/such/dir/lp0 cannot be written: No such file or directory");
    EXPECT_EQ(printer_write("x", 1), -1);
  }
  {
    PrinterEnv env("cat > /dev/null");
    EXPECT_EQ(printer_problem(), "");
  }
  {
    PrinterEnv env("exit 3");  // starts, but fails the job: reported at the flush
    printer_write("x", 1);
    EXPECT_EQ(printer_flush(), -1);
  }
}

// A command that never reads: the write waits (the pipe is full) asking the abort check, which
// abandons the job; its command is stopped and reaped, and the next job prints normally.
TEST(Printer, AStuckCommandIsAbandonedByTheAbortCheckAndReaped) {
  const std::string out = temp("after_stuck");
  int asked = 0;
  {
    PrinterEnv env("sleep 60");
    printer_set_abort([](void* ctx) { return ++*static_cast<int*>(ctx) >= 3; }, &asked);
    const std::string big(1 << 20, 'x');  // far more than a pipe holds
    EXPECT_EQ(printer_write(big.data(), big.size()), PRINTER_ABANDONED);
    printer_set_abort(nullptr, nullptr);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(printer_flush(), 0);  // the user's choice is no failure
    int status = 0;
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);  // no child left, not even a zombie
    EXPECT_EQ(errno, ECHILD);
  }
  PrinterEnv env("cat > '" + out + "'");
  const std::string bytes(300000, 'y');  // the full pipe is waited out, every byte arrives
  ASSERT_EQ(printer_write(bytes.data(), bytes.size()), 0);
  ASSERT_EQ(printer_flush(), 0);
  EXPECT_EQ(file_contents(out), bytes);
  std::remove(out.c_str());
}

TEST(Host, ChildExitStatusAndEnvironment) {
  EXPECT_EQ(
      run_child_and_wait("/bin/sh", {"sh", "-c", "test \"$WB_X\" = yes && exit 4"}, {"WB_X=yes"}),
      4);
  EXPECT_EQ(run_child_and_wait("/no/such/program", {"x"}), -1);
  EXPECT_GT(free_disk_space("."), 0);
  EXPECT_EQ(free_disk_space("/no/such/dir"), -1);
}

}  // namespace
