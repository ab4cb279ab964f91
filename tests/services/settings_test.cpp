// SETUP.DBF and MSG.DBF reading and writing, and the display set-up rule.
#include "services/settings.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/textui/screen.h"
#include "platform/textui/window.h"
#include "services/display_setup.h"
#include "services/messages.h"
#include "services/status_line.h"
#include "tests/support/file_probe.h"
#include "tests/support/screen_probe.h"
#include "tests/support/unprivileged.h"

namespace {

// Checks the settings file, the message file and the display rule by planting real files and
// looking at what the services leave in their global state. A read fills the global settings, and
// compute_derived_values then turns them into editor_capacity, editor_line_width and
// device_address, so tests call the two in that order. SettingsTest resets those globals before a
// test, and SettingsFolderTest adds a private folder, with a second one outside it, for links,
// FIFOs and permissions. Tests in the plain temporary folder remove their own files.
std::string temp_path(const char* name) {
  return std::string(::testing::TempDir()) + "/" + std::to_string(::getpid()) + "_" + name;
}

// The unnamed stream is destroyed at the end of the statement, so the bytes are flushed and the
// file closed before the caller goes on. Binary mode keeps "\r\n" and code-page bytes as given.
void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Settings and derived values outlive a test, so both are reset: new settings alone would
    // leave the capacity and address of the test before.
    settings = Settings{};
    compute_derived_values();
  }
};

TEST_F(SettingsTest, DefaultsWithoutAFile) {
  EXPECT_EQ(read_settings_file(temp_path("missing.dbf").c_str()), 0);
  compute_derived_values();
  EXPECT_EQ(editor_capacity, 32768);
  EXPECT_EQ(editor_line_width, 80);
  EXPECT_EQ(device_address, 1);
}

TEST_F(SettingsTest, ReadsTheThirteenFields) {
  std::string path = temp_path("setup1.dbf");
  // The order is editor size, baud rate, data bits, parity, stop bits, COM port, address, then six
  // product flags. Here size 2 gives 49152 bytes, that is (2 + 1) * 16384, and address 15 gives
  // device 16, because the stored address counts from 0.
  write_file(path, "2 6 0 2 1 1 15 0 1 0 0 0 0");
  EXPECT_EQ(read_settings_file(path.c_str()), 13);
  compute_derived_values();
  EXPECT_EQ(editor_capacity, 49152);
  EXPECT_EQ(settings.baud_rate, 6);
  EXPECT_EQ(settings.data_bits, 0);
  EXPECT_EQ(settings.parity, 2);
  EXPECT_EQ(settings.stop_bits, 1);
  EXPECT_EQ(settings.com_port, 1);
  EXPECT_EQ(device_address, 16);
  EXPECT_EQ(settings.product_flags[PRODUCT_730], 1);
  EXPECT_EQ(editor_line_width, 80);
  std::remove(path.c_str());
}

TEST_F(SettingsTest, WritesTheFileFormatAndReplacesTheOldFile) {
  std::string path = temp_path("setup2.dbf");
  write_file(path, "old contents that are longer than the new ones will be, surely");
  settings.product_flags[PRODUCT_TANDEM] = 1;
  settings.com_port = 1;
  ASSERT_EQ(write_settings_file(path.c_str()), 0);
  // COM port is the sixth field and the Tandem flag the tenth; the others are defaults. The match
  // is exact, so a trailing newline or a tail of the longer old text would fail it.
  EXPECT_EQ(file_contents(path), "1 4 1 0 0 1 0 0 0 1 0 0 0");
  EXPECT_FALSE(std::ifstream(path + ".new").good());  // no leftover
  std::remove(path.c_str());
}

TEST_F(SettingsTest, AFailedWriteLeavesTheOldFileWhole) {
  std::string path = temp_path("setup_full.dbf");
  write_file(path, "3 3 1 0 0 0 0 0 0 0 0 0 0");
  // Makes the new contents start with 0 where the old start with 3, so even a partial overwrite
  // would show.
  settings.editor_size = 0;
  // A file-size limit of a few bytes stands for a full disk, and holds for root too: the new
  // contents cannot all be written.
  rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // By default SIGXFSZ ends the process. With the signal ignored, a write past the limit returns
  // an error that write_settings_file can report.
  void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old_limit;
  // Only the soft limit is lowered. The hard limit stays, so the old value can be restored without
  // privileges.
  small.rlim_cur = 4;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked only after the limit is lifted, since the limit would also bind
  // output the test itself writes to a file.
  int result = write_settings_file(path.c_str());
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(file_contents(path), "3 3 1 0 0 0 0 0 0 0 0 0 0");
  std::remove(path.c_str());
}

