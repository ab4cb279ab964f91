// Quit: the settings reach SETUP.DBF (written whole), the program library is packed, every
// window is closed and the program ends with 0.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "editor/edit_buffer.h"
#include "editor/editor_screen.h"
#include "help/help_viewer.h"
#include "library/text_file.h"
#include "link/download.h"
#include "link/upload.h"
#include "platform/dbase/db.h"
#include "platform/host/clock.h"
#include "platform/serial/serial.h"
#include "platform/serial/tick_timer.h"
#include "platform/textui/colour_sets.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"
#include "platform/textui/window_styles.h"
#include "services/message_entries.h"
#include "services/messages.h"
#include "services/settings.h"
#include "shell/startup.h"
#include "tests/support/fake_line.h"
#include "tests/support/file_probe.h"
#include "tests/support/screen_probe.h"
#include "tests/support/wait_script.h"

namespace {

// Stays -1 until the installed exit function runs, so -1 after a call of Quit means the program
// did not end.
int exit_code = -1;

// The code under test uses bare names such as SETUP.DBF, so the tests work with a new temporary
// folder as the current directory.
class QuitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_toolkit();
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/quit-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    db_init();
    xc_entr(16);
    exit_code = -1;
    // This exit function returns, so quit_program comes back to the test, which can then look at
    // what was left behind. It captures nothing, hence the code goes to a variable outside the
    // fixture.
    set_exit_function([](int code) { exit_code = code; });
    settings = Settings{};
  }
  void TearDown() override {
    // Leave the folder before deleting it: with a deleted current directory, current_path() in the
    // next SetUp would fail.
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
  // Record number 0 appends in the two calls above, so KEEP is record 1 and GONE is record 2.
  // Deleting in a dBase file marks the record; packing is what takes it out, and the count of 1
  // below shows that it happened.
  ASSERT_EQ(db_delete(2), 0);
  db_close();
  settings.product_flags[PRODUCT_TANDEM] = 1;
  settings.com_port = 1;
  // Two windows are opened so that the -1 from current_window() below shows that Quit closed them.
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
  struct sigaction old_int {
  }, old_quit{};
  sigaction(SIGINT, nullptr, &old_int);
  sigaction(SIGQUIT, nullptr, &old_quit);
  // Static, because the exit function is a lambda without captures and could not reach a local. It
  // is set again below since a static is initialised once per process, which matters when the test
  // is repeated.
  static bool ignored_at_exit;
  ignored_at_exit = false;
  // Replaces the function from SetUp, so it has to store the code itself. The signal handling is
  // read here, at the moment the process would end.
  set_exit_function([](int code) {
    exit_code = code;
    struct sigaction now_int {
    }, now_quit{};
    sigaction(SIGINT, nullptr, &now_int);
    sigaction(SIGQUIT, nullptr, &now_quit);
    ignored_at_exit = now_int.sa_handler == SIG_IGN && now_quit.sa_handler == SIG_IGN;
  });
  quit_program();
  // Quit returned instead of ending the process, so the ignored signals would otherwise stay
  // ignored for the rest of the test run.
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
    // Takes away what the previous round planted; mkfifo would fail on a name that the folder
    // still holds.
    std::filesystem::remove_all("SETUP.DBF");
    c.plant();
    read_settings_file("SETUP.DBF");  // as start-up does
    reset_toolkit();
    exit_code = -1;
    bool shown = false;
    // Enter is typed once both the message and its reason are on the screen. The assignment takes
    // the result of the whole && expression, so shown is true when the two were seen together.
    type_when(
        [&] { return shown = screen_shows("Cannot save settings: ") && screen_shows(c.reason); },
        KEY_ENTER);
    quit_program();
    EXPECT_TRUE(shown);
    EXPECT_EQ(wait_script_left(), 0u);
    EXPECT_EQ(exit_code, 1);
    EXPECT_EQ(current_window(), -1);  // the rest of Quit ran
    EXPECT_TRUE(std::filesystem::exists("SETUP.DBF"));
    // The script's condition refers to locals of this round, so it must not outlive them.
    clear_wait_script();
  }
  settings_forget_unreadable_file();
}

