// Print, Export and Import: the printed bytes whole, "Printer Not Ready" without a printer,
// export then import giving back the text with soft line ends made hard, blank paths, replacing
// an export with No and Yes, paths that name no file, the room measured where the file goes,
// "~/", and a path that a shell would have run.
#include "library/print_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "editor/typing.h"
#include "library/text_file.h"
#include "platform/host/disk.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "services/program_name.h"
#include "tests/library/library_fixture.h"
#include "tests/support/screen_probe.h"
#include "tests/support/wait_script.h"

namespace {

class PrintExport : public LibraryTest {
 protected:
  void TearDown() override {
    unsetenv("WORKBENCH_PRINTER");
    if (!old_home_.empty()) setenv("HOME", old_home_.c_str(), 1);
    LibraryTest::TearDown();
  }
  // Typed as a user types it, soft line ends made by the editor's wrapping.
  void type_text(const std::string& t) {
    set_text("");
    for (char c : t) {
      eb->key = uint8_t(c);
      ASSERT_EQ(edit_buffer_type_char(eb), 0);
    }
  }
  int run_export(const std::string& path, std::vector<Step> after = {}) {
    std::vector<Step> steps = keys_of(path);
    steps.push_back(key(KEY_ENTER));
    steps.insert(steps.end(), after.begin(), after.end());
    script(steps);
    int r = export_program();
    EXPECT_EQ(steps_left(), 0u);
    return r;
  }
  int run_import(const std::string& path) {
    std::vector<Step> steps = keys_of(path);
    steps.push_back(key(KEY_ENTER));
    script(steps);
    int r = import_program();
    EXPECT_EQ(steps_left(), 0u);
    return r;
  }
  std::string old_home_;
};

TEST_F(PrintExport, ThePrintedBytesAreTheListingWhole) {
  setenv("WORKBENCH_PRINTER", (dir + "/printed").c_str(), 1);
  std::snprintf(current_program_name, sizeof current_program_name, "%-30s", "DEMO");
  const std::string first(78, 'A');
  const std::string word = "1D" + std::string(100, '9');  // broken for the screen only
  type_text(first + " 1G\r" + word + "\r");
  ASSERT_NE(text().find(char(SOFT_LINE_END)), std::string::npos);
  ASSERT_NE(text().find(char(SCREEN_LINE_END)), std::string::npos);
  script({});
  EXPECT_EQ(print_program(), 128);
  const std::string want = std::string("Program Name: DEMO") + std::string(26, ' ') +
                           "\n\n\rProgram Text: \n\n\r" + first + "\n1G\n" + word + "\n\x1A\r\f\r";
  EXPECT_EQ(bytes_of("printed"), want);
  EXPECT_EQ(messages, 0);
}

TEST_F(PrintExport, NoPrinterSaysPrinterNotReadyAndPrintsNothing) {
  setenv("WORKBENCH_PRINTER", (dir + "/no such folder/printer").c_str(), 1);
  set_text("1G\r");
  script({});
  EXPECT_EQ(print_program(), 128);
  EXPECT_EQ(messages, 1);
  EXPECT_NE(message_screen.find(PRINTER_NOT_READY_TEXT), std::string::npos);
  EXPECT_NE(message_screen.find("entry 37"), std::string::npos);
}

// A printer that takes no more bytes (a FIFO nobody reads, shrunk to one page): Esc, typed
// while the print waits, abandons it with no message, and the program goes on.
TEST_F(PrintExport, EscAbandonsAPrintThePrinterDoesNotTake) {
  const std::string fifo = dir + "/stuck";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_GT(::fcntl(reader, F_SETPIPE_SZ, 4096), 0);
  setenv("WORKBENCH_PRINTER", fifo.c_str(), 1);
  set_text(std::string(20000, 'A') + "\r");
  script({});
  keyboard_type(KEY_ESC);
  EXPECT_EQ(print_program(), 128);
  EXPECT_EQ(messages, 0);
  EXPECT_EQ(key_waiting(), 0);  // the Esc stopped the print and went no further
  char buf[65536];
  const ssize_t got = ::read(reader, buf, sizeof buf);
  EXPECT_GT(got, 0);
  EXPECT_LT(got, 20000);  // only what the printer took before it stopped
  ::close(reader);
}

TEST_F(PrintExport, ExportThenImportGivesBackTheTextWithSoftLineEndsMadeHard) {
  const std::string first(78, 'A');
  type_text(first + " 1G\r2D\r");
  std::snprintf(current_program_name, sizeof current_program_name, "%-30s", "NAME");
  script({look([] {
            EXPECT_NE(screen_row(6).find(" EXPORT PROGRAM "), std::string::npos);
            EXPECT_STREQ(help_topic(), "EXPORT");
            EXPECT_EQ(screen_row(24), "entry 30");
            EXPECT_EQ(screen_text(8, 8, 15), "Path/File Name:");
            EXPECT_EQ(screen_text(10, 8, 23), "File size:     85 bytes");
          }),
          key(KEY_ESC)});
  EXPECT_EQ(export_program(), 0);
  EXPECT_EQ(run_export("OUT.TXT"), 0);
  EXPECT_EQ(bytes_of("OUT.TXT"), first + "\r\n1G\r\n2D\r\n");
  set_text("other");
  EXPECT_EQ(run_import("OUT.TXT"), 16);
  EXPECT_EQ(text(), first + "\n1G\n2D\n");
  EXPECT_EQ(std::string(current_program_name), "NAME" + std::string(26, ' '));
  EXPECT_EQ(messages, 0);
}

TEST_F(PrintExport, PathsThatNameNoFileFailAndChangeNothing) {
  ASSERT_EQ(mkdir("FOLDER", 0755), 0);
  set_text("1G\r");
  // Refused before anything is asked or written, with the reason under the message.
  struct Case {
    const char *path, *reason;
  } cases[] = {{"", ""},
               {"FOLDER", "FOLDER is a folder."},
               {"/dev/null", "/dev/null is a device, not a file."},
               {"MISSING/OUT.TXT", "There is no folder MISSING."}};
  for (const Case& c : cases) {
    messages = 0;
    EXPECT_EQ(run_export(c.path), 0) << c.path;
    EXPECT_EQ(messages, 1) << c.path;
    EXPECT_NE(message_screen.find("Cannot Export File"), std::string::npos) << c.path;
    EXPECT_NE(message_screen.find(c.reason), std::string::npos) << c.path;
  }
  cases[3] = {"MISSING.TXT", ""};
  for (const Case& c : cases) {
    messages = 0;
    EXPECT_EQ(run_import(c.path), 0) << c.path;
    EXPECT_EQ(messages, 1) << c.path;
    EXPECT_NE(message_screen.find("Cannot Import File"), std::string::npos) << c.path;
    EXPECT_NE(message_screen.find(c.reason), std::string::npos) << c.path;
    EXPECT_EQ(text(), "1G\n") << c.path;
  }
  EXPECT_EQ(access("MISSING", F_OK), -1);
}

// A path the system cannot take as it stands, and a link to nothing, are refused at once with
// the reason (no replace question: the script would run out and end the test), and no file is
// made under any other name.
TEST_F(PrintExport, PathsTooLongAndLinksToNothingAreRefusedWithTheReason) {
  ASSERT_EQ(symlink("GONE/OUT.TXT", "DANGLING.TXT"), 0);
  ASSERT_EQ(symlink("MADE.TXT", "TO_NEW.TXT"), 0);
  const std::string long_name(300, 'x');
  // Longer than the system takes: the field, which holds one byte more than that, is typed full.
  std::string long_path;
  while (long_path.size() < size_t(PATH_MAX) + 40) long_path += "a/";
  set_text("1G\r");
  struct Case {
    std::string path, reason;
  } cases[] = {
      {long_name, "\"" + long_name.substr(0, 24) + "...\" has 300 bytes: the file system"},
      {"SUB/" + long_name, "\"" + long_name.substr(0, 24) + "...\" has 300 bytes"},
      {long_path, "The path is too long: the system takes at most"},
      {"DANGLING.TXT", "DANGLING.TXT is a link to GONE/OUT.TXT, which does not exist."},
      {"TO_NEW.TXT", "TO_NEW.TXT is a link to MADE.TXT, which does not exist."},
  };
  auto entries = [] {
    using std::filesystem::directory_iterator;
    return std::distance(directory_iterator("."), directory_iterator());
  };
  const auto before = entries();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.substr(0, 40));
    messages = 0;
    EXPECT_EQ(run_export(c.path), 0);
    EXPECT_EQ(messages, 1);
    EXPECT_NE(message_screen.find("Cannot Export File"), std::string::npos);
    EXPECT_NE(message_screen.find(c.reason), std::string::npos) << message_screen;
    messages = 0;
    EXPECT_EQ(run_import(c.path), 0);
    EXPECT_EQ(messages, 1);
    EXPECT_NE(message_screen.find("Cannot Import File"), std::string::npos);
    EXPECT_NE(message_screen.find(c.reason), std::string::npos) << message_screen;
    EXPECT_EQ(text(), "1G\n");
  }
  EXPECT_EQ(entries(), before);  // nothing made, under a cut name or through a link
  EXPECT_EQ(access("MADE.TXT", F_OK), -1);
}

