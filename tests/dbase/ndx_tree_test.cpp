// The NDX B-tree against a sorted model: many inserts that split leaves and branches over
// several levels, removals down to nothing, and the bulk build.
#include "platform/dbase/ndx_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Entry = std::pair<std::string, uint32_t>;

std::vector<Entry> walk(const NdxTree& t) {
  std::vector<Entry> out;
  NdxCursor c;
  // The key in a block has no terminator, so the string is built from its length.
  for (bool ok = ndx_first(t, c); ok; ok = ndx_next(t, c))
    out.emplace_back(std::string(reinterpret_cast<const char*>(ndx_cursor_key(t, c)), t.key_length),
                     ndx_cursor_recno(t, c));
  return out;
}

std::vector<Entry> walk_backwards(const NdxTree& t) {
  std::vector<Entry> out;
  NdxCursor c;
  for (bool ok = ndx_last(t, c); ok; ok = ndx_prev(t, c))
    out.emplace_back(std::string(reinterpret_cast<const char*>(ndx_cursor_key(t, c)), t.key_length),
                     ndx_cursor_recno(t, c));
  std::reverse(out.begin(), out.end());
  return out;
}

// Gives between 1 and len letters out of the first alphabet ones, then blanks: with len 2 and
// alphabet 2 only six keys exist (A, B, AA, AB, BA, BB), which makes long runs of duplicates.
std::string random_key(std::mt19937& rng, uint32_t len, int alphabet) {
  std::string k(len, ' ');
  std::uniform_int_distribution<int> ch(0, alphabet - 1);
  std::uniform_int_distribution<uint32_t> used(1, len);
  uint32_t n = used(rng);
  for (uint32_t i = 0; i < n; ++i) k[i] = static_cast<char>('A' + ch(rng));
  return k;
}

const auto* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

uint32_t depth(const NdxTree& t) {
  NdxCursor c;
  ndx_first(t, c);
  return static_cast<uint32_t>(c.path.size());
}

// Key lengths give different fan-outs: 2 keys (31 per node), 30 (13 per node), 100 (4).
class NdxTreeRandom : public ::testing::TestWithParam<uint32_t> {};

// The multiset orders by key and then by record number, the same order the tree has to keep, so a
// whole walk can be compared with it at each stage.
TEST_P(NdxTreeRandom, InsertsAndRemovesKeepOrderAndStructure) {
  const uint32_t kl = GetParam();
  NdxTree t;
  ndx_init(t, kl, false);
  std::mt19937 rng(kl * 7919);
  std::multiset<Entry> model;
  const uint32_t n = 3000;
  // Few distinct short keys, so that runs of duplicates cross many leaves.
  for (uint32_t r = 1; r <= n; ++r) {
    std::string k = random_key(rng, kl, r % 3 == 0 ? 2 : 26);
    ASSERT_TRUE(ndx_insert(t, bytes(k), r));
    model.insert({k, r});
  }
  ASSERT_EQ(ndx_check(t, n, true), 0);
  EXPECT_GE(depth(t), 3u);
  std::vector<Entry> expect(model.begin(), model.end());
  ASSERT_EQ(walk(t), expect);
  ASSERT_EQ(walk_backwards(t), expect);

  // Record numbers out of order: a changed key goes in among the duplicates.
  std::vector<Entry> all(model.begin(), model.end());
  std::shuffle(all.begin(), all.end(), rng);
  for (size_t i = 0; i < all.size(); ++i) {
    ASSERT_TRUE(ndx_remove(t, bytes(all[i].first), all[i].second)) << i;
    model.erase(model.find(all[i]));
    // Every second removal puts its record back under a new key, so the tree shrinks from 3000
    // entries to 1500 and no record is in it twice.
    if (i % 2 == 0) {
      std::string k = random_key(rng, kl, 3);
      ASSERT_TRUE(ndx_insert(t, bytes(k), all[i].second));
      model.insert({k, all[i].second});
    }
    if (i % 250 == 0) {
      ASSERT_EQ(ndx_check(t, n, true), 0) << "after " << i;
    }
  }
  ASSERT_EQ(ndx_check(t, n, true), 0);
  ASSERT_EQ(walk(t), std::vector<Entry>(model.begin(), model.end()));
  // And down to nothing.
  for (const Entry& e : std::vector<Entry>(model.begin(), model.end()))
    ASSERT_TRUE(ndx_remove(t, bytes(e.first), e.second));
  // The tree is empty but n is still 3000: the argument is the number of records in the table, not
  // of entries in the tree.
  ASSERT_EQ(ndx_check(t, n, true), 0);
  EXPECT_TRUE(walk(t).empty());
  EXPECT_FALSE(ndx_remove(t, bytes(all[0].first), all[0].second));
  std::string k(kl, 'Q');
  ASSERT_TRUE(ndx_insert(t, bytes(k), 1));
  EXPECT_EQ(walk(t), (std::vector<Entry>{{k, 1}}));
}

