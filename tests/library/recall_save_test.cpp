// Recall and Save on a library in the test's own folder: the first use makes the library from
// the template, names in upper case and in order, replacing with Yes and No, a deleted name
// saved again, the blank name, the sizes shown; and what Save must never do: write anything
// when the disk is full, overwrite a stray file, leave a record without its whole file when
// killed at any step, or touch a library that another run holds.
#include "library/recall_save.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <regex>
#include <sstream>

#include "library/library_access.h"
#include "library/library_check.h"
#include "library/maintenance.h"
#include "library/program_library_pack.h"
#include "library/table_open.h"
#include "library/text_file.h"
#include "platform/dbase/db.h"
#include "platform/host/disk.h"
#include "platform/host/file_replace.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "services/program_name.h"
#include "tests/library/library_fixture.h"
#include "tests/support/screen_probe.h"
#include "tests/support/wait_script.h"

namespace {

// Scripted keys drive the real Recall, while the fixture's helpers read the table and files back,
// so a test compares what the user did with what is on disk.
class RecallSave : public LibraryTest {
 protected:
  // Recall with these keys; its result.
  int recall(std::vector<Step> steps) {
    script(std::move(steps));
    int r = recall_program();
    // A key left over means Recall ended before it had read the whole script, which its result
    // alone would not show.
    EXPECT_EQ(steps_left(), 0u);
    return r;
  }
  // Looks only at records that are not deleted, since a name that was deleted and saved again
  // stands in two rows. An unknown name gives an empty string, so callers that depend on the file
  // check for that first.
  std::string file_of(const std::string& item) {
    for (const LibraryRow& r : rows())
      if (r.item == item && !r.deleted) return r.file;
    return "";
  }
};

// What an independent reader makes of the library: python3-dbfread for the table, a plain
// walk of the index blocks.
std::vector<std::string> read_library(const std::string& dir) {
  // The quotes keep the folder one word for the shell. Joining stderr to stdout puts the reader's
  // own error text among the lines that a failing test prints.
  std::string cmd =
      "/usr/bin/python3 " WB_SOURCE_DIR "/tests/library/read_library.py '" + dir + "' 2>&1";
  std::vector<std::string> lines;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return lines;
  std::array<char, 4096> buf;
  // A line longer than the buffer arrives in several pieces, so the output is joined first and
  // split at its newlines afterwards.
  std::string all;
  while (fgets(buf.data(), int(buf.size()), p)) all += buf.data();
  // Goes in ahead of the reader's output. If the reader printed nothing, this is also the last
  // line, so a test that wants "ok" there fails with the reason shown. A failed popen gives no
  // lines at all, which callers must check before they use back().
  if (pclose(p) != 0) lines.push_back("reader failed (is python3-dbfread installed?)");
  std::istringstream in(all);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(RecallSave, TheFirstSaveMakesTheLibraryAndAFileNamedFromTheClock) {
  ASSERT_NE(access("PROG.DBF", F_OK), 0);
  set_text("1D20000\r1G\r");
  // Taken before the save, so that the time in the file's name must lie between this moment and
  // the check below. The name is the clock's seconds as eight upper-case hex digits.
  const long before = long(std::time(nullptr));
  save_as("first", {});
  ASSERT_EQ(rows().size(), 1u);
  const LibraryRow row = rows()[0];
  EXPECT_EQ(row.item, "FIRST");
  ASSERT_TRUE(std::regex_match(row.file, std::regex("[0-9A-F]{8}\\.PRG"))) << row.file;
  const long stamp = std::stol(row.file.substr(0, 8), nullptr, 16);
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, long(std::time(nullptr)));
  // A line ends in a lone CR in memory and in CR LF on disk, so these 11 characters become 13
  // bytes.
  EXPECT_EQ(bytes_of(row.file), "1D20000\r\n1G\r\n");
  EXPECT_EQ(access("PROG.NDX", F_OK), 0);
  EXPECT_EQ(messages, 0);
}

TEST_F(RecallSave, TheSaveWindowShowsTheTextSizePlus1024AndTheFreeSpace) {
  // A fixed figure in place of the real disk's lets the whole line of sizes be compared exactly.
  set_free_space_source([](const char*) -> int64_t { return 123456789; });
  // Six characters, each CR counted once: 6 + 1024 = 1030, the size expected below. The 8 bytes
  // the file would take are not what is shown.
  set_text("1A\r2B\r");
  script({look([] {
            EXPECT_NE(screen_row(6).find(" SAVE PROGRAM "), std::string::npos);
            EXPECT_STREQ(help_topic(), "SAVE");
            EXPECT_EQ(screen_row(24), "entry 28") << "the name field's description";
            EXPECT_EQ(screen_text(8, 18, 15), "Program's name:");
            EXPECT_EQ(screen_text(10, 12, 58),
                      "File size:   1030 bytes  Free disk space:  123456789 bytes");
          }),
          key(KEY_ESC)});
  EXPECT_EQ(save_program(), 0);
  EXPECT_EQ(steps_left(), 0u);
  // Save returns 0 after Esc and also after a finished save, so only the empty table proves that
  // nothing was stored.
  EXPECT_TRUE(rows().empty());
}

TEST_F(RecallSave, AnEmptyLibraryShowsOneBlankRowAndEnterThereRecallsNothing) {
  set_text("KEEP");
  std::snprintf(current_program_name, sizeof current_program_name, "%-30s", "OLD NAME");
  EXPECT_EQ(recall({look([&] {
                      EXPECT_EQ(list_rows(), std::vector<std::string>(13, ""));
                      EXPECT_STREQ(help_topic(), "RECALL");
                      EXPECT_EQ(screen_row(24), "entry 27");
                      EXPECT_EQ(attr_at(5, 28), 0x07) << "the blank row is highlighted";
                      EXPECT_EQ(attr_at(6, 28), 0x70);
                    }),
                    key(KEY_ENTER)}),
            0);
  EXPECT_EQ(messages, 1);
  EXPECT_NE(message_screen.find("Cannot Recall File"), std::string::npos);
  // Enter on the blank row sets the name to twelve blanks although nothing was recalled; the text
  // in memory stays as it was.
  EXPECT_EQ(std::string(current_program_name), std::string(12, ' '));
  EXPECT_EQ(text(), "KEEP");
}

TEST_F(RecallSave, NamesAreStoredAndListedInUpperCaseInOrderAndRecalledWhole) {
  // Saved neither in order nor in one case, so a list in record order or in the case typed would
  // not match.
  for (const char* name : {"zeta", "alpha", "Mid"}) {
    set_text(std::string("program ") + name + "\r");
    save_as(name);
  }
  // Emptied so that the text found later can only have come from Recall.
  set_text("");
  EXPECT_EQ(recall({look([&] {
                      std::vector<std::string> want(13, "");
                      want[0] = "ALPHA", want[1] = "MID", want[2] = "ZETA";
                      EXPECT_EQ(list_rows(), want);
                    }),
                    key(KEY_DOWN), key(KEY_ENTER)}),
            16);
  EXPECT_EQ(text(), "program Mid\n");
  EXPECT_EQ(std::string(current_program_name), "MID         ");
  // Esc after moving the highlight returns 0 and must leave the text that the earlier Recall
  // brought in.
  EXPECT_EQ(recall({key(KEY_DOWN), key(KEY_ESC)}), 0);
  EXPECT_EQ(text(), "program Mid\n");
}

TEST_F(RecallSave, ReplacingAsksAndNoWritesNothingAndYesKeepsTheFileName) {
  set_text("old\r");
  save_as("prog");
  const std::string file = file_of("PROG");
  ASSERT_FALSE(file.empty());

  set_text("new\r");
  save_as("prog",
          {look([] { EXPECT_TRUE(screen_shows("Do you really want to replace this program?")); }),
           key('N')});
  // The question has been shown and answered with No by now, so the file must still hold the old
  // text.
  EXPECT_EQ(bytes_of(file), "old\r\n");
  save_as("prog", {key('Y')});
  EXPECT_EQ(bytes_of(file), "new\r\n");
  EXPECT_EQ(rows().size(), 1u);
  // The same single file name as before: replacing puts the new text under the name the record
  // already gives and adds no second program file.
  EXPECT_EQ(program_files(), std::vector<std::string>{file});
}

TEST_F(RecallSave, OnlyASaveThatIsDoneChangesTheProgramsName) {
  set_text("other\r");
  save_as("other");
  // The name is held padded with blanks to its field's width, so they are cut off before
  // comparing.
  auto name_is = [](const char* want) {
    std::string s = current_program_name;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s == want;
  };
  std::snprintf(current_program_name, sizeof current_program_name, "%-12s", "MYPROG1");
  // The typed X has already changed the field when Esc comes, yet the program's name must not take
  // it over.
  script({key('X'), key(KEY_ESC)});
  EXPECT_EQ(save_program(), 0);
  EXPECT_EQ(steps_left(), 0u);
  EXPECT_TRUE(name_is("MYPROG1")) << current_program_name;

  // A name typed over with that of another program, then No to replacing it.
  script({key('O'), key('T'), key('H'), key('E'), key('R'), key(KEY_ENTER), key('N')});
  EXPECT_EQ(save_program(), 0);
  EXPECT_EQ(steps_left(), 0u);
  EXPECT_TRUE(name_is("MYPROG1")) << current_program_name;
  EXPECT_EQ(rows().size(), 1u);

  save_as("zeta");
  EXPECT_TRUE(name_is("ZETA")) << current_program_name;
}

TEST_F(RecallSave, ANewNameTypedOverTheOfferedOneReplacesItWhole) {
  set_text("text\r");
  std::snprintf(current_program_name, sizeof current_program_name, "%-12s", "MYPROG1");
  // The first key typed clears the offered name: the result is BIG, where plain overtyping of
  // MYPROG1 would give BIGROG1.
  script({key('B'), key('I'), key('G'), key(KEY_ENTER)});
  EXPECT_EQ(save_program(), 0);
  // Moving first keeps the offered name for editing, also once End or Up has ended a round
  // of the field and Save reads it again (from its start).
  std::snprintf(current_program_name, sizeof current_program_name, "%-12s", "MYPROG1");
  // After End and Up the field is read again from its start with the offered name kept, so N
  // overtypes only the M: MYPROG1 becomes NYPROG1.
  script({key(KEY_END), key(KEY_UP), key('N'), key(KEY_ENTER)});
  EXPECT_EQ(save_program(), 0);
  std::snprintf(current_program_name, sizeof current_program_name, "%-12s", "MYPROG1");
  // Two moves to the right put the cursor on the P, and the hyphen overtypes it: MYPROG1 becomes
  // MY-ROG1.
  script({key(KEY_RIGHT), key(KEY_RIGHT), key('-'), key(KEY_ENTER)});
  EXPECT_EQ(save_program(), 0);
  EXPECT_EQ(steps_left(), 0u);
  std::vector<std::string> items;
  for (const LibraryRow& r : rows()) items.push_back(r.item);
  // The rows come in the order they were saved; in order of name, MY-ROG1 would stand before
  // NYPROG1.
  EXPECT_EQ(items, (std::vector<std::string>{"BIG", "NYPROG1", "MY-ROG1"}));
}

TEST_F(RecallSave, OpeningTheLibrarySweepsWhatACutSaveLeftAndNothingElse) {
  set_text("");
  save_as("empty");  // an empty program: its 0-byte file is named by a record
  const std::string empty_file = file_of("EMPTY");
  ASSERT_EQ(bytes_of(empty_file), "");
  set_text("kept\r");
  save_as("kept");
  const std::string kept_file = file_of("KEPT");
  // Leftovers of saves killed half way, and files that are none of ours.
  const std::vector<std::string> leftovers = {".6B2C4AE5.PRG.E4lip9", "6B2C4A01.PRG"};
  // Each of these misses the pattern of a leftover in one way: a hidden name not built on eight
  // hex digits, lower-case hex, no hex number, another extension, and a fitting name whose file
  // has contents.
  const std::vector<std::string> others = {".notes.txt.E4lip9", "6b2c4a02.PRG", "NOTES.PRG",
                                           "6B2C4A03.TXT", "ABCDEF12.PRG"};
  for (const std::string& f : leftovers) write_file(f, "");
  for (const std::string& f : others) write_file(f, "");
  write_file("ABCDEF12.PRG", "a user's text\r\n");  // unnamed, but not empty

  LibraryHold hold;
  ASSERT_EQ(open_program_library(hold, CANNOT_OPEN_PROGRAM_FILES), 1);
  close_program_library(hold);
  for (const std::string& f : leftovers) EXPECT_NE(access(f.c_str(), F_OK), 0) << f;
  for (const std::string& f : others) EXPECT_EQ(access(f.c_str(), F_OK), 0) << f;
  EXPECT_EQ(bytes_of(kept_file), "kept\r\n");
  // This file is as empty as the leftovers and named like them; only the record that names it
  // keeps it from being swept.
  EXPECT_EQ(access(empty_file.c_str(), F_OK), 0);
  EXPECT_EQ(rows().size(), 2u);
}

TEST_F(RecallSave, ADeletedProgramsNameIsSavedAgainAsANewRecordAndFile) {
  set_text("first\r");
  save_as("prog");
  const std::string old_file = file_of("PROG");
  ASSERT_EQ(open_table_and_index("PROG.DBF", "PROG.NDX", nullptr), 1);
  // The first save into a new library is record 1. Deleting only marks it, so the row stays in the
  // table and is counted below.
  ASSERT_EQ(db_delete(1), 0);
  db_close();
  set_text("second\r");
  save_as("prog");  // no question: the deleted record is not found
  const std::vector<LibraryRow> r = rows();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_TRUE(r[0].deleted);
  EXPECT_FALSE(r[1].deleted);
  EXPECT_EQ(r[1].item, "PROG");
  EXPECT_NE(r[1].file, old_file);
  EXPECT_EQ(bytes_of(r[1].file), "second\r\n");
  // Saving the name again leaves the deleted record's file alone, which is why the new record
  // needs a file name of its own.
  EXPECT_EQ(bytes_of(old_file), "first\r\n");
}

TEST_F(RecallSave, EnterOnTheBlankNameSavesAProgramWithABlankName) {
  clear_program_name();
  set_text("1G\r");
  script({key(KEY_ENTER)});
  EXPECT_EQ(save_program(), 0);
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0].item, "");
  EXPECT_EQ(bytes_of(rows()[0].file), "1G\r\n");
}

