// open_table_and_index: the index built when missing and left alone when present, and a
// failure shown as the layer's line on the screen plus the caller's message box. Packing
// the program library at Quit.
#include "library/table_open.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "library/program_library_pack.h"
#include "platform/dbase/db.h"
#include "platform/textui/colour_sets.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"
#include "platform/textui/window_styles.h"
#include "services/message_entries.h"
#include "services/messages.h"
#include "services/status_line.h"
#include "tests/support/screen_probe.h"

namespace {

Cell snapshot[SCREEN_CELLS];
bool snapshot_taken = false;
std::string snap_row(int row) {
  std::string s;
  for (int c = 0; c < SCREEN_COLS; ++c) s += static_cast<char>(snapshot[row * SCREEN_COLS + c].ch);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::vector<uint8_t> bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> items() {
  std::vector<std::string> out;
  if (db_top() == 0) do {
      std::string s = db_field_str(db_field("ITEM"));
      while (!s.empty() && s.back() == ' ') s.pop_back();
      out.push_back(s);
    } while (db_skip(1) == 0);
  return out;
}

class TableOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_toolkit();
    for (int i = 0; i < SCREEN_CELLS; ++i) video_memory()[i] = {'x', 0x1E};
    status_window = open_window(24, 0, 24, 79, nullptr, WS_PANE, 0, 0, COLOUR_SET_STATUS, ' ');
    std::strcpy(message_lines[MSG_CANNOT_STATUS], "STATUS-46");
    char tmpl[] = "/tmp/table-open-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    old_cwd_ = cwd;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    db_init();
    snapshot_taken = false;
  }
  void TearDown() override {
    db_close_all();
    db_set_report_sink(nullptr);
    status_window = -1;
    message_lines[MSG_CANNOT_STATUS][0] = 0;
    EXPECT_EQ(chdir(old_cwd_.c_str()), 0);
    std::filesystem::remove_all(dir_);
  }
  // PROG.DBF in the current directory with these names; the deleted ones marked.
  void make_library(const std::vector<std::string>& names, const std::vector<long>& deleted) {
    const DbFieldDef fields[] = {{"ITEM", 'C', 12, 0}, {"FILE", 'C', 12, 0}};
    ASSERT_GE(db_create("PROG.DBF", fields, 2), 0);
    for (const std::string& n : names) ASSERT_EQ(db_replace(0, 0, n.c_str()), 0);
    for (long r : deleted) ASSERT_EQ(db_delete(r), 0);
    db_close();
  }
  void snapshot_at_wait() {
    keyboard_set_starve_handler([] {
      std::memcpy(snapshot, video_memory(), sizeof snapshot);
      snapshot_taken = true;
      keyboard_type(KEY_ENTER);
    });
  }
  std::string dir_, old_cwd_;
};

TEST_F(TableOpen, MissingIndexIsBuiltFromTheTable) {
  make_library({"ZULU", "ALPHA", "MIKE"}, {});
  ASSERT_FALSE(std::filesystem::exists("PROG.NDX"));
  ASSERT_EQ(open_table_and_index("PROG.DBF", "PROG.NDX", "Cannot Open Program Files!"), 1);
  EXPECT_TRUE(std::filesystem::exists("PROG.NDX"));
  EXPECT_EQ(items(), (std::vector<std::string>{"ALPHA", "MIKE", "ZULU"}));
  EXPECT_EQ(db_seek("MIKE"), 0);
  EXPECT_EQ(db_recno(), 3);
  EXPECT_EQ(screen_row(23), std::string(80, 'x'));  // nothing reported
}

