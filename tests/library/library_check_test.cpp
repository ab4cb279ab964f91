// The library's check and repair, and what a kill at any step of a delete, a pack or a repair
// leaves: the library opens, and every program's text is still in it or still on the disk for
// the repair to take in.
#include "library/library_check.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

#include "library/library_access.h"
#include "library/maintenance.h"
#include "library/program_library_pack.h"
#include "platform/dbase/db.h"
#include "platform/host/file_replace.h"
#include "tests/library/library_fixture.h"

namespace {

class LibraryCheckTest : public LibraryTest {
 protected:
  // Programs saved under these names, each with its name as its text.
  void make_library(const std::vector<std::string>& names) {
    for (const std::string& n : names) {
      set_text("1A" + n + "\r");
      save_as(n);
    }
  }
  // The texts of the library's live programs, as a set.
  std::set<std::string> stored_texts() {
    std::set<std::string> texts;
    for (const LibraryRow& r : rows())
      if (!r.deleted) texts.insert(bytes_of(r.file));
    return texts;
  }
  // Flips a bit of the deletion flag of record n of PROG.DBF.
  void damage_record(int n) {
    std::string table = bytes_of("PROG.DBF");
    const size_t hlen = uint8_t(table[8]) | uint8_t(table[9]) << 8;
    const size_t rlen = uint8_t(table[10]) | uint8_t(table[11]) << 8;
    table[hlen + (n - 1) * rlen] ^= 0x01;
    write_file("PROG.DBF", table);
  }
};

TEST_F(LibraryCheckTest, TheCheckFindsMissingFilesAndFilesNoRecordNames) {
  make_library({"A", "B", "C"});
  LibraryCheck c;
  ASSERT_EQ(check_program_library(&c), CHECK_DONE);
  EXPECT_TRUE(library_sound(c));
  EXPECT_EQ(c.programs, 3);
  std::string file_of_b;
  for (const LibraryRow& r : rows())
    if (r.item == "B") file_of_b = r.file;
  std::filesystem::rename(file_of_b, "12345678.PRG");
  ASSERT_EQ(check_program_library(&c), CHECK_DONE);
  EXPECT_FALSE(library_sound(c));
  ASSERT_EQ(c.missing_files.size(), 1u);
  EXPECT_EQ(c.missing_files[0].program, "B");
  EXPECT_EQ(c.orphans, std::vector<std::string>{"12345678.PRG"});
  const std::vector<std::string> lines = library_check_lines(c);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "B: its file " + file_of_b + " is missing"),
            lines.end());
  EXPECT_NE(
      std::find(lines.begin(), lines.end(), "12345678.PRG: a program file that no record names"),
      lines.end());
  // The repair keeps the record as it is and takes the file in under its own name.
  LibraryRepair repair;
  std::string why;
  ASSERT_EQ(repair_program_library(&repair, &why), CHECK_DONE) << why;
  ASSERT_EQ(repair.taken_in.size(), 1u);
  EXPECT_EQ(repair.taken_in[0].program, "12345678");
  EXPECT_TRUE(repair.kept_table.empty()) << "a sound table is not replaced";
  // B's record stays as it is, without its file ("" read), for its user to delete.
  EXPECT_EQ(stored_texts(), (std::set<std::string>{"", "1AA\r\n", "1AB\r\n", "1AC\r\n"}));
}

TEST_F(LibraryCheckTest, ARepairKilledAtAnyStepGoesOnWhenRunAgainAndLosesNoProgram) {
  const char* const steps[] = {"kept", "write", "sync", "rename", "record", "count", "index"};
  for (const char* step : steps) {
    for (int after = 0; after < 2; after++) {
      SCOPED_TRACE(std::string("killed at ") + step + " #" + std::to_string(after + 1));
      std::filesystem::remove_all(dir);
      std::filesystem::create_directory(dir);
      ASSERT_EQ(chdir(dir.c_str()), 0);
      make_library({"A", "B", "C", "D"});
      damage_record(2);
      write_file("0000BEEF.PRG", "1AE\r\n");  // a program file no record names
      const bool killed = killed_at(step, after, [] {
        LibraryRepair r;
        std::string why;
        repair_program_library(&r, &why);
      });
      if (!killed && after == 0) ADD_FAILURE() << "the repair never came to this step";
      LibraryRepair repair;
      std::string why;
      ASSERT_EQ(repair_program_library(&repair, &why), CHECK_DONE) << why;
      LibraryCheck c;
      ASSERT_EQ(check_program_library(&c), CHECK_DONE);
      EXPECT_TRUE(library_sound(c)) << testing::PrintToString(library_check_lines(c));
      EXPECT_EQ(stored_texts(),
                (std::set<std::string>{"1AA\r\n", "1AB\r\n", "1AC\r\n", "1AD\r\n", "1AE\r\n"}));
      EXPECT_TRUE(std::filesystem::exists("PROG.DBF.DAMAGED-1"));
    }
  }
}

TEST_F(LibraryCheckTest, ADeleteOrAPackKilledAtAnyStepLeavesASoundLibrary) {
  struct Case {
    const char* step;
    int after;
    bool packing;
  };
  const Case cases[] = {{"mark", 0, false},  {"write", 0, true}, {"sync", 0, true},
                        {"rename", 0, true}, {"write", 1, true}, {"sync", 1, true},
                        {"rename", 1, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.packing ? "pack" : "delete") + " killed at " + k.step + " #" +
                 std::to_string(k.after + 1));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directory(dir);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    make_library({"A", "B", "C"});
    if (k.packing) {
      ASSERT_EQ(delete_program_named("b"), 0);
    }
    EXPECT_TRUE(killed_at(k.step, k.after, [&] {
      if (k.packing)
        pack_program_library();
      else
        delete_program_named("b");
    }));
    // Whatever the kill left, the next pack ends with the two programs that stay, and no
    // file of the deleted one.
    EXPECT_EQ(pack_program_library(), PACK_DONE);
    EXPECT_EQ(stored_texts(), (std::set<std::string>{"1AA\r\n", "1AC\r\n"}));
    EXPECT_EQ(program_files().size(), 2u);
    LibraryCheck c;
    ASSERT_EQ(check_program_library(&c), CHECK_DONE);
    EXPECT_TRUE(library_sound(c)) << testing::PrintToString(library_check_lines(c));
  }
}

}  // namespace