TEST_F(RecallSave, AFullDiskWritesNeitherFileNorRecord) {
  set_text("old\r");
  save_as("kept");
  // The new text has 4 characters, and with the 1024 that the Save window adds it comes to 1028,
  // just above what is free here.
  set_free_space_source([](const char*) -> int64_t { return 1024; });
  set_text("new\r");
  save_as("new");
  EXPECT_EQ(messages, 1);
  EXPECT_NE(message_screen.find("entry 53"), std::string::npos);
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0].item, "KEPT");
  EXPECT_EQ(program_files().size(), 1u);
  // Replacing on a full disk keeps the old text too.
  save_as("kept", {key('Y')});
  EXPECT_EQ(bytes_of(file_of("KEPT")), "old\r\n");
}

TEST_F(RecallSave, AFileThatTheClockWouldNameIsNeverOverwritten) {
  const unsigned long now = static_cast<unsigned long>(std::time(nullptr));
  std::vector<std::string> strays;
  // Takes the names of this second and the next two, so the save still meets a taken name if the
  // clock moves on a little before it runs.
  for (unsigned long s = now; s < now + 3; s++) {
    char name[32];
    std::snprintf(name, sizeof name, "%lX.PRG", s);
    // The files must have contents: an empty one with such a name and no record would be swept as
    // a leftover when the library is opened.
    write_file(name, "stray\r\n");
    strays.push_back(name);
  }
  set_text("mine\r");
  save_as("mine");
  for (const std::string& s : strays) EXPECT_EQ(bytes_of(s), "stray\r\n") << s;
  const std::string file = file_of("MINE");
  EXPECT_EQ(bytes_of(file), "mine\r\n");
  // With all three names taken, the first free one is now + 3. A slow run may give a later one,
  // hence no exact match.
  EXPECT_GE(std::stoul(file.substr(0, 8), nullptr, 16), now + 3);
}