TEST_F(TableOpen, AMatchingIndexIsOpenedUnchangedAStaleOneIsRebuilt) {
  make_library({"ZULU", "ALPHA", "MIKE"}, {});
  ASSERT_EQ(open_table_and_index("PROG.DBF", "PROG.NDX", nullptr), 1);
  db_close();
  const std::vector<uint8_t> matching = bytes_of("PROG.NDX");
  ASSERT_EQ(open_table_and_index("PROG.DBF", "PROG.NDX", nullptr), 1);
  EXPECT_EQ(items(), (std::vector<std::string>{"ALPHA", "MIKE", "ZULU"}));
  db_close();
  EXPECT_EQ(bytes_of("PROG.NDX"), matching) << "an index that matches is not written";

  // Records the index does not know (an older copy of it put back, the table changed
  // without it): hidden programs and a name stored twice, unless it is built afresh.
  ASSERT_GE(db_open("PROG.DBF"), 0);
  ASSERT_EQ(db_replace(0, 0, "BRAVO"), 0);  // a new record
  ASSERT_EQ(db_replace(0, 2, "ECHO"), 0);   // ALPHA renamed
  db_close();
  ASSERT_EQ(open_table_and_index("PROG.DBF", "PROG.NDX", nullptr), 1);
  EXPECT_EQ(items(), (std::vector<std::string>{"BRAVO", "ECHO", "MIKE", "ZULU"}));
  EXPECT_NE(db_seek("ALPHA       "), 0) << "no entry of the old name is left";
  db_close();
  EXPECT_NE(bytes_of("PROG.NDX"), matching);
}

TEST_F(TableOpen, TableWithoutIndexAsTheCommandReferenceOpensIt) {
  make_library({"B", "A"}, {});
  ASSERT_EQ(open_table_and_index("PROG.DBF", nullptr, "Cannot Open X Command File!"), 1);
  EXPECT_EQ(items(), (std::vector<std::string>{"B", "A"}));  // record order
  EXPECT_FALSE(std::filesystem::exists("PROG.NDX"));
}

TEST_F(TableOpen, MissingTableShowsTheReportLineThenTheMessage) {
  snapshot_at_wait();
  EXPECT_EQ(open_table_and_index("PROG.DBF", "PROG.NDX", "Cannot Open Program Files!"), 0);
  ASSERT_TRUE(snapshot_taken);
  // While the box waits: the layer's line on row 23, the message in the box, the status.
  EXPECT_EQ(snap_row(23).rfind("Error Number: 1 Opening File PROG.DBF", 0), 0u) << snap_row(23);
  EXPECT_EQ(snapshot[23 * SCREEN_COLS + 79].ch, ' ');  // the whole row is the line's
  EXPECT_NE(snap_row(10).find("Cannot Open Program Files!"), std::string::npos);
  EXPECT_EQ(snap_row(24).rfind("STATUS-46", 0), 0u) << snap_row(24);
  // Afterwards the screen is as it was, row 23 included.
  EXPECT_EQ(screen_row(23), std::string(80, 'x'));
  EXPECT_EQ(screen_row(10), std::string(80, 'x'));
  EXPECT_FALSE(std::filesystem::exists("PROG.NDX"));
}

