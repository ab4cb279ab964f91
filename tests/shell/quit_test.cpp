// Quit: the settings reach SETUP.DBF (written whole), the program library is packed, every
// window is closed and the program ends with 0.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/dbase/db.h"
#include "platform/serial/serial.h"
#include "platform/textui/colour_sets.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"
#include "platform/textui/window_styles.h"
#include "services/settings.h"
#include "shell/startup.h"
#include "tests/support/file_probe.h"
#include "tests/support/screen_probe.h"
#include "tests/support/wait_script.h"

namespace {

// Runs the real quit_program in a throwaway working folder, since the settings and library files
// are named without a path. A hook takes the place of the process exit and stores the code here,
// so control returns to the test, which can look at the files and windows left behind. The value
// -1 means that the end was not reached.
int exit_code = -1;

class QuitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_toolkit();
    char tmpl[] = "/tmp/quit-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    db_init();
    xc_entr(16);
    exit_code = -1;
    set_exit_function([](int code) { exit_code = code; });
    settings = Settings{};
  }
  void TearDown() override {
    // Leave the folder before deleting it, or later tests would run in a working folder that no
    // longer exists.
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
  }
  std::string dir;
  std::filesystem::path old;
};

TEST_F(QuitTest, WritesTheSettingsPacksTheLibraryAndEnds) {
  const DbFieldDef fields[] = {{"ITEM", 'C', 12, 0}, {"FILE", 'C', 12, 0}};
  ASSERT_GE(db_create("PROG.DBF", fields, 2), 0);
  ASSERT_EQ(db_replace(0, 0, "KEEP"), 0);
  ASSERT_EQ(db_replace(0, 0, "GONE"), 0);
  // Record numbers start at 1, so this is "GONE". Deleting only marks a dBase record; the count of
  // 1 after quitting shows that packing removed it.
  ASSERT_EQ(db_delete(2), 0);
  db_close();
  settings.product_flags[PRODUCT_TANDEM] = 1;
  settings.com_port = 1;
  // Two windows are open so that the check for no current window has something to prove.
  open_window(0, 0, 23, 79, nullptr, WS_PANE, 0, 0, COLOUR_SET_BACKGROUND, 177);
  open_window(24, 0, 24, 79, nullptr, WS_PANE, 0, 0, COLOUR_SET_STATUS, ' ');

  quit_program();
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(file_contents("SETUP.DBF"), "1 4 1 0 0 1 0 0 0 1 0 0 0");
  EXPECT_EQ(current_window(), -1);
  ASSERT_GE(db_open("PROG.DBF"), 0);
  EXPECT_EQ(db_count(), 1);  // the deleted program is gone for good
  db_close();
}

TEST_F(QuitTest, CtrlCAfterTheScreenIsGivenBackCannotCutTheEndShort) {
  // quit_program leaves both signals ignored, which is fine for a process about to end, but this
  // one lives on and must get its handlers back.
  struct sigaction old_int {}, old_quit {};
  sigaction(SIGINT, nullptr, &old_int);
  sigaction(SIGQUIT, nullptr, &old_quit);
  static bool ignored_at_exit;
  // A static is initialised once only, so a repeated run of the test needs this reset.
  ignored_at_exit = false;
  set_exit_function([](int code) {
    exit_code = code;
    struct sigaction now_int {}, now_quit {};
    sigaction(SIGINT, nullptr, &now_int);
    sigaction(SIGQUIT, nullptr, &now_quit);
    ignored_at_exit = now_int.sa_handler == SIG_IGN && now_quit.sa_handler == SIG_IGN;
  });
  quit_program();
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  EXPECT_EQ(exit_code, 0);
  EXPECT_TRUE(ignored_at_exit);
}

// Settings that cannot be saved are lost with a word and a failing exit status; the rest of
// Quit runs, and whatever stands under the name is left as it was.
TEST_F(QuitTest, SettingsThatCannotBeSavedAreReportedAndTheExitStatusFails) {
  struct Case {
    const char* what;
    std::function<void()> plant;
    const char* reason;
  } cases[] = {
      {"a folder of that name", [] { std::filesystem::create_directory("SETUP.DBF"); },
       "Is a directory"},
      {"a FIFO", [] { ::mkfifo("SETUP.DBF", 0644); }, "SETUP.DBF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The object from the previous round is still there by design, and the next one needs the name
    // free.
    std::filesystem::remove_all("SETUP.DBF");
    c.plant();
    read_settings_file("SETUP.DBF");  // as start-up does
    reset_toolkit();
    exit_code = -1;
    bool shown = false;
    // Must be set up before quit_program, which waits in the message box until Enter arrives. The
    // key is typed only once both texts are on the screen, and shown keeps that result for the
    // check afterwards.
    type_when(
        [&] { return shown = screen_shows("Cannot save settings: ") && screen_shows(c.reason); },
        KEY_ENTER);
    quit_program();
    EXPECT_TRUE(shown);
    EXPECT_EQ(wait_script_left(), 0u);
    EXPECT_EQ(exit_code, 1);
    EXPECT_EQ(current_window(), -1);  // the rest of Quit ran
    EXPECT_TRUE(std::filesystem::exists("SETUP.DBF"));
    clear_wait_script();
  }
  // The failed reads above set this global, and the fixture does not clear it for later tests.
  settings_read_error = 0;
}

}  // namespace
