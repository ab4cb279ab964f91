// Delete, Insert and Clear: the list after deleting the only, the last and a middle program,
// read from the cells of the screen; Enter and Yes on the blank row; the text file gone at
// once and the record marked until Quit packs it; Insert inside a line; Clear with Esc and
// with Enter.
#include "library/maintenance.h"

#include <unistd.h>

#include "editor/cursor.h"
#include "editor/undo.h"
#include "library/program_library_pack.h"
#include "platform/dbase/db.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "services/program_name.h"
#include "tests/library/library_fixture.h"
#include "tests/support/screen_probe.h"
#include "tests/support/wait_script.h"

namespace {

// Runs the delete, insert and clear screens from scripted keys and checks the screen, the table
// and the program files against each other. A test first saves its programs with make_library,
// then hands run_delete a list of steps in which key presses alternate with looks at the screen.
// The looks run while delete_program is waiting for its next key, so each one sees the result of
// the keys before it. What stays in PROG.DBF and in the folder is checked once the screen has
// returned.
constexpr int HIGHLIGHT = 0x07, LIST = 0x70;

class Maintenance : public LibraryTest {
 protected:
  // Programs saved under these names, each with its name as its text.
  void make_library(const std::vector<std::string>& names) {
    // Names are typed in lower case here but stored in upper case, so later lookups ask for "ONLY"
    // and not "only".
    for (const std::string& n : names) {
      set_text(n + "\r");
      save_as(n);
    }
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(rows().size(), names.size());
  }
  // Gives the first match in record order, marked records included, or "" when no record has the
  // name.
  std::string file_of(const std::string& item) {
    for (const LibraryRow& r : rows())
      if (r.item == item) return r.file;
    return "";
  }
  // Delete with these keys; the list is looked at by the steps themselves.
  void run_delete(std::vector<Step> steps) {
    script(std::move(steps));
    EXPECT_EQ(delete_program(), 0);
    // Keys left over would mean that the screen closed before the script was through, so the last
    // looks never ran.
    EXPECT_EQ(steps_left(), 0u);
  }
  static std::vector<std::string> list(std::vector<std::string> shown) {
    // list_rows gives one entry for each of the rows 5 to 17, so a shorter expectation is filled
    // up with "" to 13; an empty one stands for a wholly blank list.
    shown.resize(13);
    return shown;
  }
  Step expect_list(std::vector<std::string> shown, int highlighted_row) {
    // The lambda runs long after this call has returned, so it holds copies of the list and the
    // row. Only column 28 is tested for the highlight, and exactly one row may have it.
    return look([this, shown, highlighted_row] {
      EXPECT_EQ(list_rows(), list(shown));
      for (int r = 5; r <= 17; r++)
        EXPECT_EQ(attr_at(r, 28), r == highlighted_row ? HIGHLIGHT : LIST) << "row " << r;
    });
  }
};

TEST_F(Maintenance, DeletingTheOnlyProgramLeavesOneBlankRowAndYesThereChangesNothing) {
  make_library({"only"});
  const std::string file = file_of("ONLY");
  ASSERT_EQ(access(file.c_str(), F_OK), 0);
  run_delete({expect_list({"ONLY"}, 5), look([] {
                EXPECT_STREQ(help_topic(), "DELETE");
                EXPECT_EQ(screen_row(24), "entry 29");
                EXPECT_NE(screen_row(4).find(" DELETE PROGRAM "), std::string::npos);
              }),
              key(KEY_ENTER), look([] { EXPECT_TRUE(screen_shows(DELETE_QUESTION)); }), key('Y'),
              look([&] { EXPECT_NE(access(file.c_str(), F_OK), 0) << "the file goes at once"; }),
              expect_list({}, 5), key(KEY_ENTER), key('Y'), expect_list({}, 5), key(KEY_ESC)});
  // The second Enter and Yes fell on the blank row: still one record, and no message box was
  // shown.
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_TRUE(rows()[0].deleted) << "marked until Quit";
  EXPECT_EQ(pack_program_library(), 1);
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(messages, 0);
}

TEST_F(Maintenance, DeletingTheLastProgramMovesTheHighlightUp) {
  make_library({"a", "b", "c"});
  // The list starts at row 5, so two Downs reach C on row 7. Deleting C leaves the highlight on B
  // at row 6, No changes nothing, and deleting B moves it to row 5, where it stays once A is gone
  // too.
  run_delete({key(KEY_DOWN), key(KEY_DOWN), expect_list({"A", "B", "C"}, 7), key(KEY_ENTER),
              key('Y'), expect_list({"A", "B"}, 6), key(KEY_ENTER), key('N'),
              expect_list({"A", "B"}, 6), key(KEY_ENTER), key('Y'), expect_list({"A"}, 5),
              key(KEY_ENTER), key('Y'), expect_list({}, 5), key(KEY_ESC)});
  EXPECT_TRUE(program_files().empty());
  for (const LibraryRow& r : rows()) EXPECT_TRUE(r.deleted) << r.item;
}

TEST_F(Maintenance, DeletingInTheMiddleMovesTheRowsUpAndBringsTheNextIntoTheLastRow) {
  std::vector<std::string> names;
  for (char c = 'a'; c <= 'o'; c++) names.push_back(std::string("p") + c);  // 15 programs
  make_library(names);
  std::vector<std::string> shown;
  for (char c = 'A'; c <= 'M'; c++) shown.push_back(std::string("P") + c);
  std::vector<std::string> after = shown;
  // Index 2 is row 7, where two Downs from row 5 put the highlight. Twelve names remain, and PN
  // makes the 13 rows full again.
  after.erase(after.begin() + 2);  // PC goes
  after.push_back("PN");           // the next comes into row 17
  const std::string pc = file_of("PC");
  // After the deletion the highlight is still on row 7, so ten Downs bring it to row 17 without
  // scrolling; the eleventh scrolls the list and brings in PO, the last of the 14 left.
  run_delete({key(KEY_DOWN),
              key(KEY_DOWN),
              expect_list(shown, 7),
              key(KEY_ENTER),
              key('Y'),
              expect_list(after, 7),
              key(KEY_DOWN),
              key(KEY_DOWN),
              key(KEY_DOWN),
              key(KEY_DOWN),
              key(KEY_DOWN),
              key(KEY_DOWN),
              key(KEY_DOWN),
              key(KEY_DOWN),
              key(KEY_DOWN),
              key(KEY_DOWN),
              expect_list(after, 17),
              key(KEY_DOWN),
              look([] { EXPECT_EQ(screen_text(17, 28, 2), "PO"); }),
              key(KEY_ESC)});
  EXPECT_NE(access(pc.c_str(), F_OK), 0);
  EXPECT_EQ(program_files().size(), 14u);
}

TEST_F(Maintenance, AFileThatAnotherProgramNamesOrThatLiesOutsideTheFolderStays) {
  make_library({"one", "two"});
  // A table made elsewhere: TWO names ONE's file, and a third record a file outside.
  write_file("../outside-" + dir.substr(dir.rfind('/') + 1), "keep\r\n");
  // The file lies beside the test's folder, where other runs may have theirs, so the folder's
  // unique name is part of its name. TearDown does not reach it, hence the unlink at the end.
  const std::string outside = "../outside-" + dir.substr(dir.rfind('/') + 1);
  const std::string one = file_of("ONE");
  ASSERT_GE(db_open("PROG.DBF"), 0);
  ASSERT_EQ(db_replace(db_field("FILE"), 2, one.c_str()), 0);
  // Record number 0 appends a record and makes it current, so the next line can name it through
  // db_recno().
  ASSERT_EQ(db_replace(db_field("FILE"), 0, outside.c_str()), 0);
  ASSERT_EQ(db_replace(db_field("ITEM"), db_recno(), "THREE"), 0);
  // Closed before the index file is removed, so that delete_program starts from the changed table
  // and not from an index made before THREE existed.
  db_close();
  ::unlink("PROG.NDX");
  // ONE, THREE, TWO: ONE and THREE go.
  run_delete(
      {key(KEY_ENTER), key('Y'), key(KEY_ENTER), key('Y'), expect_list({"TWO"}, 5), key(KEY_ESC)});
  EXPECT_EQ(bytes_of(one), "one\r\n") << "TWO still names it";
  EXPECT_EQ(bytes_of(outside), "keep\r\n");
  ::unlink(outside.c_str());
}

TEST_F(Maintenance, InsertPutsTheProgramInsideTheLineAtTheCursor) {
  set_text("XY\rZ");
  save_as("part");
  set_text("1A 2B\r");
  // Three steps pass "1A ", which leaves the cursor in front of the 2.
  for (int i = 0; i < 3; i++) cursor_right(eb);
  script({look([] {
            EXPECT_STREQ(help_topic(), "INSERT");
            EXPECT_NE(screen_row(4).find(" INSERT PROGRAM "), std::string::npos);
          }),
          key(KEY_ENTER)});
  EXPECT_EQ(insert_program(), 16);
  EXPECT_EQ(text(), "1A XY\nZ2B\n") << "the rest of the line follows the inserted text";
  EXPECT_EQ(std::string(current_program_name), "PART        ") << "Save set it; Insert leaves it";
}

TEST_F(Maintenance, InsertFromAnEmptyLibrarySaysCannotInsertFile) {
  set_text("KEEP");
  // Enter falls on the blank row of an empty list, so there is no program to insert; the result is
  // 0, where a successful insert gives 16.
  script({key(KEY_ENTER)});
  EXPECT_EQ(insert_program(), 0);
  EXPECT_EQ(messages, 1);
  EXPECT_NE(message_screen.find("Cannot Insert File"), std::string::npos);
  EXPECT_EQ(text(), "KEEP");
}

TEST_F(Maintenance, ClearAsksAndEscKeepsTheTextAndEnterEmptiesItButKeepsTheName) {
  // The name is kept padded with blanks to 30 characters, so the check below expects KEPT and 26
  // blanks.
  std::snprintf(current_program_name, sizeof current_program_name, "%-30s", "KEPT");
  set_text("1A\r2B\r");
  script({look([] {
            EXPECT_EQ(screen_text(10, 20, 41), "Do you really want to clear this program?");
            EXPECT_EQ(screen_text(12, 20, 42), "Press <Enter> to clear or <Esc> to cancel.");
          }),
          key('x'), key(KEY_ESC)});
  clear_program(eb);
  // Both keys were used up: 'x' neither cleared the text nor closed the window, and Esc was still
  // needed.
  EXPECT_EQ(steps_left(), 0u);
  EXPECT_EQ(text(), "1A\n2B\n");
  EXPECT_NE(screen_text(10, 20, 10), "Do you rea") << "the window is gone";
  script({key(KEY_ENTER)});
  clear_program(eb);
  EXPECT_EQ(text(), "");
  EXPECT_EQ(std::string(current_program_name), std::string("KEPT") + std::string(26, ' '));
  // A single undo brings back the whole text, not just its last line.
  EXPECT_EQ(edit_buffer_undo(eb), 0) << "Clear is a step to undo";
  EXPECT_EQ(text(), "1A\n2B\n");
}

}  // namespace
