// The NDX B-tree in memory: checking, walking, inserting with splits, removing, bulk build.
#include "platform/dbase/ndx_tree.h"

#include <algorithm>
#include <cstring>

#include "platform/dbase/byte_order.h"

namespace {

constexpr uint32_t NDX_BLOCK = 512;

// Raw access to a node block.
uint32_t count_of(const NdxTree& t, uint32_t b) { return get_u16(t.blocks[b].data()); }
const uint8_t* entry(const NdxTree& t, uint32_t b, uint32_t i) {
  return t.blocks[b].data() + 4 + i * t.group_length;
}
uint32_t child_of(const NdxTree& t, uint32_t b, uint32_t i) { return get_u32(entry(t, b, i)); }
uint32_t recno_of(const NdxTree& t, uint32_t b, uint32_t i) { return get_u32(entry(t, b, i) + 4); }
const uint8_t* key_of(const NdxTree& t, uint32_t b, uint32_t i) { return entry(t, b, i) + 8; }
bool is_leaf(const NdxTree& t, uint32_t b) { return child_of(t, b, 0) == 0; }

int compare(const uint8_t* a, const uint8_t* b, uint32_t len) { return std::memcmp(a, b, len); }

// A node taken apart for changing. A leaf has no children; a branch has n + 1.
struct Node {
  bool leaf = true;
  std::vector<uint32_t> child;
  std::vector<uint32_t> recno;
  std::vector<uint8_t> keys;
  uint32_t n() const { return static_cast<uint32_t>(recno.size()); }
};

Node decode(const NdxTree& t, uint32_t b) {
  Node node;
  uint32_t n = count_of(t, b);
  node.leaf = is_leaf(t, b);
  for (uint32_t i = 0; i < n; ++i) {
    node.recno.push_back(node.leaf ? recno_of(t, b, i) : 0);
    node.keys.insert(node.keys.end(), key_of(t, b, i), key_of(t, b, i) + t.key_length);
    if (!node.leaf) node.child.push_back(child_of(t, b, i));
  }
  if (!node.leaf) node.child.push_back(child_of(t, b, n));
  return node;
}

void encode(NdxTree& t, uint32_t b, const Node& node, uint32_t height) {
  ndx_touch(t, b, height);
  NdxBlock& blk = t.blocks[b];
  blk.fill(0);
  put_u16(blk.data(), node.n());
  for (uint32_t i = 0; i < node.n(); ++i) {
    uint8_t* e = blk.data() + 4 + i * t.group_length;
    if (!node.leaf) put_u32(e, node.child[i]);
    put_u32(e + 4, node.recno[i]);
    std::memcpy(e + 8, node.keys.data() + size_t(i) * t.key_length, t.key_length);
  }
  if (!node.leaf) put_u32(blk.data() + 4 + node.n() * t.group_length, node.child[node.n()]);
}

uint32_t allocate(NdxTree& t) {
  t.blocks.push_back(NdxBlock{});
  t.dirty.push_back(0);
  return static_cast<uint32_t>(t.blocks.size() - 1);
}

// The height above the leaves of the block at path[level].
uint32_t height_at(const std::vector<NdxStep>& path, size_t level) {
  return static_cast<uint32_t>(path.size() - 1 - level);
}

// The largest key under block b, down the last children to a leaf; nullptr for an empty leaf.
const uint8_t* subtree_max(const NdxTree& t, uint32_t b) {
  for (int guard = 0; !is_leaf(t, b) && guard < 64; ++guard) b = child_of(t, b, count_of(t, b));
  const uint32_t n = count_of(t, b);
  return n ? key_of(t, b, n - 1) : nullptr;
}

// Sets every separator of a branch to the largest key under its child.
void refresh_separators(const NdxTree& t, Node& node) {
  for (uint32_t i = 0; i < node.n(); ++i)
    if (const uint8_t* m = subtree_max(t, node.child[i]))
      std::memcpy(node.keys.data() + size_t(i) * t.key_length, m, t.key_length);
}

const uint8_t* node_key(const NdxTree& t, const Node& node, uint32_t i) {
  return node.keys.data() + size_t(i) * t.key_length;
}

// Pushes the path from block b down its leftmost (or rightmost) edge to a leaf. The leaf
// step's slot is 0 (or its count, i.e. after its last entry).
void descend(const NdxTree& t, NdxCursor& c, uint32_t b, bool rightmost) {
  for (;;) {
    uint32_t n = count_of(t, b);
    if (is_leaf(t, b)) {
      c.path.push_back({b, rightmost ? n : 0});
      return;
    }
    uint32_t slot = rightmost ? n : 0;
    c.path.push_back({b, slot});
    b = child_of(t, b, slot);
  }
}

// From a leaf step whose slot may be at or past its count, moves to the next real entry.
bool settle_forward(const NdxTree& t, NdxCursor& c) {
  c.gap = false;
  for (;;) {
    NdxStep& leaf = c.path.back();
    if (leaf.slot < count_of(t, leaf.block)) return c.valid = true;
    c.path.pop_back();
    while (!c.path.empty()) {
      NdxStep& s = c.path.back();
      if (s.slot < count_of(t, s.block)) {
        ++s.slot;
        break;
      }
      c.path.pop_back();
    }
    if (c.path.empty()) return c.valid = false;
    descend(t, c, child_of(t, c.path.back().block, c.path.back().slot), false);
  }
}

// From a leaf step whose slot is one past the wanted entry, moves to the previous entry.
bool settle_backward(const NdxTree& t, NdxCursor& c) {
  c.gap = false;
  for (;;) {
    NdxStep& leaf = c.path.back();
    if (leaf.slot > 0) {
      --leaf.slot;
      return c.valid = true;
    }
    c.path.pop_back();
    while (!c.path.empty()) {
      NdxStep& s = c.path.back();
      if (s.slot > 0) {
        --s.slot;
        break;
      }
      c.path.pop_back();
    }
    if (c.path.empty()) return c.valid = false;
    descend(t, c, child_of(t, c.path.back().block, c.path.back().slot), true);
  }
}

// Descends to the first entry whose key is >= key (strict: > key) over len bytes.
bool seek(const NdxTree& t, NdxCursor& c, const uint8_t* key, uint32_t len, bool strict) {
  c.path.clear();
  uint32_t b = t.root;
  for (;;) {
    uint32_t n = count_of(t, b);
    uint32_t i = 0;
    while (i < n) {
      int r = compare(key_of(t, b, i), key, len);
      if (strict ? r > 0 : r >= 0) break;
      ++i;
    }
    c.path.push_back({b, i});
    if (is_leaf(t, b)) break;
    b = child_of(t, b, i);
  }
  return settle_forward(t, c);
}

// The path to the very end: after the last entry of the rightmost leaf.
void path_to_end(const NdxTree& t, NdxCursor& c) {
  c.path.clear();
  descend(t, c, t.root, true);
}

// Node at path[level] now has a smaller or larger largest key: fix the one separator
// above it that names it (the first ancestor reached through a non-rightmost child).
void propagate_max(NdxTree& t, const std::vector<NdxStep>& path, size_t level,
                   const uint8_t* max_key) {
  std::vector<uint8_t> key(max_key, max_key + t.key_length);
  while (level > 0) {
    const NdxStep& up = path[level - 1];
    if (up.slot < count_of(t, up.block)) {
      Node p = decode(t, up.block);
      std::memcpy(p.keys.data() + size_t(up.slot) * t.key_length, key.data(), t.key_length);
      encode(t, up.block, p, height_at(path, level - 1));
      return;
    }
    --level;
  }
}

void insert_at(NdxTree& t, const std::vector<NdxStep>& path, const uint8_t* key, uint32_t recno) {
  size_t level = path.size() - 1;
  Node node = decode(t, path[level].block);
  uint32_t slot = path[level].slot;
  node.recno.insert(node.recno.begin() + slot, recno);
  node.keys.insert(node.keys.begin() + size_t(slot) * t.key_length, key, key + t.key_length);

  while (node.n() > t.max_keys) {
    uint32_t n = node.n();
    uint32_t h = n / 2;
    Node right;
    right.leaf = node.leaf;
    std::vector<uint8_t> up_key;
    if (node.leaf) {
      // Left keeps entries [0, h); its largest key becomes the separator.
      right.recno.assign(node.recno.begin() + h, node.recno.end());
      right.keys.assign(node.keys.begin() + size_t(h) * t.key_length, node.keys.end());
      up_key.assign(node_key(t, node, h - 1), node_key(t, node, h - 1) + t.key_length);
      node.recno.resize(h);
      node.keys.resize(size_t(h) * t.key_length);
    } else {
      // Left keeps separators [0, h) and children [0, h]; separator h moves up.
      right.recno.assign(node.recno.begin() + h + 1, node.recno.end());
      right.keys.assign(node.keys.begin() + size_t(h + 1) * t.key_length, node.keys.end());
      right.child.assign(node.child.begin() + h + 1, node.child.end());
      up_key.assign(node_key(t, node, h), node_key(t, node, h) + t.key_length);
      node.recno.resize(h);
      node.keys.resize(size_t(h) * t.key_length);
      node.child.resize(h + 1);
    }
    uint32_t left_block = path[level].block;
    uint32_t right_block = allocate(t);
    encode(t, right_block, right, height_at(path, level));
    encode(t, left_block, node, height_at(path, level));
    if (level == 0) {
      Node root;
      root.leaf = false;
      root.child = {left_block, right_block};
      root.recno = {0};
      root.keys = up_key;
      uint32_t rb = allocate(t);
      encode(t, rb, root, height_at(path, 0) + 1);
      t.root = rb;
      ndx_touch(t, 0, 0);
      return;
    }
    --level;
    Node parent = decode(t, path[level].block);
    uint32_t c = path[level].slot;
    parent.recno.insert(parent.recno.begin() + c, 0);
    parent.keys.insert(parent.keys.begin() + size_t(c) * t.key_length, up_key.begin(),
                       up_key.end());
    parent.child.insert(parent.child.begin() + c + 1, right_block);
    node = std::move(parent);
  }
  encode(t, path[level].block, node, height_at(path, level));
}

// The branch at path[level] is left with one child and no key. A neighbour under the same
// parent takes that child (the branch then goes), or, when the neighbour is full, gives the
// branch one of its children. The set of keys under the parent does not change, so nothing
// above it does; a parent left with one child is mended the same way, up to the root, which
// collapse_root shortens instead.
void mend_lonely_branch(NdxTree& t, const std::vector<NdxStep>& path, size_t level) {
  while (level > 0) {
    const uint32_t height = height_at(path, level);
    const size_t gl = level - 1;
    Node g = decode(t, path[gl].block);
    if (g.n() == 0) return;  // a foreign tree's lonely chain: the walks cope with it
    const uint32_t cp = path[gl].slot;
    const uint32_t s = cp > 0 ? cp - 1 : cp + 1;
    const uint32_t pb = path[level].block, sb = g.child[s];
    Node p = decode(t, pb);
    Node sib = decode(t, sb);
    const uint32_t x = p.child[0];
    const size_t kl = t.key_length;
    if (sib.n() + 1 <= t.max_keys) {
      // The sibling takes the lonely child; the branch leaves its parent.
      if (s < cp) {
        sib.child.push_back(x);
      } else {
        sib.child.insert(sib.child.begin(), x);
      }
      sib.recno.push_back(0);
      sib.keys.resize(sib.keys.size() + kl);
      refresh_separators(t, sib);
      encode(t, sb, sib, height);
      g.child.erase(g.child.begin() + cp);
      g.recno.pop_back();
      g.keys.erase(g.keys.end() - kl, g.keys.end());
      refresh_separators(t, g);
      encode(t, path[gl].block, g, height + 1);
      if (g.n() > 0) return;
      level = gl;  // the parent is now the lonely one
      continue;
    }
    // The sibling is full: it gives the branch the child nearest to it.
    if (s < cp) {
      p.child.insert(p.child.begin(), sib.child.back());
      sib.child.pop_back();
    } else {
      p.child.push_back(sib.child.front());
      sib.child.erase(sib.child.begin());
    }
    sib.recno.pop_back();
    sib.keys.erase(sib.keys.end() - kl, sib.keys.end());
    p.recno.push_back(0);
    p.keys.resize(p.keys.size() + kl);
    refresh_separators(t, sib);
    refresh_separators(t, p);
    encode(t, sb, sib, height);
    encode(t, pb, p, height);
    refresh_separators(t, g);
    encode(t, path[gl].block, g, height + 1);
    return;
  }
}

// The node at path[level] has lost its last entry or child: take it out of its parent.
void unlink_empty(NdxTree& t, const std::vector<NdxStep>& path, size_t level) {
  for (;;) {
    if (level == 0) {
      encode(t, path[0].block, Node{}, 0);  // the root becomes an empty leaf
      return;
    }
    size_t pl = level - 1;
    Node p = decode(t, path[pl].block);
    uint32_t c = path[pl].slot;
    if (p.n() == 0) {  // its only child is gone, so the parent is empty too
      level = pl;
      continue;
    }
    const bool rightmost = c == p.n();
    if (!rightmost) {
      p.keys.erase(p.keys.begin() + size_t(c) * t.key_length,
                   p.keys.begin() + size_t(c + 1) * t.key_length);
      p.recno.erase(p.recno.begin() + c);
      p.child.erase(p.child.begin() + c);
    } else {
      // The rightmost child went: the child before it is now rightmost, and its separator,
      // the parent's new largest key, leaves the node.
      p.keys.resize(size_t(p.n() - 1) * t.key_length);
      p.recno.pop_back();
      p.child.pop_back();
    }
    encode(t, path[pl].block, p, height_at(path, pl));
    if (rightmost) {
      if (const uint8_t* m = subtree_max(t, path[pl].block)) {
        std::vector<uint8_t> new_max(m, m + t.key_length);
        propagate_max(t, path, pl, new_max.data());
      }
    }
    if (p.n() == 0) mend_lonely_branch(t, path, pl);
    return;
  }
}

void collapse_root(NdxTree& t) {
  while (!is_leaf(t, t.root) && count_of(t, t.root) == 0) {
    t.root = child_of(t, t.root, 0);
    ndx_touch(t, 0, 0);
  }
}

}  // namespace

