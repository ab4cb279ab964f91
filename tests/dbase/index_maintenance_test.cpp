// Indexes through the table layer: the header we write, keys kept in order by appends and
// changes, and an index file that only opening and reading leaves byte for byte alone.
#include <algorithm>
#include <random>

#include "platform/dbase/ndx_file.h"
#include "tests/dbase/dbase_fixture.h"

namespace {

// Builds the number byte by byte, low byte first, so the host's byte order plays no part. Nothing
// checks the range: at + 1 must lie inside b.
uint32_t u16(const std::vector<uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }
uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

class IndexMaintenance : public DbaseTest {
 protected:
  // The index file as it is on disk, checked strictly (order and separators).
  void expect_sound_on_disk(const std::string& name, uint32_t records) {
    NdxFile x;
    ASSERT_EQ(ndx_load(x, path(name), records), 0);
    EXPECT_EQ(ndx_check(x.tree, records, true), 0);
    ndx_close(x);
  }
};

TEST_F(IndexMaintenance, NewIndexOfAnEmptyTableHasTheStandardHeader) {
  make_programs("P.DBF", {});
  ASSERT_EQ(db_index_create(path("P").c_str(), "ITEM", 0, 0), 0);  // ".NDX" is added
  std::vector<uint8_t> b = read_bytes("P.NDX");
  // Two blocks of 512 bytes: the header as block 0 and the empty root leaf as block 1, which is
  // why the root is 1 and the next free block 2.
  ASSERT_EQ(b.size(), 1024u);
  EXPECT_EQ(u32(b, 0), 1u);    // root
  EXPECT_EQ(u32(b, 4), 2u);    // next free block
  EXPECT_EQ(u32(b, 8), 0u);    // reserved
  EXPECT_EQ(u16(b, 12), 12u);  // key length
  EXPECT_EQ(u16(b, 14), 25u);  // keys per node for a 12-byte key
  EXPECT_EQ(u16(b, 16), 0u);   // character key
  EXPECT_EQ(u16(b, 18), 20u);  // group length
  EXPECT_EQ(u16(b, 20), 0u);
  EXPECT_EQ(b[23], 0);  // duplicates allowed
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[24])), "ITEM");
  EXPECT_TRUE(std::all_of(b.begin() + 512, b.end(), [](uint8_t c) { return c == 0; }));
  EXPECT_EQ(db_top(), 3);
}

TEST_F(IndexMaintenance, GroupLengthAndCapacityFollowTheKeyLength) {
  const DbFieldDef fields[] = {{"ITEM", 'C', 30, 0}, {"CODE", 'C', 1, 0}};
  ASSERT_GE(db_create(path("W.DBF").c_str(), fields, 2), 0);
  // The field name is matched without regard to case here, and blanks around it are ignored in the
  // next call.
  ASSERT_EQ(db_index_create(path("W30.NDX").c_str(), "item", 0, 0), 0);
  ASSERT_EQ(db_index_create(path("W1.NDX").c_str(), " CODE ", 1, 0), 0);
  std::vector<uint8_t> w30 = read_bytes("W30.NDX"), w1 = read_bytes("W1.NDX");
  // An entry is two 4-byte numbers and the key, rounded up to a multiple of 4, and entries start
  // at byte 4 of a block: 30 + 8 = 38 becomes 40, and 508 / 40 gives 12 entries; 1 + 8 = 9 becomes
  // 12, giving 42.
  EXPECT_EQ(u16(w30, 18), 40u);
  EXPECT_EQ(u16(w30, 14), 12u);
  EXPECT_EQ(u16(w1, 18), 12u);
  EXPECT_EQ(u16(w1, 14), 42u);
  EXPECT_EQ(w1[23], 1);
  EXPECT_EQ(db_index_create(path("X.NDX").c_str(), "NOSUCH", 0, 0), -1);
  // W1.NDX exists already, and the last argument of 1 makes the call refuse to overwrite it. This
  // and the unknown field before it account for the two reports.
  EXPECT_EQ(db_index_create(path("W1.NDX").c_str(), "CODE", 0, 1), -1);  // safety on
  ASSERT_EQ(g_reports.size(), 2u);
  EXPECT_NE(g_reports[1].find("Creating File"), std::string::npos);
}