TEST_F(RecallSave, ALibraryThatAnotherRunHoldsIsLeftAloneWithAMessage) {
  set_text("old\r");
  save_as("prog");
  const std::string table = bytes_of("PROG.DBF");
  const int other = open("PROG.DBF", O_RDONLY);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  set_text("new\r");
  for (int (*operation)() : {save_program, recall_program}) {
    // The status line holds the whole of its text.
    script({look([] {
              EXPECT_TRUE(screen_shows(LIBRARY_IN_USE));
              EXPECT_TRUE(screen_shows(LIBRARY_IN_USE_STATUS));
            }),
            key(KEY_ENTER)});
    EXPECT_EQ(operation(), 0);
    EXPECT_EQ(steps_left(), 0u);
  }
  EXPECT_EQ(pack_program_library(), PACK_HELD);
  EXPECT_EQ(bytes_of("PROG.DBF"), table);
  EXPECT_EQ(bytes_of(file_of("PROG")), "old\r\n");
  EXPECT_EQ(text(), "new\n");
  close(other);
  save_as("prog", {key('Y')});
  EXPECT_EQ(bytes_of(file_of("PROG")), "new\r\n");
}

TEST_F(RecallSave, AnIndependentReaderFindsTheTableAndTheIndexInAgreement) {
  for (const char* name : {"zeta", "alpha", "mid", "beta"}) {
    set_text(std::string(name) + "\r");
    save_as(name);
  }
  ASSERT_EQ(open_table_and_index("PROG.DBF", "PROG.NDX", nullptr), 1);
  ASSERT_EQ(db_seek("MID"), 0);
  // The record is only marked, so the reader must still list MID as deleted and yet find the table
  // and index in agreement. Packing below removes it from both.
  ASSERT_EQ(db_delete(db_recno()), 0);
  db_close();
  std::vector<std::string> seen = read_library(dir);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), "ok") << testing::PrintToString(seen);
  EXPECT_EQ(seen[0], "fields ITEM:C12 FILE:C12");
  EXPECT_NE(std::find_if(seen.begin(), seen.end(),
                         [](const std::string& l) { return l.rfind("deleted MID ", 0) == 0; }),
            seen.end());

  ASSERT_EQ(pack_program_library(), 1);
  seen = read_library(dir);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), "ok") << testing::PrintToString(seen);
  std::vector<std::string> index;
  // Cuts out the word after "index ": for ALPHA the next blank is at 11, and 11 - 6 gives its 5
  // letters. The order of the lines is the order of the index.
  for (const std::string& l : seen)
    if (l.rfind("index ", 0) == 0) index.push_back(l.substr(6, l.find(' ', 6) - 6));
  EXPECT_EQ(index, (std::vector<std::string>{"ALPHA", "BETA", "ZETA"}));
}