uint32_t ndx_group_length(uint32_t key_length) { return (key_length + 8 + 3) & ~3u; }

uint32_t ndx_capacity(uint32_t group_length) { return (NDX_BLOCK - 8) / group_length; }

void ndx_init(NdxTree& t, uint32_t key_length, bool unique) {
  t.key_length = key_length;
  t.group_length = ndx_group_length(key_length);
  t.max_keys = ndx_capacity(t.group_length);
  t.unique = unique;
  t.blocks.assign(2, NdxBlock{});
  t.dirty.assign(2, 0);
  t.dirty_list.clear();
  t.marked = false;
  t.saved.clear();
  ndx_touch(t, 0, 0);
  ndx_touch(t, 1, 0);
  t.root = 1;
}

void ndx_touch(NdxTree& t, uint32_t b, uint32_t height) {
  if (t.dirty[b] == 0) {
    if (t.marked && b < t.mark_blocks) t.saved.emplace_back(b, t.blocks[b]);
    t.dirty_list.push_back(b);
  }
  t.dirty[b] = std::max(t.dirty[b], height + 1);
}

void ndx_mark(NdxTree& t) {
  t.marked = true;
  t.mark_root = t.root;
  t.mark_blocks = t.blocks.size();
  t.saved.clear();
}

void ndx_unmark(NdxTree& t) {
  t.marked = false;
  t.saved.clear();
}

