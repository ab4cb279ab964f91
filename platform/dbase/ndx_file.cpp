// NDX files: the header block, loading and checking, writing new files and changes.
#include "platform/dbase/ndx_file.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/dbase/byte_order.h"
#include "platform/dbase/db_report.h"
#include "platform/dbase/file_io.h"

namespace {

constexpr uint32_t kBlock = 512;
constexpr uint32_t kMaxKeyLength = 100;
constexpr uint32_t kExprOffset = 24;

void fill_header(NdxFile& x) {
  NdxBlock& h = x.tree.blocks[0];
  h.fill(0);
  put_u16(h.data() + 12, x.tree.key_length);
  put_u16(h.data() + 14, ndx_capacity(x.tree.group_length));
  put_u16(h.data() + 16, 0);
  put_u16(h.data() + 18, x.tree.group_length);
  h[23] = x.tree.unique ? 1 : 0;
  size_t len = std::min<size_t>(x.expression.size(), kBlock - kExprOffset - 1);
  std::memcpy(h.data() + kExprOffset, x.expression.data(), len);
}

// Root and block count into the header block.
void update_header(NdxFile& x) {
  NdxBlock& h = x.tree.blocks[0];
  put_u32(h.data() + 0, x.tree.root);
  put_u32(h.data() + 4, static_cast<uint32_t>(x.tree.blocks.size()));
}

}  // namespace

int ndx_parse(NdxFile& x, const uint8_t* b, size_t size, uint32_t records) {
  if (size < 2 * kBlock) return DB_ERR_NOT_NDX;
  uint32_t root = get_u32(b + 0);
  uint32_t next_free = get_u32(b + 4);
  uint32_t key_length = get_u16(b + 12);
  uint32_t max_keys = get_u16(b + 14);
  uint32_t key_type = get_u16(b + 16);
  uint32_t group = get_u16(b + 18);
  if (next_free < 2 || uint64_t(next_free) * kBlock > size) return DB_ERR_NOT_NDX;
  if (root < 1 || root >= next_free) return DB_ERR_NOT_NDX;
  if (key_type != 0 || key_length < 1 || key_length > kMaxKeyLength) return DB_ERR_NOT_NDX;
  if (group < key_length + 8 || group > kBlock - 8) return DB_ERR_NOT_NDX;
  // A node must hold at least two keys, or a split could not make room.
  const uint32_t capacity = ndx_capacity(group);
  if (capacity < 2) return DB_ERR_NOT_NDX;
  if (max_keys < 1 || max_keys > (kBlock - 4) / group) return DB_ERR_NOT_NDX;
  const uint8_t* expr = b + kExprOffset;
  const void* end = std::memchr(expr, 0, kBlock - kExprOffset);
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
    std::memcpy(t.blocks[i].data(), b + size_t(i) * kBlock, kBlock);
  t.dirty.assign(next_free, 0);
  if (ndx_check(t, records, false) != 0) return DB_ERR_NOT_NDX;

  x.expression = std::move(expression);
  x.tree = std::move(t);
  x.cursor = NdxCursor{};
  return 0;
}

int ndx_load(NdxFile& x, const std::string& path, uint32_t records) {
  ndx_close(x);
  x.path = path;
  x.fd = io_open_existing(path, &x.read_only);
  if (x.fd < 0) return DB_ERR_OPEN;
  int64_t size = io_size(x.fd);
  if (size < 0) {
    ndx_close(x);
    return DB_ERR_READ;
  }
  if (size < 2 * kBlock) {
    ndx_close(x);
    return DB_ERR_NOT_NDX;
  }
  // Only the blocks the header counts are read; a count beyond the size is refused first.
  uint8_t head[kBlock];
  if (!io_read(x.fd, 0, head, kBlock)) {
    ndx_close(x);
    return DB_ERR_READ;
  }
  uint64_t want = uint64_t(get_u32(head + 4)) * kBlock;
  if (want < 2 * kBlock || want > static_cast<uint64_t>(size)) {
    ndx_close(x);
    return DB_ERR_NOT_NDX;
  }
  std::vector<uint8_t> bytes(want);
  if (!io_read(x.fd, 0, bytes.data(), bytes.size())) {
    ndx_close(x);
    return DB_ERR_READ;
  }
  int code = ndx_parse(x, bytes.data(), bytes.size(), records);
  if (code != 0) ndx_close(x);
  return code;
}

int ndx_write_new(NdxFile& x, const std::string& path) {
  if (x.fd >= 0) ::close(x.fd);
  x.fd = io_create(path);
  x.read_only = false;
  if (x.fd < 0) return db_report(DB_ERR_CREATE, path.c_str());
  fill_header(x);
  update_header(x);
  std::vector<uint8_t> bytes(x.tree.blocks.size() * kBlock);
  for (size_t i = 0; i < x.tree.blocks.size(); ++i)
    std::memcpy(bytes.data() + i * kBlock, x.tree.blocks[i].data(), kBlock);
  if (!io_write(x.fd, 0, bytes.data(), bytes.size()) || !io_sync(x.fd))
    return db_report(DB_ERR_WRITE, path.c_str());
  x.tree.dirty.assign(x.tree.blocks.size(), 0);
  return 0;
}

int ndx_flush(NdxFile& x) {
  NdxTree& t = x.tree;
  bool any = false;
  for (size_t i = 1; i < t.blocks.size(); ++i) {
    if (!t.dirty[i]) continue;
    if (!io_write(x.fd, i * kBlock, t.blocks[i].data(), kBlock))
      return db_report(DB_ERR_WRITE, x.path.c_str());
    t.dirty[i] = 0;
    any = true;
  }
  if (any || t.dirty[0]) {
    update_header(x);
    if (!io_write(x.fd, 0, t.blocks[0].data(), 8)) return db_report(DB_ERR_WRITE, x.path.c_str());
    t.dirty[0] = 0;
  }
  return 0;
}

void ndx_close(NdxFile& x) {
  if (x.fd >= 0) ::close(x.fd);
  x.fd = -1;
  x.tree = NdxTree{};
  x.cursor = NdxCursor{};
}
