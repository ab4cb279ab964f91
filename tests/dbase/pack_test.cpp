// Packing: deleted records gone for good, the rest in their order, indexes rebuilt, and
// the files replaced whole.
#include <filesystem>

#include "platform/dbase/ndx_file.h"
#include "tests/dbase/dbase_fixture.h"

namespace {

class Pack : public DbaseTest {};

TEST_F(Pack, RemovesDeletedRecordsKeepsOrderAndRebuildsTheIndex) {
  make_programs("P.DBF", {"DELTA", "ALPHA", "ECHO", "BRAVO", "CHARLIE", "ALPHA"});
  ASSERT_EQ(db_index_create(path("P.NDX").c_str(), "ITEM", 0, 0), 0);
  for (long r : {2L, 3L, 5L}) ASSERT_EQ(db_delete(r), 0);
  ASSERT_EQ(db_pack(), 0);
  EXPECT_EQ(db_count(), 3);
  EXPECT_EQ(visible_items(), (std::vector<std::string>{"ALPHA", "BRAVO", "DELTA"}));
  // The remaining records in their old relative order, renumbered.
  struct Expect {
    long recno;
    const char* item;
    const char* file;
  } expect[] = {{1, "DELTA", "1.PRG"}, {2, "BRAVO", "4.PRG"}, {3, "ALPHA", "6.PRG"}};
  for (const Expect& e : expect) {
    ASSERT_EQ(db_go(e.recno), 0);
    EXPECT_EQ(field_text("ITEM"), e.item);
    EXPECT_EQ(field_text("FILE"), e.file);
    EXPECT_EQ(db_deleted(), 0);
  }
  ASSERT_EQ(db_seek("ALPHA"), 0);
  EXPECT_EQ(db_recno(), 3);
  // Still usable after the pack: appends go to the new file and index.
  ASSERT_EQ(db_replace(db_field("ITEM"), 0, "AARDVARK"), 0);
  db_close();

  std::vector<uint8_t> b = read_bytes("P.DBF");
  const size_t hlen = b[8] | (b[9] << 8), rlen = b[10] | (b[11] << 8);
  EXPECT_EQ(b.size(), hlen + 4 * rlen + 1);
  EXPECT_EQ(b[4], 4);
  EXPECT_EQ(b.back(), 0x1A);
  NdxFile x;
  ASSERT_EQ(ndx_load(x, path("P.NDX"), 4), 0);
  EXPECT_EQ(ndx_check(x.tree, 4, true), 0);
  ndx_close(x);
  for (const auto& entry : std::filesystem::directory_iterator(dir_))
    EXPECT_EQ(entry.path().extension(), entry.path().filename() == "P.DBF" ? ".DBF" : ".NDX")
        << "left behind: " << entry.path();

  ASSERT_GE(db_open(path("P.DBF").c_str()), 0);
  ASSERT_EQ(db_index_open(path("P.NDX").c_str()), 0);
  EXPECT_EQ(visible_items(), (std::vector<std::string>{"AARDVARK", "ALPHA", "BRAVO", "DELTA"}));
}

TEST_F(Pack, EverythingDeletedLeavesAnEmptyTable) {
  make_programs("P.DBF", {"A", "B"});
  ASSERT_EQ(db_index_create(path("P.NDX").c_str(), "ITEM", 0, 0), 0);
  ASSERT_EQ(db_delete(1), 0);
  ASSERT_EQ(db_delete(2), 0);
  ASSERT_EQ(db_pack(), 0);
  EXPECT_EQ(db_count(), 0);
  EXPECT_EQ(db_top(), 3);
  db_close();
  EXPECT_EQ(read_bytes("P.NDX").size(), 1024u);
  std::vector<uint8_t> b = read_bytes("P.DBF");
  EXPECT_EQ(b.size(), size_t(b[8] | (b[9] << 8)) + 1);
}

TEST_F(Pack, ATableWithNothingDeletedIsUnchangedInContent) {
  make_programs("P.DBF", {"C", "A", "B"});
  db_close();
  std::vector<uint8_t> before = read_bytes("P.DBF");
  ASSERT_GE(db_open(path("P.DBF").c_str()), 0);
  ASSERT_EQ(db_pack(), 0);
  db_close();
  std::vector<uint8_t> after = read_bytes("P.DBF");
  ASSERT_EQ(after.size(), before.size());
  // Only the date of the last change may differ.
  before[1] = after[1];
  before[2] = after[2];
  before[3] = after[3];
  EXPECT_EQ(after, before);
}

}  // namespace
