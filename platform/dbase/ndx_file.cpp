// NDX files: the header block, loading and checking, writing new files and changes.
#include "platform/dbase/ndx_file.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/dbase/byte_order.h"
#include "platform/dbase/db_report.h"
#include "platform/dbase/file_io.h"

namespace {

constexpr uint32_t NDX_BLOCK = 512;
constexpr uint32_t MAX_KEY_LENGTH = 100;
constexpr uint32_t EXPR_OFFSET = 24;

void fill_header(NdxFile& x) {
  NdxBlock& h = x.tree.blocks[0];
  h = ndx_header_block(x.expression, x.tree.key_length, x.tree.unique, 0, 0);
  put_u16(h.data() + 14, ndx_capacity(x.tree.group_length));
  put_u16(h.data() + 18, x.tree.group_length);
}

// Root and block count into the header block.
void update_header(NdxFile& x) {
  NdxBlock& h = x.tree.blocks[0];
  put_u32(h.data() + 0, x.tree.root);
  put_u32(h.data() + 4, static_cast<uint32_t>(x.tree.blocks.size()));
}

}  // namespace

NdxBlock ndx_header_block(const std::string& expression, uint32_t key_length, bool unique,
                          uint32_t root, uint32_t blocks) {
  NdxBlock h{};
  const uint32_t group = ndx_group_length(key_length);
  put_u32(h.data() + 0, root);
  put_u32(h.data() + 4, blocks);
  put_u16(h.data() + 12, key_length);
  put_u16(h.data() + 14, ndx_capacity(group));
  put_u16(h.data() + 16, 0);
  put_u16(h.data() + 18, group);
  h[23] = unique ? 1 : 0;
  size_t len = std::min<size_t>(expression.size(), NDX_BLOCK - EXPR_OFFSET - 1);
  std::memcpy(h.data() + EXPR_OFFSET, expression.data(), len);
  return h;
}

int ndx_parse(NdxFile& x, const uint8_t* b, size_t size, uint32_t records) {
  if (size < 2 * NDX_BLOCK) return DB_ERR_NOT_NDX;
  uint32_t root = get_u32(b + 0);
  uint32_t next_free = get_u32(b + 4);
  uint32_t key_length = get_u16(b + 12);
  uint32_t max_keys = get_u16(b + 14);
  uint32_t key_type = get_u16(b + 16);
  uint32_t group = get_u16(b + 18);
  if (next_free < 2 || uint64_t(next_free) * NDX_BLOCK > size) return DB_ERR_NOT_NDX;
  if (root < 1 || root >= next_free) return DB_ERR_NOT_NDX;
  if (key_type != 0 || key_length < 1 || key_length > MAX_KEY_LENGTH) return DB_ERR_NOT_NDX;
  if (group < key_length + 8 || group > NDX_BLOCK - 8) return DB_ERR_NOT_NDX;
  // A node must hold at least two keys, or a split could not make room.
  const uint32_t capacity = ndx_capacity(group);
  if (capacity < 2) return DB_ERR_NOT_NDX;
  if (max_keys < 1 || max_keys > (NDX_BLOCK - 4) / group) return DB_ERR_NOT_NDX;
  const uint8_t* expr = b + EXPR_OFFSET;
  const void* end = std::memchr(expr, 0, NDX_BLOCK - EXPR_OFFSET);
  if (!end) return DB_ERR_NOT_NDX;
  std::string expression(reinterpret_cast<const char*>(expr),
                         static_cast<const uint8_t*>(end) - expr);
  while (!expression.empty() && expression.back() == ' ') expression.pop_back();

  NdxTree t;
  t.key_length = key_length;
  t.group_length = group;
  // Nodes that another writer filled to its own limit are read as they are; ours never
  // hold more than a branch can (which leaves room for the extra child pointer).
  t.max_keys = std::max(2u, std::min(max_keys, capacity));
  t.unique = b[23] != 0;
  t.root = root;
  t.blocks.resize(next_free);
  for (uint32_t i = 0; i < next_free; ++i)
    std::memcpy(t.blocks[i].data(), b + size_t(i) * NDX_BLOCK, NDX_BLOCK);
  t.dirty.assign(next_free, 0);
  if (ndx_check(t, records, false) != 0) return DB_ERR_NOT_NDX;

  x.expression = std::move(expression);
  x.tree = std::move(t);
  x.cursor = NdxCursor{};
  return 0;
}

