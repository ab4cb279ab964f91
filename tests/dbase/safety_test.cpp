// What the table layer does to the files around it when things go wrong: a full disk in the
// middle of an append, links and FIFOs planted in the working folder, and a long run of
// changes whose index other readers must still be able to search.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/dbase/file_io.h"
#include "platform/dbase/ndx_file.h"
#include "platform/host/file_replace.h"
#include "tests/dbase/dbase_fixture.h"
#include "tests/dbase/ndx_walk.h"

namespace fs = std::filesystem;

namespace {

std::string bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string key_of(const std::string& item) { return item + std::string(12 - item.size(), ' '); }

// Every live record of the open table, found again in the index file by a plain search.
void expect_every_record_reachable(const std::string& ndx, const std::vector<std::string>& items) {
  NdxWalk w = ndx_walk_file(ndx);
  ASSERT_TRUE(w.readable) << ndx;
  EXPECT_EQ(w.empty_branches, 0);
  EXPECT_EQ(w.bad_separators, 0);
  EXPECT_EQ(w.entries.size(), items.size());
  size_t missed = 0;
  for (size_t r = 0; r < items.size(); r++)
    missed += !ndx_walk_finds(w, key_of(items[r]), uint32_t(r + 1));
  EXPECT_EQ(missed, 0u) << "of " << items.size();
}

class TableSafety : public DbaseTest {
 protected:
  void TearDown() override {
    io_set_write_budget(-1);
    DbaseTest::TearDown();
  }
};

TEST_F(TableSafety, ALongRandomRunLeavesAnIndexThatPlainReadersSearch) {
  make_programs("P.DBF", {});
  ASSERT_EQ(db_index_create(path("P.NDX").c_str(), "ITEM", 0, 0), 0);
  std::mt19937 rng(1600);
  std::vector<std::string> items;
  std::multimap<std::string, size_t> by_key;  // item -> record index
  auto random_item = [&](char low, char high) {
    std::string s;
    for (int i = 0; i < 4; i++) s += char(std::uniform_int_distribution<int>(low, high)(rng));
    return s;
  };
  const int item = db_field("ITEM");
  auto change = [&](size_t r, const std::string& to) {
    for (auto it = by_key.find(items[r]); it != by_key.end(); ++it)
      if (it->second == r) {
        by_key.erase(it);
        break;
      }
    items[r] = to;
    by_key.emplace(to, r);
    ASSERT_EQ(db_replace(item, long(r + 1), to.c_str()), 0);
  };
  for (int step = 0; step < 5000; step++) {
    const int what = std::uniform_int_distribution<int>(0, 9)(rng);
    if (items.size() < 1600 && (step < 1600 || what == 0)) {
      items.push_back(random_item('B', 'Y'));
      by_key.emplace(items.back(), items.size() - 1);
      ASSERT_EQ(db_replace(item, 0, items.back().c_str()), 0);
    } else if (what < 7) {
      // The lowest keys move to the top, or the top ones to the bottom, in long waves: whole
      // leaves empty out at one end, and the branches above them lose child after child.
      const bool up = (step / 1000) % 2 == 1;
      size_t r = up ? by_key.begin()->second : std::prev(by_key.end())->second;
      change(r, up ? "Z" + random_item('A', 'Z') : "A" + random_item('A', 'Z'));
    } else if (what < 9) {
      change(std::uniform_int_distribution<size_t>(0, items.size() - 1)(rng),
             random_item('A', 'Z'));
    } else {
      ASSERT_EQ(db_delete(std::uniform_int_distribution<long>(1, long(items.size()))(rng)), 0);
    }
    if (step % 100 == 99) {
      SCOPED_TRACE(step);
      expect_every_record_reachable(path("P.NDX"), items);
      if (HasFailure()) return;
    }
  }
  EXPECT_EQ(items.size(), 1600u);
}

// Appends into a disk that fills up after a given number of bytes: each append either works
// whole or leaves the table and its index byte for byte as they were, and the index stays
// searchable. Budgets from nothing up to a few blocks meet every step of an append.
void run_appends_until_full(TableSafety& test, const std::string& dbf, const std::string& ndx,
                            const std::function<void(int64_t)>& fill_disk, int64_t budget) {
  std::vector<std::string> items;
  for (int i = 0; i < 30; i++) items.push_back("K" + std::to_string(1000 + i * 7));
  const int item = db_field("ITEM");
  for (const std::string& s : items) ASSERT_EQ(db_replace(item, 0, s.c_str()), 0);
  fill_disk(budget);
  bool full = false;
  for (int i = 0; i < 400 && !full; i++) {
    const std::string before_dbf = bytes_of(dbf), before_ndx = bytes_of(ndx);
    const std::string s = "K" + std::to_string(1003 + (i * 37) % 300);
    if (db_replace(item, 0, s.c_str()) == 0) {
      items.push_back(s);
      continue;
    }
    EXPECT_EQ(bytes_of(dbf), before_dbf) << "budget " << budget << ", append " << i;
    EXPECT_EQ(bytes_of(ndx), before_ndx) << "budget " << budget << ", append " << i;
    EXPECT_EQ(db_count(), long(items.size()));
    full = true;
  }
  EXPECT_TRUE(full) << "the disk never filled up";
  (void)test;
  fill_disk(-1);
  db_close();
  g_reports.clear();
  ASSERT_GE(db_open(dbf.c_str()), 0);
  ASSERT_EQ(db_index_open(ndx.c_str()), 0);
  EXPECT_TRUE(g_reports.empty()) << g_reports[0];
  EXPECT_EQ(db_count(), long(items.size()));
  expect_every_record_reachable(ndx, items);
  // And once there is room again, appends go on.
  ASSERT_EQ(db_replace(item, 0, "AFTER"), 0);
  items.push_back("AFTER");
  expect_every_record_reachable(ndx, items);
}

TEST_F(TableSafety, AFullDiskDuringAnAppendLeavesTableAndIndexAsTheyWere) {
  for (int64_t budget : {0, 1, 20, 25, 26, 40, 300, 511, 512, 700, 1024, 1500, 3000, 6000}) {
    SCOPED_TRACE(budget);
    db_close_all();
    fs::remove(path("P.DBF"));
    fs::remove(path("P.NDX"));
    make_programs("P.DBF", {});
    ASSERT_EQ(db_index_create(path("P.NDX").c_str(), "ITEM", 0, 0), 0);
    run_appends_until_full(*this, path("P.DBF"), path("P.NDX"), io_set_write_budget, budget);
  }
}

// A split whose new block cannot be written: the blocks go children first, so the parent on
// the disk never names a block past the end of the file (it is not written at all).
TEST_F(TableSafety, AFlushStoppedByAFullDiskNeverLeavesAParentPointingPastTheEnd) {
  NdxFile x;
  x.expression = "ITEM";
  std::vector<uint8_t> keys;
  std::vector<uint32_t> recnos;
  for (uint32_t r = 1; r <= 60; r++) {
    const std::string k = key_of("K" + std::to_string(100 + r));
    keys.insert(keys.end(), k.begin(), k.end());
    recnos.push_back(r);
  }
  x.tree.key_length = 12;
  ndx_build(x.tree, keys.data(), recnos.data(), 60);
  ASSERT_EQ(ndx_write_new(x, path("P.NDX")), 0);
  const std::string before = bytes_of(path("P.NDX"));
  // Into the first leaf, which is full: it splits, the root takes the new leaf.
  const std::string k = key_of("K1005");
  ASSERT_TRUE(ndx_insert(x.tree, reinterpret_cast<const uint8_t*>(k.data()), 61));
  io_set_write_budget(0);  // not one block more fits
  EXPECT_EQ(ndx_flush(x), -1);
  io_set_write_budget(-1);
  NdxWalk w = ndx_walk_file(path("P.NDX"));
  EXPECT_TRUE(w.readable) << "a parent names a block beyond the file";
  EXPECT_EQ(bytes_of(path("P.NDX")).size(), before.size());
  ndx_close(x);
}

// The same on a real small file system, where the test may mount one.
TEST_F(TableSafety, AFullTmpfsDuringAppendsLeavesTableAndIndexAsTheyWere) {
  const std::string mnt = path("small");
  fs::create_directory(mnt);
  if (::geteuid() != 0 || ::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << "no tmpfs to mount here; the stand-in writer covers it";
  const std::string dbf = mnt + "/P.DBF", ndx = mnt + "/P.NDX";
  for (int64_t slack : {0, 100, 3000, 5000, 9000}) {
    SCOPED_TRACE(slack);
    db_close_all();
    fs::remove(dbf);
    fs::remove(ndx);
    fs::remove(mnt + "/FILL");
    const DbFieldDef fields[] = {{"ITEM", 'C', 12, 0}, {"FILE", 'C', 12, 0}};
    ASSERT_GE(db_create(dbf.c_str(), fields, 2), 0);
    ASSERT_EQ(db_index_create(ndx.c_str(), "ITEM", 0, 0), 0);
    // Fills the file system up to `slack` bytes of what is left; -1 gives the room back.
    auto fill = [&](int64_t room) {
      if (room < 0) {
        fs::remove(mnt + "/FILL");
        return;
      }
      std::ofstream out(mnt + "/FILL", std::ios::binary);
      std::string block(4096, 'F');
      while (out.write(block.data(), block.size())) out.flush();
      out.close();
      // Give back a little, a page at a time.
      const auto size = fs::file_size(mnt + "/FILL");
      fs::resize_file(mnt + "/FILL", size > uint64_t(room) ? size - uint64_t(room) : 0);
    };
    run_appends_until_full(*this, dbf, ndx, fill, slack);
  }
  db_close_all();
  ::umount(mnt.c_str());
}

// Links and FIFOs in the working folder, under the names of the files and of the temporary
// files that older writers used.
TEST_F(TableSafety, PlantedLinksAreNeverWrittenThroughAndLinkedTablesStayLinked) {
  const std::string outside = path("../") + fs::path(dir_).filename().string() + "-outside";
  fs::create_directory(outside);
  const std::string victim = outside + "/victim";
  std::ofstream(victim) << "precious";
  for (const char* name : {"P.DBF.tmp", "P.NDX.tmp", "Q.NDX.tmp"})
    fs::create_symlink(victim, path(name));
  // The table itself lives outside; the folder has a link to it.
  make_programs("../" + fs::path(outside).filename().string() + "/P.DBF", {"A", "B", "C"});
  db_close();
  fs::create_symlink(outside + "/P.DBF", path("P.DBF"));
  ASSERT_GE(db_open(path("P.DBF").c_str()), 0);
  ASSERT_EQ(db_index_create(path("P.NDX").c_str(), "ITEM", 0, 0), 0);
  ASSERT_EQ(db_index_create(path("Q.NDX").c_str(), "FILE", 0, 0), 0);
  ASSERT_EQ(db_delete(2), 0);
  ASSERT_EQ(db_pack(), 0);
  db_close();

  EXPECT_EQ(bytes_of(victim), "precious");
  EXPECT_TRUE(fs::is_symlink(path("P.DBF")));
  ASSERT_GE(db_open(path("P.DBF").c_str()), 0);
  EXPECT_EQ(db_count(), 2);  // the file the link names was packed
  ASSERT_EQ(db_index_open(path("P.NDX").c_str()), 0);
  EXPECT_EQ(visible_items(), (std::vector<std::string>{"A", "C"}));
  db_close();
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"P.DBF", "P.DBF.tmp", "P.NDX", "P.NDX.tmp", "Q.NDX",
                                             "Q.NDX.tmp"}));
  fs::remove_all(outside);
}

TEST_F(TableSafety, AFifoOrAFolderIsNoTableAndNoIndex) {
  ASSERT_EQ(::mkfifo(path("F.DBF").c_str(), 0644), 0);
  fs::create_directory(path("D.DBF"));
  EXPECT_EQ(db_open(path("F.DBF").c_str()), -1);  // at once: a FIFO never blocks the open
  EXPECT_EQ(db_open(path("D.DBF").c_str()), -1);
  make_programs("P.DBF", {"A"});
  ASSERT_EQ(::mkfifo(path("P.NDX").c_str(), 0644), 0);
  EXPECT_EQ(db_index_open(path("P.NDX").c_str()), -1);
  // Nor is a FIFO replaced by an index built over it.
  EXPECT_EQ(db_index_create(path("P.NDX").c_str(), "ITEM", 0, 0), -1);
  struct stat st {};
  ASSERT_EQ(::lstat(path("P.NDX").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