TEST_F(SettingsTest, OutOfRangeAndGarbageFieldsKeepTheirDefaults) {
  struct Case {
    const char* text;
    int editor_size, baud, address, com;
    // Size 3 gives 64512 rather than 65536, which a uint16_t could not hold.
    uint16_t capacity;
    int32_t device;
  } cases[] = {
      {"9 -1 1 0 0 7 99 0 0 0 0 0 0", 1, 4, 0, 0, 32768, 1},  // every bad field defaulted
      {"0 3 x 1", 0, 3, 0, 0, 16384, 1},                      // garbage ends the reading
      {"", 1, 4, 0, 0, 32768, 1},
      {"3\n5\t\t0 0 0 1 15", 3, 5, 15, 1, 64512, 16},  // any white space separates
      {"70000 2", 1, 2, 0, 0, 32768, 1},
      // Numbers too large for any integer never wrap into a field's range.
      {"1 4294967298 1 0 0 4294967297 4294967311", 1, 4, 0, 0, 32768, 1},
      {"18446744073709551619 99999999999999999999999 1 0 0 0 -4294967295", 1, 4, 0, 0, 32768, 1},
  };
  // A bad number costs only its own field: in "70000 2" the size falls back to 1 and the baud rate
  // is still 2. The huge values are picked to look valid if cut to 32 bits: 4294967298 would
  // become 2, and 4294967311 would become 15.
  for (const Case& c : cases) {
    // Without a reset for each row, a field that was skipped would show the previous row's value
    // instead of its default.
    settings = Settings{};
    std::string path = temp_path("setup3.dbf");
    write_file(path, c.text);
    read_settings_file(path.c_str());
    compute_derived_values();
    EXPECT_EQ(settings.editor_size, c.editor_size) << c.text;
    EXPECT_EQ(settings.baud_rate, c.baud) << c.text;
    EXPECT_EQ(settings.address, c.address) << c.text;
    EXPECT_EQ(settings.com_port, c.com) << c.text;
    EXPECT_EQ(editor_capacity, c.capacity) << c.text;
    EXPECT_EQ(device_address, c.device) << c.text;
    std::remove(path.c_str());
  }
}

// The working folder as a user may find it: links and FIFOs planted in it, files that cannot
// be read or are read-only. Nothing outside the folder is written, a link stays a link, a
// file that could not be read is left as it was, and no temporary file is left behind.
class SettingsFolderTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    // mkdtemp writes the final name into this buffer, so it must be a writable array. The folder
    // is created with mode 0700; it is opened up below so that the unprivileged child can work in
    // it.
    char pattern[] = "/tmp/wb-setup-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    ::chmod(dir.c_str(), 0777);
    outside = dir + "-outside";
    ASSERT_EQ(::mkdir(outside.c_str(), 0777), 0);
  }
  void TearDown() override {
    // The call takes no path, so it acts on state the whole process shares; it runs here to keep
    // one test's unreadable file from affecting the next.
    settings_forget_unreadable_file();
    std::filesystem::remove_all(dir);
    std::filesystem::remove_all(outside);
  }
  std::string setup() const { return dir + "/SETUP.DBF"; }
  std::vector<std::string> folder() const {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
    // Directory iteration has no fixed order, so the names are sorted before tests compare them
    // with a literal list. Dot files are listed too, which lets a hidden leftover show up.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string dir, outside;
};

TEST_F(SettingsFolderTest, PlantedLinksUnderTemporaryNamesAreNeverWrittenThrough) {
  const std::string victim = outside + "/victim";
  write_file(victim, "precious");
  for (const char* name : {"SETUP.DBF.new", ".SETUP.DBF.tmp", "SETUP.DBF.tmp"})
    ASSERT_EQ(::symlink(victim.c_str(), (dir + "/" + name).c_str()), 0);
  settings.baud_rate = 6;
  ASSERT_EQ(write_settings_file(setup().c_str()), 0);
  EXPECT_EQ(file_contents(victim), "precious");
  EXPECT_EQ(file_contents(setup()), "1 6 1 0 0 0 0 0 0 0 0 0 0");
  // The three planted links plus the new file and nothing else: a temporary file left under a
  // fourth name would fail here.
  EXPECT_EQ(folder(), (std::vector<std::string>{".SETUP.DBF.tmp", "SETUP.DBF", "SETUP.DBF.new",
                                                "SETUP.DBF.tmp"}));
}