TEST_F(IndexMaintenance, ThousandsOfRandomAppendsKeepTheIndexInOrder) {
  make_programs("P.DBF", {});
  ASSERT_EQ(db_index_create(path("P.NDX").c_str(), "ITEM", 0, 0), 0);
  std::mt19937 rng(42);
  std::vector<std::pair<std::string, long>> model;
  const long n = 4000;
  for (long r = 1; r <= n; ++r) {
    // One name in five repeats an earlier one.
    std::string name;
    if (r > 1 && rng() % 5 == 0) {
      name = model[rng() % model.size()].first;
    } else {
      for (int i = 0; i < 8; ++i) name += static_cast<char>('A' + rng() % 26);
    }
    // Record number 0 appends a record and leaves the table positioned on it, so db_recno() equals
    // r.
    ASSERT_EQ(db_replace(db_field("ITEM"), 0, name.c_str()), 0);
    ASSERT_EQ(db_recno(), r);
    model.emplace_back(name, r);
  }
  // Comparing names alone is enough: the model was filled in record order and a stable sort keeps
  // equal names that way, which is the order the index must give duplicates.
  std::stable_sort(model.begin(), model.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  auto walk = [&]() {
    std::vector<std::pair<std::string, long>> seen;
    if (db_top() == 0) do
        seen.emplace_back(field_text("ITEM"), db_recno());
      while (db_skip(1) == 0);
    return seen;
  };
  EXPECT_EQ(walk(), model);
  db_close();
  expect_sound_on_disk("P.NDX", n);
  NdxFile x;
  ASSERT_EQ(ndx_load(x, path("P.NDX"), n), 0);
  // At 25 keys per leaf, 4000 entries would fit in 160 full leaves; more than 200 blocks means
  // that splits left leaves partly filled.
  EXPECT_GT(x.tree.blocks.size(), 200u);  // many splits, several levels
  ndx_close(x);

  ASSERT_GE(db_open(path("P.DBF").c_str()), 0);
  ASSERT_EQ(db_index_open(path("P.NDX").c_str()), 0);
  EXPECT_EQ(walk(), model);
  // Every name is found, on its first record.
  for (size_t i = 0; i < model.size(); i += 97) {
    ASSERT_EQ(db_seek(model[i].first.c_str()), 0);
    // Entry i may be a later duplicate, so the expected record is looked up from the front, where
    // the lowest record number of that name comes first.
    auto first = std::find_if(model.begin(), model.end(),
                              [&](const auto& e) { return e.first == model[i].first; });
    EXPECT_EQ(db_recno(), first->second);
  }
}

TEST_F(IndexMaintenance, ChangedKeysMoveInEveryOpenIndex) {
  const DbFieldDef fields[] = {{"ITEM", 'C', 12, 0}, {"FILE", 'C', 12, 0}};
  ASSERT_GE(db_create(path("P.DBF").c_str(), fields, 2), 0);
  const char* names[] = {"MIKE", "ALPHA", "ZULU", "KILO"};
  for (const char* name : names) {
    ASSERT_EQ(db_replace(db_field("ITEM"), 0, name), 0);
    // The append above made the new record current, so FILE goes into the same record. MIKE,
    // ALPHA, ZULU and KILO become records 1 to 4.
    ASSERT_EQ(db_replace(db_field("FILE"), db_recno(), name), 0);
  }
  ASSERT_EQ(db_index_create(path("F.NDX").c_str(), "FILE", 0, 0), 0);
  ASSERT_EQ(db_index_create(path("I.NDX").c_str(), "ITEM", 0, 0), 0);  // selected
  ASSERT_EQ(db_replace(db_field("ITEM"), 3, "BRAVO"), 0);              // ZULU becomes BRAVO
  EXPECT_EQ(db_recno(), 3);
  // With ZULU now BRAVO the order is ALPHA, BRAVO, KILO, MIKE. A position left at ZULU's old place
  // would have run past the end here.
  EXPECT_EQ(db_skip(1), 0);
  EXPECT_EQ(field_text("ITEM"), "KILO");  // the position follows the moved key
  EXPECT_EQ(visible_items(), (std::vector<std::string>{"ALPHA", "BRAVO", "KILO", "MIKE"}));
  // I.NDX sets the order, yet F.NDX must lose MIKE and gain AAA for record 1; the file is read
  // back below to prove it.
  ASSERT_EQ(db_replace(db_field("FILE"), 1, "AAA"), 0);  // a key of the other index
  db_close();
  ASSERT_GE(db_open(path("P.DBF").c_str()), 0);
  ASSERT_EQ(db_index_open(path("F.NDX").c_str()), 0);
  std::vector<std::string> files;
  if (db_top() == 0) do
      files.push_back(field_text("FILE"));
    while (db_skip(1) == 0);
  EXPECT_EQ(files, (std::vector<std::string>{"AAA", "ALPHA", "KILO", "ZULU"}));
  // MIKE is no longer a key of F.NDX, so the seek stops on the next larger one, ZULU.
  EXPECT_EQ(db_seek("MIKE"), 2);
  expect_sound_on_disk("I.NDX", 4);
  expect_sound_on_disk("F.NDX", 4);
}

TEST_F(IndexMaintenance, OpeningAndReadingLeaveTheFilesUnchanged) {
  make_programs("P.DBF", {"ONE", "TWO", "THREE", "FOUR"});
  ASSERT_EQ(db_index_create(path("P.NDX").c_str(), "ITEM", 0, 0), 0);
  db_close();
  // Taken after db_close(), when creation has written all it will; a write by the reading below
  // then shows as a difference.
  std::vector<uint8_t> ndx = read_bytes("P.NDX"), dbf = read_bytes("P.DBF");
  ASSERT_GE(db_open(path("P.DBF").c_str()), 0);
  ASSERT_EQ(db_index_open(path("P.NDX").c_str()), 0);
  ASSERT_EQ(db_set_filter(hide_deleted), 0);
  EXPECT_EQ(visible_items(), (std::vector<std::string>{"FOUR", "ONE", "THREE", "TWO"}));
  EXPECT_EQ(db_seek("TWO"), 0);
  db_close();
  EXPECT_EQ(read_bytes("P.NDX"), ndx);
  EXPECT_EQ(read_bytes("P.DBF"), dbf);
}

TEST_F(IndexMaintenance, IndexOfAnotherFieldOrWidthIsRefused) {
  const DbFieldDef wide[] = {{"ITEM", 'C', 20, 0}};
  ASSERT_GE(db_create(path("W.DBF").c_str(), wide, 1), 0);
  ASSERT_EQ(db_index_create(path("W.NDX").c_str(), "ITEM", 0, 0), 0);
  db_close();
  make_programs("P.DBF", {"A"});
  EXPECT_EQ(db_index_open(path("W.NDX").c_str()), -1);  // ITEM is 12 wide here, the key 20
  ASSERT_FALSE(g_reports.empty());
  EXPECT_NE(g_reports.back().find("File is not an Index File"), std::string::npos);
  EXPECT_EQ(db_index_open(path("NONE.NDX").c_str()), -1);
  EXPECT_NE(g_reports.back().find("Opening File"), std::string::npos);
  EXPECT_EQ(visible_items(), (std::vector<std::string>{"A"}));  // the table is still usable
}

}  // namespace