void ndx_undo(NdxTree& t) {
  if (!t.marked) return;
  std::vector<std::pair<uint32_t, NdxBlock>> saved = std::move(t.saved);
  t.blocks.resize(t.mark_blocks);
  t.dirty.assign(t.mark_blocks, 0);
  t.dirty_list.clear();
  t.root = t.mark_root;
  t.marked = false;
  // Each restored block is dirty again: the file may hold the changed one.
  for (auto& [b, image] : saved) {
    t.blocks[b] = image;
    ndx_touch(t, b, 0);
  }
  ndx_touch(t, 0, 0);
}

void ndx_build(NdxTree& t, const uint8_t* keys, const uint32_t* recnos, uint32_t n) {
  ndx_init(t, t.key_length, t.unique);
  if (n == 0) return;
  const uint32_t kl = t.key_length;
  struct Item {
    uint32_t block;
    const uint8_t* max_key;
  };
  std::vector<Item> level;
  // Leaves, the first in block 1.
  Node leaf;
  bool first_leaf = true;
  auto flush_leaf = [&]() {
    uint32_t b = first_leaf ? 1 : allocate(t);
    first_leaf = false;
    encode(t, b, leaf, 0);
    level.push_back({b, nullptr});
    leaf = Node{};
  };
  const uint8_t* last_key = nullptr;
  std::vector<const uint8_t*> leaf_max;
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* k = keys + size_t(i) * kl;
    if (t.unique && last_key && compare(last_key, k, kl) == 0) continue;
    leaf.recno.push_back(recnos[i]);
    leaf.keys.insert(leaf.keys.end(), k, k + kl);
    last_key = k;
    if (leaf.n() == t.max_keys) {
      flush_leaf();
      level.back().max_key = k;
    }
  }
  if (leaf.n() > 0) {
    flush_leaf();
    level.back().max_key = last_key;
  }
  // Branch levels until one node is left. A group of g children has g - 1 separators.
  const size_t fan = t.max_keys + 1;
  uint32_t height = 0;
  while (level.size() > 1) {
    ++height;
    std::vector<Item> upper;
    size_t i = 0;
    while (i < level.size()) {
      size_t g = std::min(fan, level.size() - i);
      // Never leave a last group of one child: borrow one from the group before.
      if (level.size() - i > fan && level.size() - i - fan == 1) g = fan - 1;
      Node br;
      br.leaf = false;
      for (size_t j = 0; j < g; ++j) {
        br.child.push_back(level[i + j].block);
        if (j + 1 < g) {
          br.recno.push_back(0);
          br.keys.insert(br.keys.end(), level[i + j].max_key, level[i + j].max_key + kl);
        }
      }
      uint32_t b = allocate(t);
      encode(t, b, br, height);
      upper.push_back({b, level[i + g - 1].max_key});
      i += g;
    }
    level = std::move(upper);
  }
  t.root = level[0].block;
  ndx_touch(t, 0, 0);
}