// The end screen says when Quit would lose the text: it changed since it was last saved,
// exported or downloaded, or since it came from a file or the controller. Enter still leaves
// and Esc goes back.
TEST_F(QuitTest, TheEndScreenSaysThatAChangedTextIsNotSaved) {
  const std::string data = std::string(WB_BINARY_DIR) + "/share/workbench/";
  ASSERT_EQ(help_open((data + "HELP.DBF").c_str(), (data + "HELP.NDX").c_str()), 0);
  settings.baud_rate = 6;
  compute_derived_values();
  std::snprintf(message_lines[MSG_UPLOAD_COMMAND], sizeof message_lines[MSG_UPLOAD_COMMAND],
                "1LIST");
  std::snprintf(message_lines[MSG_ASK_DOWNLOAD], sizeof message_lines[MSG_ASK_DOWNLOAD],
                "Send it?");
  // Static for the capture-free starve handler below, which fills it.
  static std::string top_row;
  std::ofstream("P.TXT") << "1A10 1G\r\n";
  // In each round a text is typed first, then the step runs; noted says whether the end screen
  // must warn. For "typed after the export" the export settles the typed text, the added x changes
  // it again, and the warning is due.
  const struct {
    const char* what;
    std::function<void()> then;  // after the text was typed
    bool noted;
  } cases[] = {
      {"typed", [] {}, true},
      {"exported", [] { write_text_file("OUT.TXT", "", nullptr); }, false},
      {"typed after the export",
       [] {
         write_text_file("OUT.TXT", "", nullptr);
         edit_buffer_append(editor_buffer(), 'x');
       },
       true},
      {"imported", [] { read_text_file("P.TXT", "", nullptr, TEXT_REPLACE); }, false},
      {"a file inserted", [] { read_text_file("P.TXT", "", nullptr, TEXT_INSERT); }, true},
      {"emptied", [] { edit_buffer_clear(editor_buffer()); }, false},
      {"downloaded",
       [] {
         // The answer is queued before the call, because download() asks its question while it
         // runs.
         keyboard_type('y');
         download(editor_buffer(), editor_work_area(), editor_work_size());
       },
       false},
      {"uploaded",
       [] {
         keyboard_type(KEY_ENTER);
         upload(editor_buffer());
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reset_toolkit();
    set_key_filter(key_trap_dispatch);  // the forms' keys
    clock_use_real();                   // the line runs in real time
    xct_link();
    editor_screen_reset();
    ASSERT_TRUE(editor_buffer_make());
    FakeLine line;
    ASSERT_TRUE(line.open());
    line.replies = "1A5 1G\r";
    for (char ch : std::string("1A10 1V5 1G")) edit_buffer_append(editor_buffer(), uint8_t(ch));
    c.then();
    // Emptied so that a row from the round before cannot pass for this one.
    top_row.clear();
    // Runs when Quit waits for a key and none is queued, which is when the end screen is up. It is
    // installed after the step, so the row it keeps comes from Quit.
    keyboard_set_starve_handler([] {
      top_row = screen_row(0);
      keyboard_type(KEY_ESC);  // back to the menu: nothing is written
    });
    exit_code = -1;
    // After Esc, Quit returns 0 without calling the exit function, so exit_code is still -1.
    EXPECT_EQ(quit_program(), 0);
    EXPECT_EQ(exit_code, -1);
    // Compares found with expected, so a warning that appears when nothing would be lost fails as
    // well as a missing one.
    EXPECT_EQ(top_row.find("The text in the editor has changed and is not saved: Esc goes back") !=
                  std::string::npos,
              c.noted)
        << top_row;
    // Ends this round's session and begins a new one, as SetUp did, for the next round.
    xc_exit();
    xc_entr(16);
  }
  editor_screen_reset();
  help_close();
}

}  // namespace
