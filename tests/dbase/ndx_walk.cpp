// The plain reading of an index file (see ndx_walk.h).
#include "tests/dbase/ndx_walk.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

uint32_t u16(const std::vector<uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }
uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

// Each 512-byte block holds its key count at byte 0 and its entries from byte 4: child pointer,
// record number, key. The accessors do not check bounds, so ok() must pass for a block before the
// others are called on it.
struct Reader {
  const NdxWalk& w;
  // Block 0 is the header and never a node. In a file of 1024 bytes block 1 passes and block 2
  // does not.
  bool ok(uint32_t block) const { return block > 0 && (block + 1) * 512 <= w.bytes.size(); }
  uint32_t count(uint32_t b) const { return u16(w.bytes, b * 512); }
  size_t entry(uint32_t b, uint32_t i) const { return b * 512 + 4 + i * w.group; }
  uint32_t child(uint32_t b, uint32_t i) const { return u32(w.bytes, entry(b, i)); }
  uint32_t recno(uint32_t b, uint32_t i) const { return u32(w.bytes, entry(b, i) + 4); }
  std::string key(uint32_t b, uint32_t i) const {
    const size_t at = entry(b, i) + 8;
    return std::string(w.bytes.begin() + at, w.bytes.begin() + at + w.key_length);
  }
  bool leaf(uint32_t b) const { return child(b, 0) == 0; }
};

// Visits the subtree of b in order; returns its largest key ("" when empty), -1 depth on error.
bool visit(NdxWalk& w, const Reader& r, uint32_t b, int depth, std::string* largest) {
  // The depth limit ends the descent when child pointers form a loop.
  if (depth > 32 || !r.ok(b)) return false;
  const uint32_t n = r.count(b);
  // With groups of 20 bytes, 25 entries end at byte 504; 26 would run to 524, out of the block.
  if (4 + n * w.group > 512) return false;
  largest->clear();
  if (r.leaf(b)) {
    for (uint32_t i = 0; i < n; i++) w.entries.emplace_back(r.key(b, i), r.recno(b, i));
    if (n) *largest = r.key(b, n - 1);
    return true;
  }
  if (n == 0) w.empty_branches++;
  // The n keys separate n + 1 children; the last child has no separator to compare.
  for (uint32_t i = 0; i <= n; i++) {
    std::string below;
    if (!visit(w, r, r.child(b, i), depth + 1, &below)) return false;
    if (i < n && below != r.key(b, i)) w.bad_separators++;
    if (!below.empty()) *largest = below;
  }
  return true;
}

}  // namespace

NdxWalk ndx_walk_file(const std::string& path) {
  NdxWalk w;
  std::ifstream in(path, std::ios::binary);
  w.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // A file that cannot be opened yields no bytes and also ends here, with readable still false.
  if (w.bytes.size() < 1024) return w;
  w.root = u32(w.bytes, 0);
  w.key_length = u16(w.bytes, 12);
  w.group = u16(w.bytes, 18);
  if (w.key_length == 0 || w.group < w.key_length + 8) return w;
  Reader r{w};
  std::string largest;
  w.readable = visit(w, r, w.root, 0, &largest);
  return w;
}

bool ndx_walk_finds(const NdxWalk& w, const std::string& key, uint32_t recno) {
  Reader r{w};
  // Down by the keys, remembering the path so that the walk can go on to the next leaves.
  std::vector<std::pair<uint32_t, uint32_t>> path;
  uint32_t b = w.root;
  for (int depth = 0; depth < 32 && r.ok(b); depth++) {
    const uint32_t n = r.count(b);
    uint32_t i = 0;
    if (r.leaf(b)) {
      while (i < n && r.key(b, i) < key) i++;
      path.emplace_back(b, i);
      break;
    }
    while (i < n && r.key(b, i) < key) i++;
    // An equal separator leads into its own child, whose largest key it is, so the first of a run
    // of duplicates is not passed over. With all separators smaller, i is n, the last child.
    path.emplace_back(b, i);
    b = r.child(b, i);
  }
  if (path.empty() || !r.leaf(path.back().first)) return false;
  // Read on, leaf after leaf, while the keys are equal.
  for (int steps = 0; steps < 1000000; steps++) {
    auto [leaf, i] = path.back();
    if (i < r.count(leaf)) {
      if (r.key(leaf, i) != key) return false;
      if (r.recno(leaf, i) == recno) return true;
      path.back().second++;
      continue;
    }
    path.pop_back();
    while (!path.empty() && path.back().second >= r.count(path.back().first)) path.pop_back();
    if (path.empty()) return false;
    // Branches whose last child was done are gone from the path, so there is a next child; its
    // first children lead down to the next leaf.
    path.back().second++;
    for (uint32_t c = r.child(path.back().first, path.back().second); r.ok(c);) {
      path.emplace_back(c, 0);
      if (r.leaf(c)) break;
      c = r.child(c, 0);
    }
  }
  return false;
}
