// dBASE III single-key index files (.NDX): the header block and the file around the tree.
//
// Block 0, the header (integers little-endian):
//   0  u32 root block          4  u32 next free block = blocks in the file
//   8  4 reserved bytes (0)    12 u16 key length (1..100)
//   14 u16 keys per node, (512 - 8) / group length
//   16 u16 key type: 0 character (the only kind this layer keys), 1 numeric or date
//   18 u16 group length        20 3 reserved bytes (0)      23 unique flag (1 = UNIQUE)
//   24 the key expression, NUL-terminated, zeros to the end of the block
// Blocks 1.. are nodes (ndx_tree.h). A new index of an empty table is 1024 bytes: the
// header and an empty root leaf.
//
// The whole file is read into memory when it is opened and checked before use; changes
// are written block by block, children before their parents and the header last, so the
// root moves only once the nodes it names are on the disk. A change whose writing fails is
// taken back, in memory and in the file (ndx_begin_change, ndx_take_back).
#pragma once

#include <cstdint>
#include <string>

#include "platform/dbase/ndx_tree.h"
#include "platform/host/file_replace.h"
#include "platform/host/unique_fd.h"

struct NdxFile {
  UniqueFd fd;
  int64_t change_size = -1;  // the file's size at ndx_begin_change
  bool read_only = false;
  std::string path;
  std::string expression;  // as stored, trailing blanks removed
  NdxTree tree;
  NdxCursor cursor;  // the table's position when this index is selected
};

// The header block of an index with these fields.
NdxBlock ndx_header_block(const std::string& expression, uint32_t key_length, bool unique,
                          uint32_t root, uint32_t blocks);

// Reads and checks the file: header fields, size and tree. records is the table's count.
// Returns 0, or the DbError code that refuses it (nothing is reported here).
int ndx_load(NdxFile& x, const std::string& path, uint32_t records, bool reading_only = false);

// Checks an index image in memory; used by ndx_load and the fuzz target.
int ndx_parse(NdxFile& x, const uint8_t* bytes, size_t size, uint32_t records);

// Writes x.tree as a complete new file at path (header from the other fields) through the
// safe replacement, and leaves it open in x. Reports and returns -1 on failure (the file of
// that name as it was).
int ndx_write_new(NdxFile& x, const std::string& path);

// The whole file image of x.tree, header first, into a replacement begun by the caller.
int ndx_write_image(NdxFile& x, FileReplacement& r);

// Writes the blocks changed since the last write, leaves first, then the header.
int ndx_flush(NdxFile& x);

// Brackets one change of the tree (every block written before it): after ndx_begin_change,
// ndx_take_back puts the tree and the file back as they were, ndx_end_change keeps the
// change. A file that cannot be put back is removed (and reported), so that it is rebuilt
// the next time the table is opened with it, rather than read wrong.
void ndx_begin_change(NdxFile& x);
int ndx_take_back(NdxFile& x);
void ndx_end_change(NdxFile& x);

void ndx_close(NdxFile& x);