namespace {

void stream_push(NdxStreamBuild& b, size_t level, uint32_t child, const uint8_t* max_key);

// Encodes and emits one node of a level; it then belongs to the level above.
void stream_emit(NdxStreamBuild& b, size_t level, const std::vector<uint32_t>& child,
                 const std::vector<uint8_t>& keys, const std::vector<uint8_t>& max_keys) {
  NdxBlock blk{};
  const uint32_t kl = b.key_length;
  const bool leaf = level == 0;
  const uint32_t n = leaf ? uint32_t(child.size()) : uint32_t(child.size()) - 1;
  put_u16(blk.data(), n);
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t* e = blk.data() + 4 + i * b.group_length;
    if (leaf) {
      put_u32(e + 4, child[i]);
      std::memcpy(e + 8, keys.data() + size_t(i) * kl, kl);
    } else {
      put_u32(e, child[i]);
      std::memcpy(e + 8, max_keys.data() + size_t(i) * kl, kl);
    }
  }
  if (!leaf) put_u32(blk.data() + 4 + n * b.group_length, child[n]);
  const uint32_t block = b.next_block++;
  b.emit(b.context, block, blk);
  const uint8_t* largest =
      leaf ? keys.data() + size_t(n - 1) * kl : max_keys.data() + size_t(child.size() - 1) * kl;
  NdxStreamLevel& L = b.levels[level];
  // The first node of a level waits: if it stays the only one, it is the root.
  if (L.emitted++ == 0) {
    L.first_block = block;
    L.first_max.assign(largest, largest + kl);
    return;
  }
  if (L.emitted == 2) stream_push(b, level + 1, L.first_block, L.first_max.data());
  stream_push(b, level + 1, block, largest);
}