TEST_F(PrintExport, ReplacingAnExportAsksAndNoKeepsTheOldFile) {
  write_file("OUT.TXT", "old\r\n");
  set_text("new\r");
  run_export(
      "OUT.TXT",
      {look([] { EXPECT_TRUE(screen_shows("Do you really want to replace this program?")); }),
       key('N')});
  EXPECT_EQ(bytes_of("OUT.TXT"), "old\r\n");
  run_export("OUT.TXT", {key('Y')});
  EXPECT_EQ(bytes_of("OUT.TXT"), "new\r\n");
}

// The current folder is full; the folder SUB, on another drive as it were, has room.
int64_t full_here(const char* folder) {
  return std::string(folder) == "." ? 100 : int64_t(1) << 30;
}

TEST_F(PrintExport, TheRoomIsMeasuredInTheFolderThatWillHoldTheFile) {
  ASSERT_EQ(mkdir("SUB", 0755), 0);
  set_free_space_source(full_here);
  set_text("1G\r");
  script({look([] { EXPECT_EQ(screen_text(10, 33, 33), "Free disk space:        100 bytes"); }),
          key(KEY_ESC)});
  export_program();
  EXPECT_EQ(run_export("SUB/OUT.TXT"), 0);
  EXPECT_EQ(bytes_of("SUB/OUT.TXT"), "1G\r\n");
  EXPECT_EQ(messages, 0);
  EXPECT_EQ(run_export("OUT.TXT"), 0);
  EXPECT_EQ(messages, 1);
  EXPECT_NE(message_screen.find("entry 53"), std::string::npos);
  EXPECT_EQ(access("OUT.TXT", F_OK), -1);
}