int ndx_load(NdxFile& x, const std::string& path, uint32_t records, bool reading_only) {
  ndx_close(x);
  x.path = path;
  x.fd = io_open_existing(path, &x.read_only, reading_only);
  if (!x.fd) return DB_ERR_OPEN;
  const int fd = x.fd.get();
  int64_t size = io_size(fd);
  if (size < 0) {
    ndx_close(x);
    return DB_ERR_READ;
  }
  if (size < 2 * NDX_BLOCK) {
    ndx_close(x);
    return DB_ERR_NOT_NDX;
  }
  // Only the blocks the header counts are read; a count beyond the size is refused first.
  uint8_t head[NDX_BLOCK];
  if (!io_read(fd, 0, head, NDX_BLOCK)) {
    ndx_close(x);
    return DB_ERR_READ;
  }
  uint64_t want = uint64_t(get_u32(head + 4)) * NDX_BLOCK;
  if (want < 2 * NDX_BLOCK || want > static_cast<uint64_t>(size)) {
    ndx_close(x);
    return DB_ERR_NOT_NDX;
  }
  std::vector<uint8_t> bytes(want);
  if (!io_read(fd, 0, bytes.data(), bytes.size())) {
    ndx_close(x);
    return DB_ERR_READ;
  }
  int code = ndx_parse(x, bytes.data(), bytes.size(), records);
  if (code != 0) ndx_close(x);
  return code;
}

int ndx_write_image(NdxFile& x, FileReplacement& r) {
  fill_header(x);
  update_header(x);
  // In pieces, so that a large index needs no second copy of itself in memory.
  constexpr size_t PIECE = 256;
  std::vector<uint8_t> bytes;
  for (size_t first = 0; first < x.tree.blocks.size(); first += PIECE) {
    const size_t n = std::min(PIECE, x.tree.blocks.size() - first);
    bytes.resize(n * NDX_BLOCK);
    for (size_t i = 0; i < n; ++i)
      std::memcpy(bytes.data() + i * NDX_BLOCK, x.tree.blocks[first + i].data(), NDX_BLOCK);
    if (replace_file_write(r, bytes.data(), bytes.size()) != 0) return -1;
  }
  return 0;
}

int ndx_write_new(NdxFile& x, const std::string& path) {
  x.fd.reset();
  x.path = path;
  FileReplacement r;
  if (replace_file_begin(r, path.c_str()) != 0) return db_report(DB_ERR_CREATE, path.c_str());
  if (ndx_write_image(x, r) != 0 || replace_file_commit(r) != 0)
    return db_report(DB_ERR_WRITE, path.c_str());
  x.fd = io_open_existing(path, &x.read_only);
  if (!x.fd) return db_report(DB_ERR_OPEN, path.c_str());
  x.tree.dirty.assign(x.tree.blocks.size(), 0);
  x.tree.dirty_list.clear();
  return 0;
}

int ndx_flush(NdxFile& x) {
  NdxTree& t = x.tree;
  if (t.dirty_list.empty()) return 0;
  // Children before parents: a parent on the disk never names a block that is not there yet.
  std::vector<uint32_t> order;
  for (uint32_t b : t.dirty_list)
    if (b != 0 && t.dirty[b] != 0) order.push_back(b);
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return t.dirty[a] < t.dirty[b]; });
  for (uint32_t b : order) {
    if (!io_write(x.fd.get(), uint64_t(b) * NDX_BLOCK, t.blocks[b].data(), NDX_BLOCK))
      return db_report(DB_ERR_WRITE, x.path.c_str());
    t.dirty[b] = 0;
  }
  update_header(x);
  if (!io_write(x.fd.get(), 0, t.blocks[0].data(), 8))
    return db_report(DB_ERR_WRITE, x.path.c_str());
  t.dirty[0] = 0;
  t.dirty_list.clear();
  return 0;
}

void ndx_begin_change(NdxFile& x) {
  x.change_size = io_size(x.fd.get());
  ndx_mark(x.tree);
}

void ndx_end_change(NdxFile& x) {
  ndx_unmark(x.tree);
  x.change_size = -1;
}

int ndx_take_back(NdxFile& x) {
  ndx_undo(x.tree);
  // Only blocks the file had are written back, so a full disk does not stop this.
  bool ok = ndx_flush(x) == 0;
  if (x.change_size >= 0) ok = io_truncate(x.fd.get(), uint64_t(x.change_size)) && ok;
  x.change_size = -1;
  if (ok) return 0;
  ::unlink(x.path.c_str());
  return db_report(DB_ERR_WRITE, x.path.c_str());
}

void ndx_close(NdxFile& x) {
  x.fd.reset();
  x.tree = NdxTree{};
  x.cursor = NdxCursor{};
  x.change_size = -1;
}
