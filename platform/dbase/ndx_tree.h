// The B-tree of a dBASE III single-key index (.NDX), held in memory as its 512-byte blocks.
//
// Node block: u16 key count n, two zero bytes, then n entries of G bytes (the group
// length: key length + 8, rounded up to a multiple of 4): child block (u32), record
// number (u32), key bytes, zero padding.
//   leaf:   every child is 0; record numbers point at table records. A node is a leaf
//           when the child of entry 0 is 0.
//   branch: n separators and n + 1 children; the last child is the child field of slot n.
//           Separator i is the largest key under child i; every key under child i + 1 is
//           >= it. Record numbers of a branch are 0.
// Keys compare bytewise, unsigned, over the key length. Equal keys sit in ascending record
// order; a run of them may cross leaves. All leaves are at the same depth; leaves have no
// sibling links, so a cursor keeps its path from the root.
//
// Block 0 is the file header (see ndx_file.h); a child of 0 never names a node. New nodes
// are appended; blocks left unreachable by removals are not reused, as other writers do.
//
// Every tree is checked (ndx_check) before a cursor walks it: blocks in range, counts that
// fit the block, leaves at one depth, no block reached twice. So the walks below never
// leave a block and never loop, whatever bytes the file held.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

using NdxBlock = std::array<uint8_t, 512>;

struct NdxTree {
  uint32_t key_length = 0;
  uint32_t group_length = 0;
  uint32_t max_keys = 0;  // per node, for inserting and building
  bool unique = false;
  uint32_t root = 1;
  std::vector<NdxBlock> blocks;  // blocks[0] is the header block
  // Per block: 0 when unchanged since the last write, else its height above the leaves + 1,
  // so that a write can go children first; the header is dirty when the root moved.
  std::vector<uint32_t> dirty;
  std::vector<uint32_t> dirty_list;  // the blocks whose mark went from 0, in that order
  // The blocks as they were at ndx_mark, saved as each is first changed, so that a change
  // that could not be written can be taken back (ndx_undo).
  bool marked = false;
  uint32_t mark_root = 0;
  size_t mark_blocks = 0;
  std::vector<std::pair<uint32_t, NdxBlock>> saved;
};

struct NdxStep {
  uint32_t block;
  uint32_t slot;  // entry in a leaf; child index in a branch
};

// A position in the tree. valid: on the entry at the end of path. gap: the position lies
// just before that entry (or, when not valid, after the last one); see ndx_find.
struct NdxCursor {
  std::vector<NdxStep> path;
  bool valid = false;
  bool gap = false;
};

// The group length and the node capacity that a key length gives.
uint32_t ndx_group_length(uint32_t key_length);
uint32_t ndx_capacity(uint32_t group_length);

// An empty tree: block 0 (header, left to the caller) and an empty root leaf in block 1.
void ndx_init(NdxTree& t, uint32_t key_length, bool unique);

// Builds the tree from entries already in (key, record) order: keys holds n keys of
// key_length bytes. With a unique tree only the first of equal keys is kept. Leaves are
// filled to capacity.
void ndx_build(NdxTree& t, const uint8_t* keys, const uint32_t* recnos, uint32_t n);

// The same build for any number of entries in a few blocks of memory: entries are added
// one at a time in (key, record) order, and each block is handed to emit as soon as it is
// complete, numbered from 1 in the order emitted, children before their parents. Every
// level holds one finished node back, so that the last node of a level never ends with a
// single child (it takes one from the node before).
struct NdxStreamLevel {
  std::vector<uint32_t> child;    // children (branch) or record numbers (leaf)
  std::vector<uint8_t> keys;      // separators (branch) or keys (leaf)
  std::vector<uint8_t> max_keys;  // branch: the largest key under each child
  bool has_held = false;          // a finished node not yet emitted
  std::vector<uint32_t> held_child;
  std::vector<uint8_t> held_keys, held_max;
  uint32_t emitted = 0;      // nodes of this level emitted so far
  uint32_t first_block = 0;  // the first one, not yet given to the level above
  std::vector<uint8_t> first_max;
};
struct NdxStreamBuild {
  uint32_t key_length = 0, group_length = 0, max_keys = 0;
  bool unique = false;
  std::vector<NdxStreamLevel> levels;
  std::vector<uint8_t> last_key;
  bool any = false;
  uint32_t next_block = 1;
  void (*emit)(void* context, uint32_t block, const NdxBlock& bytes) = nullptr;
  void* context = nullptr;
};
void ndx_stream_begin(NdxStreamBuild& b, uint32_t key_length, bool unique,
                      void (*emit)(void*, uint32_t, const NdxBlock&), void* context);
void ndx_stream_add(NdxStreamBuild& b, const uint8_t* key, uint32_t recno);
// Emits what is left; returns the root block. *blocks: the blocks in the file, header included.
uint32_t ndx_stream_finish(NdxStreamBuild& b, uint32_t* blocks);

// Checks the structure reachable from the root. Leaf record numbers must be 1..records.
// strict also checks key order and exact separators (our own trees keep both). 0 when
// sound, -1 otherwise.
int ndx_check(const NdxTree& t, uint32_t records, bool strict);

// Cursor moves; each returns true when the cursor is on an entry afterwards.
bool ndx_first(const NdxTree& t, NdxCursor& c);
bool ndx_last(const NdxTree& t, NdxCursor& c);
bool ndx_next(const NdxTree& t, NdxCursor& c);
bool ndx_prev(const NdxTree& t, NdxCursor& c);

// The first entry whose key, over its first len bytes, is >= key.
bool ndx_lower_bound(const NdxTree& t, NdxCursor& c, const uint8_t* key, uint32_t len);

// The entry (key, recno). When absent, the cursor is left in the gap where it would be.
bool ndx_find(const NdxTree& t, NdxCursor& c, const uint8_t* key, uint32_t recno);

uint32_t ndx_cursor_recno(const NdxTree& t, const NdxCursor& c);
const uint8_t* ndx_cursor_key(const NdxTree& t, const NdxCursor& c);

// Adds an entry after the equal keys of lower record numbers. A unique tree that already
// holds the key is left unchanged (dBASE keeps only the first record). Returns true when
// the entry was added.
bool ndx_insert(NdxTree& t, const uint8_t* key, uint32_t recno);

// Removes the entry (key, recno); true when it was there. A branch never ends with no key:
// one left with a single child gives it to a neighbour or takes one from it, as a tree
// written by dBASE never holds such a branch and other readers lose records under one.
bool ndx_remove(NdxTree& t, const uint8_t* key, uint32_t recno);

// Begins recording changes (every block clean); ndx_undo puts the tree back as it was here,
// its restored blocks marked dirty so that a file can be written back too.
void ndx_mark(NdxTree& t);
void ndx_undo(NdxTree& t);
void ndx_unmark(NdxTree& t);

// Marks block b dirty at the given height (0 for a leaf); the header is block 0.
void ndx_touch(NdxTree& t, uint32_t b, uint32_t height);