TEST_F(SettingsFolderTest, ALinkedFileIsReplacedWhereItLivesAndTheLinkStays) {
  const std::string real = outside + "/SETUP.DBF";
  write_file(real, "0 0 0 0 0 0 0 0 0 0 0 0 0");
  ASSERT_EQ(::symlink(real.c_str(), setup().c_str()), 0);
  EXPECT_EQ(read_settings_file(setup().c_str()), 13);
  settings.address = 5;
  ASSERT_EQ(write_settings_file(setup().c_str()), 0);
  struct stat st {};
  // lstat looks at the link itself; stat would follow it and report a regular file.
  ASSERT_EQ(::lstat(setup().c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(file_contents(real), "0 0 0 0 0 0 5 0 0 0 0 0 0");
  EXPECT_EQ(folder(), std::vector<std::string>{"SETUP.DBF"});
}

TEST_F(SettingsFolderTest, AReadOnlyFileIsReplacedAndKeepsItsMode) {
  write_file(setup(), "2 2 1 0 0 0 0 0 0 0 0 0 0");
  ::chmod(setup().c_str(), 0444);
  EXPECT_EQ(read_settings_file(setup().c_str()), 13);
  EXPECT_STREQ(settings_last_error(), "");
  ASSERT_EQ(write_settings_file(setup().c_str()), 0);
  struct stat st {};
  ASSERT_EQ(::stat(setup().c_str(), &st), 0);
  // The mask drops the file-type bits and keeps the permission bits, including set-id and sticky.
  EXPECT_EQ(st.st_mode & 07777, 0444u);
}

TEST_F(SettingsFolderTest, AFifoOrAFolderIsReadAsNoFileAndNeverReplaced) {
  for (bool fifo : {true, false}) {
    // Does nothing on the first pass and clears the FIFO on the second, so that mkdir finds the
    // name free.
    std::filesystem::remove_all(setup());
    ASSERT_EQ(fifo ? ::mkfifo(setup().c_str(), 0644) : ::mkdir(setup().c_str(), 0755), 0);
    settings = Settings{};
    // Differs from the default of 4, so the check after the read shows that the settings were
    // neither changed nor reset.
    settings.baud_rate = 2;
    EXPECT_EQ(read_settings_file(setup().c_str()), 0);  // returns at once: a FIFO never blocks
    EXPECT_EQ(settings.baud_rate, 2);
    EXPECT_STRNE(settings_last_error(), "");
    EXPECT_EQ(write_settings_file(setup().c_str()), -1);
    EXPECT_STRNE(settings_last_error(), "");
    struct stat st {};
    ASSERT_EQ(::lstat(setup().c_str(), &st), 0);
    EXPECT_TRUE(fifo ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode));
  }
  EXPECT_EQ(folder(), std::vector<std::string>{"SETUP.DBF"});
}

TEST_F(SettingsFolderTest, AFileThatCannotBeReadIsLeftAsItWas) {
  // Permissions bind only an unprivileged user: the check runs as nobody in a child.
  write_file(setup(), "3 3 1 0 0 0 0 0 0 0 0 0 0");
  ::chmod(setup().c_str(), 0);
  // Dropping privileges in a child leaves the test process with its own. The child leaves through
  // _exit, so it runs no exit handlers and flushes no inherited buffers, and codes 10 to 13 tell
  // which step failed.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!become_unprivileged()) ::_exit(10);
    if (read_settings_file(setup().c_str()) != 0 ||
        !std::strstr(settings_last_error(), "Permission denied"))
      ::_exit(11);
    // The folder is open to everyone, so a new file could be renamed over the old one. The write
    // must still be refused, because the old contents were never read.
    if (write_settings_file(setup().c_str()) != -1) ::_exit(12);
    if (!std::strstr(settings_last_error(), "Permission denied")) ::_exit(13);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  struct stat st {};
  ASSERT_EQ(::stat(setup().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0u);
  ::chmod(setup().c_str(), 0644);
  // Readable again only because the mode was raised just above; the check that it was still 0 had
  // to come first.
  EXPECT_EQ(file_contents(setup()), "3 3 1 0 0 0 0 0 0 0 0 0 0");
}

TEST_F(SettingsTest, SeveralProductsChosenByHandMeansNone) {
  std::string path = temp_path("setup4.dbf");
  // The first and third product flags are set. Both end up 0, rather than one of them winning.
  write_file(path, "1 4 1 0 0 0 0 1 0 1 0 0 0");
  read_settings_file(path.c_str());
  compute_derived_values();
  for (int f : settings.product_flags) EXPECT_EQ(f, 0);
  EXPECT_EQ(editor_line_width, 80);
  std::remove(path.c_str());
}

TEST(MessageLines, LongLinesAreCutAndExtraLinesIgnored) {
  std::string path = temp_path("msg.dbf");
  // The text has 70 lines, numbered from 0. The cut 20 characters must not spill into entry 1, the
  // "\r" is dropped, and the blank line still takes entry 2.
  std::string text = std::string(100, 'a') + "\nsecond\r\n\nfourth";
  for (int i = 4; i < 70; i++) text += "\nline" + std::to_string(i);
  write_file(path, text);
  load_message_lines(path.c_str());
  EXPECT_EQ(std::string(message_lines[0]), std::string(80, 'a'));
  EXPECT_STREQ(message_lines[1], "second");
  EXPECT_STREQ(message_lines[2], "");
  EXPECT_STREQ(message_lines[3], "fourth");
  EXPECT_STREQ(message_lines[63], "line63");
  // Loading a missing file empties the table: entry 1 held "second" until now.
  load_message_lines(temp_path("none.dbf").c_str());
  EXPECT_STREQ(message_lines[1], "");
  std::remove(path.c_str());
}

TEST(MessageLines, AFifoOrAFolderIsNoMessageFile) {
  std::string path = temp_path("msg_fifo.dbf");
  for (bool fifo : {true, false}) {
    ASSERT_EQ(fifo ? ::mkfifo(path.c_str(), 0644) : ::mkdir(path.c_str(), 0755), 0);
    // Planted so that an empty entry afterwards proves the load cleared it.
    std::strcpy(message_lines[1], "stale");
    load_message_lines(path.c_str());  // returns at once, with every entry empty
    EXPECT_STREQ(message_lines[1], "");
    std::filesystem::remove(path);
  }
}

TEST(DisplaySetup, TheSwitchRule) {
  // The arguments leave out the program name. The rows show that case and the leading "/" or "-"
  // do not matter, that two switches together count as none, that an unknown one is ignored, and
  // that a mono adapter wins even over "/CGA".
  struct Case {
    std::vector<const char*> args;
    bool mono_adapter;
    DisplaySetup expected;
  } cases[] = {
      {{"/mono"}, false, DISPLAY_MONO},       {{"/mono", "/cga"}, false, DISPLAY_AS_DETECTED},
      {{"-c"}, false, DISPLAY_CGA},           {{"/CGA"}, true, DISPLAY_MONO},
      {{"/B"}, false, DISPLAY_MONO},          {{"mono"}, false, DISPLAY_MONO},
      {{}, false, DISPLAY_AS_DETECTED},       {{}, true, DISPLAY_MONO},
      {{"/vga"}, false, DISPLAY_AS_DETECTED}, {{"-C"}, false, DISPLAY_CGA},
  };
  for (const Case& c : cases)
    EXPECT_EQ(display_setup_for(int(c.args.size()), c.args.data(), c.mono_adapter), c.expected)
        << (c.args.empty() ? "(none)" : c.args[0]);
}

TEST(DisplaySetup, MonochromeRemapsTheColourNames) {
  reset_toolkit();
  // Set to 1 first, so that the 0 after the mono set-up, and the 1 kept after the CGA one, come
  // from apply_display_setup.
  colour_display = 1;
  apply_display_setup(DISPLAY_MONO);
  EXPECT_EQ(colour_display, 0);
  // Mono leaves two values for these names: cyan and white become 7, blue and red become 0.
  EXPECT_EQ(colour.cyan, 7);
  EXPECT_EQ(colour.blue, 0);
  EXPECT_EQ(colour.red, 0);
  EXPECT_EQ(colour.white, 7);
  EXPECT_EQ(video.segment, 0xB000u);
  EXPECT_TRUE(textui_mono_sets());
  reset_toolkit();
  colour_display = 1;
  apply_display_setup(DISPLAY_CGA);
  EXPECT_EQ(video.io_mode, 2);
  EXPECT_EQ(video.cell_height, 8);
  EXPECT_EQ(colour_display, 1);
  // The toolkit's state is global, so it is put back for whatever test runs next.
  reset_toolkit();
}

}  // namespace