// Level full: the open node is finished; the one held before it goes out.
void stream_close_open(NdxStreamBuild& b, size_t level) {
  NdxStreamLevel& L = b.levels[level];
  if (L.has_held) {
    std::vector<uint32_t> c = std::move(L.held_child);
    std::vector<uint8_t> k = std::move(L.held_keys), m = std::move(L.held_max);
    L.has_held = false;
    stream_emit(b, level, c, k, m);
  }
  NdxStreamLevel& M = b.levels[level];
  M.held_child = std::move(M.child);
  M.held_keys = std::move(M.keys);
  M.held_max = std::move(M.max_keys);
  M.has_held = true;
  M.child.clear();
  M.keys.clear();
  M.max_keys.clear();
}

void stream_push(NdxStreamBuild& b, size_t level, uint32_t child, const uint8_t* max_key) {
  if (b.levels.size() <= level) b.levels.resize(level + 1);
  NdxStreamLevel& L = b.levels[level];
  const size_t fan = b.max_keys + 1;
  if (L.child.size() == fan) stream_close_open(b, level);
  NdxStreamLevel& M = b.levels[level];
  M.child.push_back(child);
  M.max_keys.insert(M.max_keys.end(), max_key, max_key + b.key_length);
}

}  // namespace

void ndx_stream_begin(NdxStreamBuild& b, uint32_t key_length, bool unique,
                      void (*emit)(void*, uint32_t, const NdxBlock&), void* context) {
  b = NdxStreamBuild{};
  b.key_length = key_length;
  b.group_length = ndx_group_length(key_length);
  b.max_keys = ndx_capacity(b.group_length);
  b.unique = unique;
  b.levels.resize(1);
  b.emit = emit;
  b.context = context;
}