TEST_F(PrintExport, APathIsOnlyAPathAndTildeSlashIsTheHomeFolder) {
  const char* home = std::getenv("HOME");
  old_home_ = home ? home : "";
  ASSERT_EQ(mkdir("HOME", 0755), 0);
  setenv("HOME", (dir + "/HOME").c_str(), 1);
  set_text("1G\r");
  EXPECT_EQ(run_export("~/OUT.TXT"), 0);
  EXPECT_EQ(bytes_of("HOME/OUT.TXT"), "1G\r\n");
  EXPECT_EQ(run_export("$(touch RAN)`touch RAN2`*"), 0);
  EXPECT_EQ(bytes_of("$(touch RAN)`touch RAN2`*"), "1G\r\n");
  EXPECT_EQ(access("RAN", F_OK), -1);
  EXPECT_EQ(access("RAN2", F_OK), -1);
  set_text("");
  EXPECT_EQ(run_import("~/OUT.TXT"), 16);
  EXPECT_EQ(text(), "1G\n");
}

TEST_F(PrintExport, APathLongerThanTheFieldIsShownIsUsedWhole) {
  // 112 characters: the field scrolls; nothing is cut to a name the user never typed.
  const std::string folders = std::string(40, 'a') + "/" + std::string(60, 'b');
  ASSERT_EQ(std::system(("mkdir -p " + folders).c_str()), 0);
  const std::string path = folders + "/exported.txt";
  set_text("1G\r");
  EXPECT_EQ(run_export(path), 0);
  EXPECT_EQ(messages, 0);
  EXPECT_EQ(bytes_of(path), "1G\r\n");
  set_text("");
  EXPECT_EQ(run_import(path), 16);
  EXPECT_EQ(text(), "1G\n");
}

}  // namespace
