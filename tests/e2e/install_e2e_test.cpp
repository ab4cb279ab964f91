// End to end: the build installed as `make install DESTDIR=...` installs it (cmake --install
// into a scratch root), then the installed programs run from a folder of their own, far from
// the build tree: the files in their places, the scripting commands with a library save that
// starts its library from the installed template, and the full screen in tmux with its start
// screen, a help page and the demo's virtual controller from beside the installed program.
// With WB_INSTALLED set to a prefix (/usr, or an unpacked package's usr) nothing is installed
// and the programs there are tried instead: make deb runs it so on its package.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/e2e/tmux_session.h"
#include "tests/e2e/workbench_e2e.h"

namespace {

namespace fs = std::filesystem;

const char* const PREFIX = "/usr/local";

class InstallE2e : public WorkbenchE2e {
 protected:
  InstallE2e() : WorkbenchE2e(installed("bin/workbench"), 1, "title line", "install") {}
  // installed() needs the prefix, which SetUpTestSuite sets before any test is made.

  static void SetUpTestSuite() {
    if (const char* given = getenv("WB_INSTALLED")) {
      prefix() = given;
      return;
    }
    std::string tmpl = "/tmp/wb-destdir-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    destdir() = tmpl;
    int status = 0;
    std::string out = run_command("DESTDIR=" + shell_quote(tmpl) + " cmake --install " +
                                      shell_quote(WB_BINARY_DIR) + " --prefix " + PREFIX,
                                  &status);
    ASSERT_EQ(status, 0) << out;
    prefix() = tmpl + PREFIX;
  }

  static void TearDownTestSuite() {
    std::error_code ec;
    if (!destdir().empty()) fs::remove_all(destdir(), ec);
  }

  static std::string& destdir() {
    static std::string d;
    return d;
  }
  static std::string& prefix() {
    static std::string p;
    return p;
  }
  static std::string installed(const std::string& rel) { return prefix() + "/" + rel; }

  // `command` run in the test's folder; its output, and its status in `status`.
  std::string in_folder(const std::string& command, int* status) {
    return run_command("cd " + shell_quote(folder.string()) + " && " + command, status);
  }
};

TEST_F(InstallE2e, EveryFileInItsPlace) {
  const char* const files[] = {"bin/workbench",
                               "bin/kt610",
                               "bin/ctlsim",
                               "share/workbench/MSG.DBF",
                               "share/workbench/PROG.DBF",
                               "share/workbench/HELP.DBF",
                               "share/workbench/HELP.NDX",
                               "share/workbench/COMMAND.DBF",
                               "share/man/man1/workbench.1",
                               "share/man/man1/kt610.1",
                               "share/man/man1/ctlsim.1",
                               "share/bash-completion/completions/workbench",
                               "share/applications/kt610.desktop"};
  for (const char* f : files) {
    // A package's manual pages are compressed.
    std::string path = installed(f);
    if (path.ends_with(".1") && !fs::exists(path)) path += ".gz";
    EXPECT_TRUE(fs::is_regular_file(path) && fs::file_size(path) > 0)
        << f << " is missing or empty";
  }
  for (const char* p : {"bin/workbench", "bin/kt610", "bin/ctlsim"})
    EXPECT_EQ(access(installed(p).c_str(), X_OK), 0) << p << " cannot be run";
  // The build's helpers stay in the build.
  for (const char* p : {"bin/fontgen", "bin/make_table"})
    EXPECT_FALSE(fs::exists(installed(p))) << p << " was installed";
}

TEST_F(InstallE2e, ScriptsFromAnotherFolderUseTheInstalledTemplate) {
  const std::string wb = shell_quote(installed("bin/workbench"));
  int status = -1;
  std::string out = in_folder(wb + " --help", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("library save NAME FILE"), std::string::npos) << out;

  std::ofstream(folder / "prog.txt") << "1A10 1V5 1D2000 1G\r\n";
  out = in_folder(wb + " library save BENCH prog.txt", &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_TRUE(fs::exists(folder / "PROG.DBF"));
  out = in_folder(wb + " library list", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out, "BENCH\n");
  out = in_folder(wb + " library show BENCH", &status);
  EXPECT_EQ(out, "1A10 1V5 1D2000 1G\r\n");
}

TEST_F(InstallE2e, FullScreenWithHelpAndTheDemoController) {
  TmuxSession tmux;
  ASSERT_TRUE(
      tmux.start("tmux-256color", shell_quote(installed("bin/workbench")) + " --demo", folder));
  // The start screen is a help page: HELP.DBF and HELP.NDX were found.
  ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
    return full_screen_window(s) && s.find("VELTRONA MOTION WORKBENCH") != std::string::npos;
  })) << tmux.capture();
  tmux.send("Enter");
  // The title line comes from the installed MSG.DBF.
  ASSERT_TRUE(tmux.wait_for_text(trimmed(messages[1]))) << tmux.capture();
  tmux.send("F1");
  ASSERT_TRUE(tmux.wait_for_text("PRODUCT: WHICH CONTROLLER YOU WORK WITH")) << tmux.capture();
  tmux.send("Escape");
  ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
    return s.find(" HELP SCREEN ") == std::string::npos;
  })) << tmux.capture();
  // The port check runs against the virtual controller started from beside the program.
  tmux.send("S");
  ASSERT_TRUE(tmux.wait_for_text("SET-UP")) << tmux.capture();
  tmux.send("Up");  // to CHECK OUT
  tmux.send("Enter");
  ASSERT_TRUE(tmux.wait_for_text("RS232c Port Checks Out Fine")) << tmux.capture();
  ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
    return s.find("RS232c Port Checks Out Fine") == std::string::npos;
  })) << tmux.capture();
  tmux.send("Escape");
  ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
    return s.find("SET-UP") == std::string::npos;
  })) << tmux.capture();
  tmux.send("Q");
  ASSERT_TRUE(pass_end_screen(tmux)) << tmux.capture();
  ASSERT_TRUE(tmux.wait_until_dead()) << tmux.capture();
  EXPECT_EQ(tmux.exit_status(), "0");
  EXPECT_TRUE(fs::exists(folder / "SETUP.DBF"));
}

}  // namespace