TEST_P(NdxTreeRandom, BulkBuildMatchesInserting) {
  const uint32_t kl = GetParam();
  std::mt19937 rng(kl);
  std::vector<Entry> entries;
  for (uint32_t r = 1; r <= 2000; ++r) entries.emplace_back(random_key(rng, kl, 4), r);
  // ndx_build takes its input already in order, and pairs sort by key and then record. The keys go
  // in end to end, kl bytes each, with no separator.
  std::sort(entries.begin(), entries.end());
  std::vector<uint8_t> keys;
  std::vector<uint32_t> recs;
  for (const Entry& e : entries) {
    keys.insert(keys.end(), e.first.begin(), e.first.end());
    recs.push_back(e.second);
  }
  NdxTree t;
  t.key_length = kl;
  ndx_build(t, keys.data(), recs.data(), static_cast<uint32_t>(recs.size()));
  ASSERT_EQ(ndx_check(t, 2000, true), 0);
  ASSERT_EQ(walk(t), entries);
  // Growing after the build splits full leaves.
  std::string k = entries[entries.size() / 2].first;
  // Record 2001 is higher than any built, so it belongs behind all entries with this key, and the
  // one after it must have another key. The check then needs 2001 as its record count.
  ASSERT_TRUE(ndx_insert(t, bytes(k), 2001));
  ASSERT_EQ(ndx_check(t, 2001, true), 0);
  NdxCursor c;
  ASSERT_TRUE(ndx_find(t, c, bytes(k), 2001));
  ASSERT_TRUE(ndx_next(t, c));
  EXPECT_NE(std::string(reinterpret_cast<const char*>(ndx_cursor_key(t, c)), kl), k)
      << "the new duplicate goes after the equal keys of lower records";
}