void ndx_stream_add(NdxStreamBuild& b, const uint8_t* key, uint32_t recno) {
  const uint32_t kl = b.key_length;
  if (b.unique && b.any && compare(b.last_key.data(), key, kl) == 0) return;
  b.last_key.assign(key, key + kl);
  b.any = true;
  NdxStreamLevel& L = b.levels[0];
  if (L.child.size() == b.max_keys) {
    // A full leaf needs no holding back: leaves may end short.
    std::vector<uint32_t> c = std::move(L.child);
    std::vector<uint8_t> k = std::move(L.keys);
    L.child.clear();
    L.keys.clear();
    stream_emit(b, 0, c, k, {});
  }
  NdxStreamLevel& M = b.levels[0];
  M.child.push_back(recno);
  M.keys.insert(M.keys.end(), key, key + kl);
}

uint32_t ndx_stream_finish(NdxStreamBuild& b, uint32_t* blocks) {
  const uint32_t kl = b.key_length;
  if (!b.any) {
    NdxBlock empty{};
    b.emit(b.context, b.next_block++, empty);
    *blocks = b.next_block;
    return 1;
  }
  {
    std::vector<uint32_t> c = std::move(b.levels[0].child);
    std::vector<uint8_t> k = std::move(b.levels[0].keys);
    stream_emit(b, 0, c, k, {});
  }
  uint32_t root = 0;
  for (size_t level = 0; level < b.levels.size(); ++level) {
    NdxStreamLevel& L = b.levels[level];
    if (level > 0) {
      // The open node must not end with one child: the held one gives it its last.
      if (L.child.size() == 1 && L.has_held) {
        L.child.insert(L.child.begin(), L.held_child.back());
        L.max_keys.insert(L.max_keys.begin(), L.held_max.end() - kl, L.held_max.end());
        L.held_child.pop_back();
        L.held_max.erase(L.held_max.end() - kl, L.held_max.end());
      }
      if (L.has_held) {
        std::vector<uint32_t> c = std::move(L.held_child);
        std::vector<uint8_t> m = std::move(L.held_max);
        b.levels[level].has_held = false;
        stream_emit(b, level, c, {}, m);
      }
      NdxStreamLevel& M = b.levels[level];
      if (!M.child.empty()) {
        std::vector<uint32_t> c = std::move(M.child);
        std::vector<uint8_t> m = std::move(M.max_keys);
        M.child.clear();
        M.max_keys.clear();
        stream_emit(b, level, c, {}, m);
      }
    }
    if (b.levels[level].emitted == 1) {
      root = b.levels[level].first_block;
      break;
    }
  }
  *blocks = b.next_block;
  return root;
}