// Killing a save at every step that changes the disk. The child process runs Save and is
// killed with SIGKILL at the step; the library it leaves must open, agree with its index,
// and hold the old program or the new one whole, never a record without its file or its
// name; a new program's file whose record never came is found by the check.
const char* kill_at = nullptr;
int kill_in_writer(const char* step) {
  // SIGKILL cannot be caught, so no destructor runs and no buffer is flushed, as in a real sudden
  // end. With kill_at null, or at another step, the hook returns 0.
  if (kill_at && std::strcmp(step, kill_at) == 0) raise(SIGKILL);
  return 0;
}
void kill_in_save(const char* step) { kill_in_writer(step); }

TEST_F(RecallSave, ASaveKilledAtAnyStepLeavesTheOldProgramOrTheNewOneWhole) {
  std::string old_text, new_text;
  for (int i = 0; i < 300; i++) old_text += "1D" + std::to_string(i) + " 1G\r";
  for (int i = 0; i < 400; i++) new_text += "2D" + std::to_string(i) + " 2G\r";
  const auto file_bytes = [](std::string t) {
    std::string out;
    for (char c : t) out += c == '\r' ? std::string("\r\n") : std::string(1, c);
    return out;
  };
  const char* const steps[] = {"write", "sync", "rename", "file", "record", "count", "index"};
  for (bool replacing : {false, true}) {
    for (const char* step : steps) {
      SCOPED_TRACE(std::string(replacing ? "replacing, " : "new, ") + "killed at " + step);
      std::filesystem::remove_all(dir);
      std::filesystem::create_directory(dir);
      ASSERT_EQ(chdir(dir.c_str()), 0);
      set_text(old_text);
      save_as("kept");
      const std::string name = replacing ? "kept" : "fresh";
      set_text(new_text);
      std::vector<Step> keys = keys_of(name);
      keys.push_back(key(KEY_ENTER));
      if (replacing) keys.push_back(key('Y'));
      script(keys);
      clear_program_name();
      kill_at = step;
      fflush(nullptr);
      const pid_t child = fork();
      if (child == 0) {
        set_replace_fault_hook(kill_in_writer);
        set_save_step_hook(kill_in_save);
        db_set_step_hook(kill_in_save);
        save_program();
        _exit(0);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
      // Replacing never adds a record: its save has no record steps and runs to the end.
      const bool record_step = std::strcmp(step, "record") == 0 ||
                               std::strcmp(step, "count") == 0 || std::strcmp(step, "index") == 0;
      if (!(replacing && record_step)) {
        EXPECT_TRUE(killed) << "status " << status;
      }

      int kept = 0, fresh = 0;
      for (const LibraryRow& r : rows()) {
        ASSERT_FALSE(r.deleted);
        const std::string bytes = bytes_of(r.file);
        if (r.item == "KEPT") {
          kept++;
          if (replacing)
            EXPECT_TRUE(bytes == file_bytes(old_text) || bytes == file_bytes(new_text));
          else
            EXPECT_EQ(bytes, file_bytes(old_text));
        } else {
          // The record is written whole: once it is on the disk, it has its name.
          EXPECT_EQ(r.item, "FRESH");
          EXPECT_EQ(bytes, file_bytes(new_text)) << "a record without its whole file";
          fresh++;
        }
      }
      EXPECT_EQ(kept, 1);
      EXPECT_EQ(fresh, !replacing && record_step ? 1 : 0);
      LibraryCheck check;
      ASSERT_EQ(check_program_library(&check), CHECK_DONE);
      const bool orphan = !replacing && std::strcmp(step, "file") == 0;
      EXPECT_EQ(check.orphans.size(), orphan ? 1u : 0u);
      if (orphan) {
        EXPECT_EQ(bytes_of(check.orphans[0]), file_bytes(new_text));
      }
      // The library opens and works on: a later save goes through, and leaves the table and
      // its index as any reader expects them.
      set_text("after\r");
      save_as("later");
      EXPECT_EQ(bytes_of(file_of("LATER")), "after\r\n");
      std::vector<std::string> seen = read_library(dir);
      ASSERT_FALSE(seen.empty());
      EXPECT_EQ(seen.back(), "ok") << testing::PrintToString(seen);
    }
  }
  kill_at = nullptr;
}

}  // namespace