// The build in bounded memory gives a sound tree of the same entries, whatever the count:
// counts around a full leaf and a full branch meet every way a level can end.
TEST_P(NdxTreeRandom, StreamedBuildIsSoundForEveryCount) {
  const uint32_t kl = GetParam();
  const uint32_t cap = ndx_capacity(ndx_group_length(kl));
  std::mt19937 rng(kl + 1);
  // For 100-byte keys cap is 4, and the counts are 0, 1, 3, 4, 5, 8, 20, 21, 25 and 3000. A branch
  // of 4 keys has 5 children, so 20 entries can fill two levels exactly and 21 need a third.
  for (uint32_t n : {0u, 1u, cap - 1, cap, cap + 1, 2 * cap, cap * (cap + 1), cap * (cap + 1) + 1,
                     cap * (cap + 2) + 1, 3000u}) {
    SCOPED_TRACE(n);
    std::vector<Entry> entries;
    for (uint32_t r = 1; r <= n; ++r) entries.emplace_back(random_key(rng, kl, 4), r);
    std::sort(entries.begin(), entries.end());
    NdxTree t;
    ndx_init(t, kl, false);
    // Only the header's place, block 0, is kept, so the first emitted block lands at index 1.
    t.blocks.resize(1);
    NdxStreamBuild b;
    ndx_stream_begin(
        b, kl, false,
        [](void* context, uint32_t block, const NdxBlock& bytes) {
          auto* tree = static_cast<NdxTree*>(context);
          ASSERT_EQ(block, tree->blocks.size());  // numbered in the order emitted
          tree->blocks.push_back(bytes);
        },
        &t);
    for (const Entry& e : entries) ndx_stream_add(b, bytes(e.first), e.second);
    uint32_t blocks = 0;
    t.root = ndx_stream_finish(b, &blocks);
    ASSERT_EQ(blocks, t.blocks.size());
    // The callback pushed the blocks straight into the vector, so dirty is given its one flag per
    // block here, before the tree is used.
    t.dirty.assign(blocks, 0);
    ASSERT_EQ(ndx_check(t, n, true), 0);
    ASSERT_EQ(walk(t), entries);
    // No branch without a key: a walk down every first child never meets a count of 0.
    for (uint32_t blk = 1; blk < blocks; ++blk) {
      const uint8_t* p = t.blocks[blk].data();
      // Bytes 4 to 7 are the first child pointer, which is 0 in a leaf; bytes 0 and 1 hold the key
      // count.
      const bool leaf = (p[4] | p[5] | p[6] | p[7]) == 0;
      if (!leaf) {
        EXPECT_GT(p[0] | (p[1] << 8), 0) << "block " << blk;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(KeyLengths, NdxTreeRandom, ::testing::Values(2u, 30u, 100u));

TEST(NdxTree, UniqueKeepsOnlyTheFirstRecordOfAKey) {
  NdxTree t;
  ndx_init(t, 4, true);
  EXPECT_TRUE(ndx_insert(t, bytes("AAAA"), 1));
  EXPECT_FALSE(ndx_insert(t, bytes("AAAA"), 2));
  EXPECT_TRUE(ndx_insert(t, bytes("BBBB"), 3));
  EXPECT_EQ(walk(t), (std::vector<Entry>{{"AAAA", 1}, {"BBBB", 3}}));
  std::vector<uint8_t> keys = {'C', 'C', 'C', 'C', 'C', 'C', 'C', 'C', 'D', 'D', 'D', 'D'};
  std::vector<uint32_t> recs = {1, 2, 3};
  // The unique flag from ndx_init() also rules the build: record 2 repeats CCCC and is dropped.
  // Nothing of the old tree with AAAA and BBBB remains.
  ndx_build(t, keys.data(), recs.data(), 3);
  EXPECT_EQ(walk(t), (std::vector<Entry>{{"CCCC", 1}, {"DDDD", 3}}));
}

TEST(NdxTree, FindLeavesTheCursorInTheGapOfAMissingEntry) {
  NdxTree t;
  ndx_init(t, 1, false);
  for (uint32_t r : {1u, 3u, 5u}) ASSERT_TRUE(ndx_insert(t, bytes("K"), r));
  ASSERT_TRUE(ndx_insert(t, bytes("M"), 2));
  NdxCursor c;
  EXPECT_FALSE(ndx_find(t, c, bytes("K"), 4));
  EXPECT_TRUE(c.gap);
  EXPECT_EQ(ndx_cursor_recno(t, c), 5u);  // the entry just after where (K, 4) would be
  // (Z, 1) sorts after every entry, so the cursor has a gap but no entry to stand on.
  EXPECT_FALSE(ndx_find(t, c, bytes("Z"), 1));
  EXPECT_FALSE(c.valid);
  EXPECT_TRUE(c.gap);
}

TEST(NdxTree, BulkBuildOfNothingIsAnEmptyRootLeaf) {
  NdxTree t;
  t.key_length = 12;
  ndx_build(t, nullptr, nullptr, 0);
  // Block 0 is the header's, so even a tree without entries has two blocks. The null arrays are
  // accepted with a count of 0.
  EXPECT_EQ(t.root, 1u);
  EXPECT_EQ(t.blocks.size(), 2u);
  EXPECT_EQ(ndx_check(t, 0, true), 0);
  NdxCursor c;
  EXPECT_FALSE(ndx_first(t, c));
  EXPECT_FALSE(ndx_last(t, c));
}

}  // namespace
