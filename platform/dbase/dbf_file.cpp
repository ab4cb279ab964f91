// dBASE III table files: checking the header, creating tables, moving records.
#include "platform/dbase/dbf_file.h"

#include <unistd.h>

#include <cctype>
#include <cstring>
#include <ctime>

#include "platform/dbase/byte_order.h"
#include "platform/dbase/db_report.h"
#include "platform/dbase/file_io.h"

namespace {

constexpr uint8_t kVersion = 0x03;
constexpr uint8_t kVersionMemo = 0x83;
constexpr uint8_t kEndOfDescriptors = 0x0D;
constexpr uint8_t kEndOfFile = 0x1A;

void stamp_today(uint8_t* header) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  header[1] = static_cast<uint8_t>(tm.tm_year & 0xFF);  // years since 1900
  header[2] = static_cast<uint8_t>(tm.tm_mon + 1);
  header[3] = static_cast<uint8_t>(tm.tm_mday);
}

bool known_type(char t) {
  return t == 'C' || t == 'N' || t == 'L' || t == 'D' || t == 'M' || t == 'F';
}

int fail(DbfFile& f, int code, const std::string& path) {
  dbf_close(f);
  return db_report(code, path.c_str());
}

// Writes a fresh header and the end byte into the newly created f.fd.
int write_new_file(DbfFile& f) {
  std::vector<uint8_t> bytes = f.header;
  bytes.push_back(kEndOfFile);
  if (!io_write(f.fd, 0, bytes.data(), bytes.size())) return fail(f, DB_ERR_WRITE, f.path);
  return 0;
}

}  // namespace

int dbf_parse_header(DbfFile& f, const uint8_t* b, size_t size, uint64_t file_size) {
  if (size < 32) return DB_ERR_NOT_DBF;
  if (b[0] != kVersion && b[0] != kVersionMemo) return DB_ERR_NOT_DBF;
  uint32_t count = get_u32(b + 4);
  uint32_t hlen = get_u16(b + 8);
  uint32_t rlen = get_u16(b + 10);
  if (hlen < 32 + 32 + 1 || hlen > size || rlen < 2) return DB_ERR_NOT_DBF;

  std::vector<DbfField> fields;
  uint32_t off = 32;
  int running = 1;
  while (off < hlen && b[off] != kEndOfDescriptors) {
    if (off + 32 > hlen) return DB_ERR_NOT_DBF;
    const uint8_t* d = b + off;
    DbfField fd{};
    int n = 0;
    while (n < 10 && d[n] != 0) {
      fd.name[n] = static_cast<char>(std::toupper(d[n]));
      ++n;
    }
    if (n == 0) return DB_ERR_NOT_DBF;
    fd.type = static_cast<char>(std::toupper(d[11]));
    fd.width = d[16];
    fd.decimals = d[17];
    if (!known_type(fd.type) || fd.width < 1) return DB_ERR_NOT_DBF;
    fd.offset = running;
    running += fd.width;
    fields.push_back(fd);
    off += 32;
  }
  if (off >= hlen || fields.empty()) return DB_ERR_NOT_DBF;
  if (static_cast<uint32_t>(running) != rlen) return DB_ERR_NOT_DBF;
  // Fewer bytes than the count claims: cut short, or a count that was never true.
  if (file_size < uint64_t(hlen) + uint64_t(count) * rlen) return DB_ERR_NOT_DBF;

  f.count = count;
  f.header_length = hlen;
  f.record_length = rlen;
  f.fields = std::move(fields);
  f.header.assign(b, b + hlen);
  return 0;
}

int dbf_open(DbfFile& f, const std::string& path) {
  dbf_close(f);
  f.path = path;
  f.fd = io_open_existing(path, &f.read_only);
  if (f.fd < 0) return fail(f, DB_ERR_OPEN, path);
  int64_t size = io_size(f.fd);
  if (size < 0) return fail(f, DB_ERR_READ, path);
  uint8_t head[32];
  if (size < 32) return fail(f, DB_ERR_NOT_DBF, path);
  if (!io_read(f.fd, 0, head, sizeof head)) return fail(f, DB_ERR_READ, path);
  uint32_t hlen = get_u16(head + 8);
  if (hlen < 32 || hlen > static_cast<uint64_t>(size)) return fail(f, DB_ERR_NOT_DBF, path);
  std::vector<uint8_t> bytes(hlen);
  if (!io_read(f.fd, 0, bytes.data(), hlen)) return fail(f, DB_ERR_READ, path);
  int code = dbf_parse_header(f, bytes.data(), bytes.size(), static_cast<uint64_t>(size));
  if (code != 0) return fail(f, code, path);
  return 0;
}

