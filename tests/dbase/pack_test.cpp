// Packing: deleted records gone for good, the rest in their order, indexes rebuilt, and
// the files replaced whole.
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <random>
#include <string>
#include <utility>

#include "platform/dbase/ndx_file.h"
#include "platform/host/file_replace.h"
#include "tests/dbase/dbase_fixture.h"
#include "tests/dbase/ndx_walk.h"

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

// A table too large for one sorted run in memory (runs of 64 entries here): the runs go to
// temporary files and are merged back, and the index written block by block holds exactly
// the live records in (key, record) order, searchable by a plain reader. Progress comes in
// steps up to the whole.
TEST_F(Pack, LargeTablesAreSortedInRunsAndShowTheirProgress) {
  std::mt19937 rng(7);
  std::vector<std::string> items;
  for (int i = 0; i < 2500; i++)
    items.push_back(std::string(1, char('A' + rng() % 5)) + std::to_string(rng() % 40));
  make_programs("P.DBF", items);
  ASSERT_EQ(db_index_create(path("P.NDX").c_str(), "ITEM", 0, 0), 0);
  ASSERT_EQ(db_index_create(path("F.NDX").c_str(), "FILE", 1, 0), 0);
  std::vector<std::string> live;
  for (size_t r = 0; r < items.size(); r++) {
    if (r % 3 == 1) {
      ASSERT_EQ(db_delete(long(r + 1)), 0);
    } else {
      live.push_back(items[r]);
    }
  }
  db_set_pack_run_entries(64);
  static std::vector<std::pair<long, long>> steps;
  steps.clear();
  db_set_progress([](long done, long total) { steps.emplace_back(done, total); });
  ASSERT_EQ(db_pack(), 0);
  db_set_progress(nullptr);
  db_set_pack_run_entries(0);
  db_close();

  ASSERT_GE(steps.size(), 3u);
  for (size_t i = 1; i < steps.size(); i++) {
    EXPECT_GE(steps[i].first, steps[i - 1].first);
    EXPECT_EQ(steps[i].second, steps[0].second);
  }
  EXPECT_EQ(steps.back().first, steps.back().second);
  NdxWalk w = ndx_walk_file(path("P.NDX"));
  ASSERT_TRUE(w.readable);
  EXPECT_EQ(w.empty_branches, 0);
  EXPECT_EQ(w.bad_separators, 0);
  std::vector<std::pair<std::string, uint32_t>> expect;
  for (size_t r = 0; r < live.size(); r++)
    expect.emplace_back(live[r] + std::string(12 - live[r].size(), ' '), uint32_t(r + 1));
  std::sort(expect.begin(), expect.end());
  EXPECT_EQ(w.entries, expect);
  for (const auto& [key, recno] : expect) ASSERT_TRUE(ndx_walk_finds(w, key, recno)) << key;
  // The unique index keeps one record per file name: the first.
  NdxFile x;
  ASSERT_EQ(ndx_load(x, path("F.NDX"), uint32_t(live.size())), 0);
  EXPECT_EQ(ndx_check(x.tree, uint32_t(live.size()), true), 0);
  ndx_close(x);
  ASSERT_GE(db_open(path("P.DBF").c_str()), 0);
  EXPECT_EQ(db_count(), long(live.size()));
}

// A pack that fails at any step before the old files go (writing or flushing a fresh file)
// leaves them byte for byte, and no fresh file behind.
TEST_F(Pack, AFailedPackLeavesTheOldFilesWhole) {
  make_programs("P.DBF", {"DELTA", "ALPHA", "ECHO", "BRAVO"});
  ASSERT_EQ(db_index_create(path("P.NDX").c_str(), "ITEM", 0, 0), 0);
  ASSERT_EQ(db_delete(2), 0);
  const std::vector<uint8_t> dbf = read_bytes("P.DBF"), ndx = read_bytes("P.NDX");
  static int calls, fail_at;
  for (fail_at = 1; fail_at < 12; fail_at++) {
    SCOPED_TRACE(fail_at);
    calls = 0;
    set_replace_fault_hook([](const char* step) {
      const std::string s = step;
      return (s == "write" || s == "flush") && ++calls == fail_at ? ENOSPC : 0;
    });
    const int rc = db_pack();
    set_replace_fault_hook(nullptr);
    if (rc == 0) break;  // past the last step that can fail before the renames
    EXPECT_EQ(read_bytes("P.DBF"), dbf);
    EXPECT_EQ(read_bytes("P.NDX"), ndx);
    size_t files = 0;
    for (auto it = std::filesystem::directory_iterator(dir_);
         it != std::filesystem::directory_iterator(); ++it)
      files++;
    EXPECT_EQ(files, 2u);
    ASSERT_EQ(db_count(), 4);
  }
  EXPECT_GT(fail_at, 3);
  EXPECT_EQ(db_count(), 3);
}

}  // namespace