int ndx_check(const NdxTree& t, uint32_t records, bool strict) {
  const uint32_t nblocks = static_cast<uint32_t>(t.blocks.size());
  if (t.group_length < t.key_length + 8 || t.group_length > NDX_BLOCK - 8) return -1;
  if (t.root < 1 || t.root >= nblocks) return -1;
  std::vector<uint8_t> seen(nblocks, 0);
  struct Item {
    uint32_t block;
    uint32_t depth;
  };
  std::vector<Item> stack{{t.root, 0}};
  long leaf_depth = -1;
  while (!stack.empty()) {
    Item it = stack.back();
    stack.pop_back();
    if (seen[it.block]) return -1;  // a cycle, or a block shared by two parents
    seen[it.block] = 1;
    uint32_t n = count_of(t, it.block);
    if (is_leaf(t, it.block)) {
      if (4 + n * t.group_length > NDX_BLOCK) return -1;
      if (leaf_depth < 0) leaf_depth = it.depth;
      if (leaf_depth != static_cast<long>(it.depth)) return -1;
      for (uint32_t i = 0; i < n; ++i) {
        uint32_t r = recno_of(t, it.block, i);
        if (r < 1 || r > records) return -1;
      }
    } else {
      if (4 + n * t.group_length + 4 > NDX_BLOCK) return -1;
      for (uint32_t i = 0; i <= n; ++i) {
        uint32_t ch = child_of(t, it.block, i);
        if (ch < 1 || ch >= nblocks) return -1;
        stack.push_back({ch, it.depth + 1});
      }
    }
  }
  if (!strict) return 0;

  // Order of the entries, and each separator equal to the largest key under it.
  NdxCursor c;
  const uint8_t* prev_key = nullptr;
  uint32_t prev_rec = 0;
  for (bool ok = ndx_first(t, c); ok; ok = ndx_next(t, c)) {
    const uint8_t* k = ndx_cursor_key(t, c);
    uint32_t r = ndx_cursor_recno(t, c);
    if (prev_key) {
      int cmp = compare(prev_key, k, t.key_length);
      if (cmp > 0 || (cmp == 0 && prev_rec >= r)) return -1;
      if (cmp == 0 && t.unique) return -1;
    }
    prev_key = k;
    prev_rec = r;
  }
  for (uint32_t b = 1; b < nblocks; ++b) {
    if (!seen[b] || is_leaf(t, b)) continue;
    for (uint32_t i = 0; i < count_of(t, b); ++i) {
      NdxCursor sub;
      descend(t, sub, child_of(t, b, i), true);
      if (!settle_backward(t, sub)) return -1;  // an empty subtree under a separator
      // settle_backward may climb out of the subtree only if it is empty; it is not here.
      if (compare(ndx_cursor_key(t, sub), key_of(t, b, i), t.key_length) != 0) return -1;
    }
  }
  return 0;
}