int dbf_create(DbfFile& f, const std::string& path, const DbFieldDef* defs, int count) {
  dbf_close(f);
  f.path = path;
  if (count < 1 || count > 128) return db_report(DB_ERR_FIELD, path.c_str());
  uint32_t rlen = 1;
  std::vector<uint8_t> header(32 + 32 * static_cast<size_t>(count) + 1, 0);
  for (int i = 0; i < count; ++i) {
    const DbFieldDef& d = defs[i];
    size_t len = d.name ? std::strlen(d.name) : 0;
    char type = static_cast<char>(std::toupper(static_cast<unsigned char>(d.type)));
    bool width_ok = (type == 'C' && d.width >= 1 && d.width <= 254) ||
                    (type == 'N' && d.width >= 1 && d.width <= 19 && d.decimals >= 0 &&
                     d.decimals <= 15 && (d.decimals == 0 || d.decimals < d.width - 1)) ||
                    (type == 'L' && d.width == 1) || (type == 'D' && d.width == 8);
    if (len < 1 || len > 10 || !width_ok || (type != 'N' && d.decimals != 0))
      return db_report(DB_ERR_FIELD, path.c_str());
    uint8_t* p = header.data() + 32 + 32 * i;
    for (size_t k = 0; k < len; ++k)
      p[k] = static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(d.name[k])));
    p[11] = static_cast<uint8_t>(type);
    p[16] = static_cast<uint8_t>(d.width);
    p[17] = static_cast<uint8_t>(d.decimals);
    rlen += static_cast<uint32_t>(d.width);
  }
  if (rlen > 4000) return db_report(DB_ERR_FIELD, path.c_str());
  header[0] = kVersion;
  stamp_today(header.data());
  put_u16(header.data() + 8, static_cast<uint32_t>(header.size()));
  put_u16(header.data() + 10, rlen);
  header.back() = kEndOfDescriptors;

  f.fd = io_create(path);
  if (f.fd < 0) return fail(f, DB_ERR_CREATE, path);
  if (dbf_parse_header(f, header.data(), header.size(), header.size()) != 0)
    return fail(f, DB_ERR_CREATE, path);
  return write_new_file(f);
}

int dbf_create_like(DbfFile& f, const std::string& path, const DbfFile& like) {
  dbf_close(f);
  f.path = path;
  f.fd = io_create(path);
  if (f.fd < 0) return fail(f, DB_ERR_CREATE, path);
  f.header = like.header;
  f.fields = like.fields;
  f.header_length = like.header_length;
  f.record_length = like.record_length;
  f.count = 0;
  put_u32(f.header.data() + 4, 0);
  stamp_today(f.header.data());
  return write_new_file(f);
}

void dbf_close(DbfFile& f) {
  if (f.fd >= 0) ::close(f.fd);
  f.fd = -1;
  f.count = 0;
  f.fields.clear();
  f.header.clear();
}

int dbf_read(const DbfFile& f, uint32_t first, uint32_t n, uint8_t* buf) {
  if (first < 1 || n > f.count || first > f.count - n + 1)
    return db_report(DB_ERR_RANGE, f.path.c_str());
  uint64_t off = f.header_length + uint64_t(first - 1) * f.record_length;
  if (!io_read(f.fd, off, buf, size_t(n) * f.record_length))
    return db_report(DB_ERR_READ, f.path.c_str());
  return 0;
}

int dbf_write_header_count(DbfFile& f) {
  put_u32(f.header.data() + 4, f.count);
  stamp_today(f.header.data());
  if (!io_write(f.fd, 1, f.header.data() + 1, 7)) return db_report(DB_ERR_WRITE, f.path.c_str());
  return 0;
}

int dbf_write(DbfFile& f, uint32_t recno, const uint8_t* rec) {
  if (recno < 1 || recno > f.count) return db_report(DB_ERR_RANGE, f.path.c_str());
  uint64_t off = f.header_length + uint64_t(recno - 1) * f.record_length;
  if (!io_write(f.fd, off, rec, f.record_length)) return db_report(DB_ERR_WRITE, f.path.c_str());
  uint8_t old[3] = {f.header[1], f.header[2], f.header[3]};
  stamp_today(f.header.data());
  if (std::memcmp(old, f.header.data() + 1, 3) != 0 && !io_write(f.fd, 1, f.header.data() + 1, 3))
    return db_report(DB_ERR_WRITE, f.path.c_str());
  return 0;
}

int dbf_append(DbfFile& f, const uint8_t* recs, uint32_t n, bool sync) {
  if (n == 0) return 0;
  if (f.count > UINT32_MAX - n) return db_report(DB_ERR_WRITE, f.path.c_str());
  uint64_t off = f.header_length + uint64_t(f.count) * f.record_length;
  size_t len = size_t(n) * f.record_length;
  if (!io_write(f.fd, off, recs, len) || !io_write(f.fd, off + len, &kEndOfFile, 1))
    return db_report(DB_ERR_WRITE, f.path.c_str());
  // The records must be on the disk before the count that makes them part of the table.
  if (sync && !io_sync(f.fd)) return db_report(DB_ERR_WRITE, f.path.c_str());
  f.count += n;
  if (dbf_write_header_count(f) != 0) {
    f.count -= n;
    put_u32(f.header.data() + 4, f.count);
    return -1;
  }
  // And the count before the indexes, which are written next, can name the new records.
  if (sync && !io_sync(f.fd)) return db_report(DB_ERR_WRITE, f.path.c_str());
  return 0;
}

int dbf_sync(DbfFile& f) {
  if (!io_sync(f.fd)) return db_report(DB_ERR_WRITE, f.path.c_str());
  return 0;
}

void dbf_blank_record(const DbfFile& f, uint8_t* rec) { std::memset(rec, ' ', f.record_length); }