namespace {

// Whether another run could take the library's lock now.
bool library_free() {
  const int fd = open("PROG.DBF", O_RDONLY);
  const bool free = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (fd >= 0) close(fd);
  return free;
}

TEST_F(RecallSave, TheFinishedMessageComesOnceTheLibraryIsFreeAgain) {
  set_text("x\r");
  bool seen = false, free_then = false;
  type_when(
      [&] {
        if (!seen && screen_shows(WRITE_FINISHED)) {
          seen = true;
          free_then = library_free();
        }
        return false;
      },
      0);
  save_as("p");
  clear_wait_script();
  EXPECT_TRUE(seen);
  EXPECT_TRUE(free_then) << "the lock was held through the timed message";
}

// The case the re-check guards: between opening PROG.DBF for its lock and taking it, another
// run packs the library and puts a new table under the name.
TEST_F(RecallSave, ALockTakenOnATableThatWasReplacedMeanwhileIsTakenAgainOnTheNewOne) {
  set_text("old\r");
  save_as("prog");
  static int replaced = 0;
  replaced = 0;
  set_library_lock_hook([] {
    if (replaced++ == 0) {
      ASSERT_EQ(system("cp PROG.DBF PROG.DBF.packed && mv PROG.DBF.packed PROG.DBF"), 0);
    }
  });
  LibraryHold hold;
  EXPECT_EQ(lock_program_library(hold), LibraryLock::taken);
  set_library_lock_hook(nullptr);
  EXPECT_EQ(replaced, 2) << "the lock was tried again";
  struct stat held {
  }, now{};
  ASSERT_EQ(fstat(hold.lock.get(), &held), 0);
  ASSERT_EQ(stat("PROG.DBF", &now), 0);
  EXPECT_EQ(held.st_ino, now.st_ino) << "the lock must be on the table the name gives";
  close_program_library(hold);
}

// A table something else damaged: every entry of the FILE menu that opens the library says
// what is wrong and writes nothing into the folder.
TEST_F(RecallSave, ADamagedTableIsRefusedByTheFileMenuWithTheReason) {
  for (const char* name : {"a", "b", "c"}) {
    set_text(std::string(name) + "\r");
    save_as(name);
  }
  const std::string good = bytes_of("PROG.DBF");
  std::string cut = good, flipped = good;
  cut.resize(cut.size() - 30);  // the end byte, a record and a piece gone; the count says 3
  const size_t hlen = uint8_t(good[8]) | uint8_t(good[9]) << 8;
  flipped[hlen + 25 + 3] = '\x02';  // a control byte in record 2's name
  const struct {
    std::string table;
    const char* said;
  } damages[] = {{cut, "Table Cut Short: PROG.DBF holds 1 of 3 records"},
                 {flipped, "Record Damaged: PROG.DBF record 2"}};
  for (const auto& d : damages) {
    SCOPED_TRACE(d.said);
    write_file("PROG.DBF", d.table);
    std::remove("PROG.NDX");
    const std::vector<std::string> before = program_files();
    for (int (*operation)() : {recall_program, save_program, insert_program, delete_program}) {
      messages = 0;
      EXPECT_EQ(operation(), 0);
      EXPECT_EQ(messages, 1);
      EXPECT_NE(message_screen.find(CANNOT_OPEN_PROGRAM_FILES), std::string::npos)
          << message_screen;
      EXPECT_NE(message_screen.find(d.said), std::string::npos) << message_screen;
      EXPECT_NE(message_screen.find(LIBRARY_DAMAGE_ADVICE), std::string::npos) << message_screen;
    }
    EXPECT_EQ(pack_program_library(), PACK_FAILED);
    EXPECT_EQ(bytes_of("PROG.DBF"), d.table);
    EXPECT_FALSE(std::filesystem::exists("PROG.NDX"));
    EXPECT_EQ(program_files(), before);
  }
}

// A name another dBASE tool stored in lower case is the program the screen shows under it:
// saving under it asks before replacing, as for any name that exists.
TEST_F(RecallSave, ANameStoredInLowerCaseIsFoundAsTheScreenShowsIt) {
  set_text("old\r");
  save_as("mixed");
  std::string table = bytes_of("PROG.DBF");
  table.replace(table.find("MIXED"), 5, "mixed");
  write_file("PROG.DBF", table);
  std::remove("PROG.NDX");
  set_text("new\r");
  save_as("Mixed", {key('Y')});
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0].item, "mixed");
  EXPECT_EQ(bytes_of(rows()[0].file), "new\r\n");
}

}  // namespace