TEST_F(TableOpen, TheBoxSaysWhyTheLibraryCannotBeUsed) {
  struct Case {
    const char* name;
    std::function<void()> damage;
    const char* reason;
  } cases[] = {
      {"missing", [] {}, "Opening File PROG.DBF"},
      {"garbage", [] { std::ofstream("PROG.DBF") << "garbage"; },
       "File is not a Database: PROG.DBF"},
      {"cut inside the header", [] { std::filesystem::resize_file("PROG.DBF", 40); },
       "File is not a Database: PROG.DBF"},
      {"table a folder", [] { std::filesystem::create_directory("PROG.DBF"); },
       "PROG.DBF is a folder."},
      {"index a folder", [] { std::filesystem::create_directory("PROG.NDX"); },
       "PROG.NDX is a folder."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all("PROG.DBF");
    std::filesystem::remove_all("PROG.NDX");
    if (std::string(c.name) != "missing" && std::string(c.name) != "table a folder")
      make_library({"ONE", "TWO"}, {});
    c.damage();
    snapshot_taken = false;
    snapshot_at_wait();
    EXPECT_EQ(open_table_and_index("PROG.DBF", "PROG.NDX", "Cannot Open Program Files!"), 0);
    ASSERT_TRUE(snapshot_taken);
    EXPECT_NE(snap_row(10).find("Cannot Open Program Files!"), std::string::npos);
    const std::string below = snap_row(11);
    const size_t at = below.find(c.reason);
    ASSERT_NE(at, std::string::npos) << below;
    // Inside the box: its frame stands after the reason.
    EXPECT_NE(below.find_first_not_of(' ', at + std::strlen(c.reason)), std::string::npos);
    EXPECT_EQ(screen_row(11), std::string(80, 'x'));
  }
}

TEST_F(TableOpen, DamagedIndexIsBuiltAfresh) {
  make_library({"B", "A"}, {});
  std::ofstream("PROG.NDX") << "not an index at all";
  // No box: the library opens, the index rebuilt from the table, the screen as it was.
  ASSERT_EQ(open_table_and_index("PROG.DBF", "PROG.NDX", "Cannot Open Program Files!"), 1);
  EXPECT_EQ(items(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(screen_row(23), std::string(80, 'x'));
  db_close();
  EXPECT_EQ(open_table_and_index("PROG.DBF", "PROG.NDX", nullptr), 1);  // a sound index now
}

TEST_F(TableOpen, UnusableIndexFailsAndLeavesNoTableOpen) {
  make_library({"A", "B"}, {});
  std::filesystem::create_directory("PROG.NDX");  // can be neither read nor replaced
  snapshot_at_wait();
  EXPECT_EQ(open_table_and_index("PROG.DBF", "PROG.NDX", "Cannot Open Program Files!"), 0);
  ASSERT_TRUE(snapshot_taken);
  EXPECT_EQ(snap_row(23).rfind("Error Number: ", 0), 0u) << snap_row(23);
  EXPECT_EQ(db_count(), 0);  // the table was closed again
  // Failing many times over never runs out of table slots.
  keyboard_set_starve_handler([] { keyboard_type(KEY_ENTER); });
  for (int i = 0; i < 2 * DB_MAX_TABLES; ++i)
    ASSERT_EQ(open_table_and_index("PROG.DBF", "PROG.NDX", "Cannot Open Program Files!"), 0);
  std::filesystem::remove("PROG.NDX");
  EXPECT_EQ(open_table_and_index("PROG.DBF", "PROG.NDX", nullptr), 1);
}

TEST_F(TableOpen, FailureWithoutAMessageShowsOnlyTheLine) {
  // No box: a read_key here would end the test through the starve handler.
  EXPECT_EQ(open_table_and_index("NOSUCH.DBF", nullptr, nullptr), 0);
  EXPECT_EQ(screen_row(23).rfind("Error Number: 1 Opening File NOSUCH.DBF", 0), 0u);
}

TEST_F(TableOpen, QuitPacksTheLibraryAndClosesEverything) {
  make_library({"DELTA", "ALPHA", "ECHO", "BRAVO"}, {2, 4});
  ASSERT_GE(db_open("PROG.DBF"), 0);  // another table left open by someone
  EXPECT_EQ(pack_program_library(), 1);
  EXPECT_EQ(db_count(), 0);
  EXPECT_EQ(db_select(0), -1);  // every table closed
  EXPECT_EQ(db_select(1), -1);
  ASSERT_EQ(open_table_and_index("PROG.DBF", "PROG.NDX", nullptr), 1);
  EXPECT_EQ(db_count(), 2);
  EXPECT_EQ(items(), (std::vector<std::string>{"DELTA", "ECHO"}));
}

TEST_F(TableOpen, QuitWithoutALibrarySkipsThePack) {
  EXPECT_EQ(pack_program_library(), 0);
  EXPECT_FALSE(std::filesystem::exists("PROG.DBF"));
  EXPECT_FALSE(std::filesystem::exists("PROG.NDX"));
}

}  // namespace