bool ndx_first(const NdxTree& t, NdxCursor& c) {
  c.path.clear();
  descend(t, c, t.root, false);
  return settle_forward(t, c);
}

bool ndx_last(const NdxTree& t, NdxCursor& c) {
  path_to_end(t, c);
  return settle_backward(t, c);
}

bool ndx_next(const NdxTree& t, NdxCursor& c) {
  if (!c.valid) return false;
  ++c.path.back().slot;
  return settle_forward(t, c);
}

bool ndx_prev(const NdxTree& t, NdxCursor& c) {
  if (!c.valid) return false;
  return settle_backward(t, c);
}

bool ndx_lower_bound(const NdxTree& t, NdxCursor& c, const uint8_t* key, uint32_t len) {
  return seek(t, c, key, len, false);
}

bool ndx_find(const NdxTree& t, NdxCursor& c, const uint8_t* key, uint32_t recno) {
  seek(t, c, key, t.key_length, false);
  NdxCursor gap;
  bool have_gap = false;
  while (c.valid && compare(ndx_cursor_key(t, c), key, t.key_length) == 0) {
    uint32_t r = ndx_cursor_recno(t, c);
    if (r == recno) return true;
    if (r > recno && !have_gap) {
      gap = c;
      have_gap = true;
    }
    ndx_next(t, c);
  }
  if (have_gap) c = gap;
  c.gap = true;
  return false;
}

uint32_t ndx_cursor_recno(const NdxTree& t, const NdxCursor& c) {
  if (!c.valid) return 0;
  return recno_of(t, c.path.back().block, c.path.back().slot);
}

const uint8_t* ndx_cursor_key(const NdxTree& t, const NdxCursor& c) {
  if (!c.valid) return nullptr;
  return key_of(t, c.path.back().block, c.path.back().slot);
}

bool ndx_insert(NdxTree& t, const uint8_t* key, uint32_t recno) {
  NdxCursor c;
  if (t.unique && ndx_lower_bound(t, c, key, t.key_length) &&
      compare(ndx_cursor_key(t, c), key, t.key_length) == 0)
    return false;
  // After every equal key, then back over the equal keys of higher record numbers, so a
  // new record (the usual case: the highest number) costs no walk at all.
  seek(t, c, key, t.key_length, true);
  for (;;) {
    NdxCursor before = c;
    bool ok = c.valid ? ndx_prev(t, before) : ndx_last(t, before);
    if (!ok || compare(ndx_cursor_key(t, before), key, t.key_length) != 0 ||
        ndx_cursor_recno(t, before) < recno)
      break;
    c = before;
  }
  if (!c.valid) path_to_end(t, c);
  insert_at(t, c.path, key, recno);
  return true;
}

bool ndx_remove(NdxTree& t, const uint8_t* key, uint32_t recno) {
  NdxCursor c;
  if (!ndx_find(t, c, key, recno)) return false;
  const std::vector<NdxStep>& path = c.path;
  size_t level = path.size() - 1;
  Node leaf = decode(t, path[level].block);
  uint32_t slot = path[level].slot;
  bool was_last = slot + 1 == leaf.n();
  leaf.recno.erase(leaf.recno.begin() + slot);
  leaf.keys.erase(leaf.keys.begin() + size_t(slot) * t.key_length,
                  leaf.keys.begin() + size_t(slot + 1) * t.key_length);
  if (leaf.n() > 0 || level == 0) {
    encode(t, path[level].block, leaf, 0);
    if (was_last && leaf.n() > 0) propagate_max(t, path, level, node_key(t, leaf, leaf.n() - 1));
  } else {
    unlink_empty(t, path, level);
  }
  collapse_root(t);
  return true;
}
