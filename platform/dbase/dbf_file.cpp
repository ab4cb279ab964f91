// dBASE III table files: checking the header, creating tables, moving records.
#include "platform/dbase/dbf_file.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/dbase/byte_order.h"
#include "platform/dbase/db_report.h"
#include "platform/dbase/file_io.h"
#include "platform/host/file_replace.h"

namespace {

constexpr uint8_t DBF_VERSION = 0x03;
constexpr uint8_t DBF_VERSION_MEMO = 0x83;
constexpr uint8_t END_OF_DESCRIPTORS = 0x0D;

// Changes only the bytes in memory, so callers write them out themselves. The year goes in as
// years since 1900 cut to one byte: 2024 is stored as 124.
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

// Closing leaves f with no descriptor, a count of zero and no fields, so a refused table cannot be
// read by mistake. The -1 is what db_report returns.
int fail(DbfFile& f, int code, const std::string& path) {
  dbf_close(f);
  return db_report(code, path.c_str());
}

}  // namespace

// f is filled in only after the last check, so a refused header leaves it untouched. Nothing is
// reported here; the caller gets the code. file_size must be at least the header length, because
// the two are subtracted unsigned further down.
int dbf_parse_header(DbfFile& f, const uint8_t* b, size_t size, uint64_t file_size) {
  if (size < 32) return DB_ERR_NOT_DBF;
  if (b[0] != DBF_VERSION && b[0] != DBF_VERSION_MEMO) return DB_ERR_NOT_DBF;
  uint32_t count = get_u32(b + 4);
  uint32_t hlen = get_u16(b + 8);
  uint32_t rlen = get_u16(b + 10);
  // The least header is 65 bytes: the fixed 32, one descriptor and the end mark. The least record
  // is 2: the deletion flag and one byte of data. Keeping hlen within size is what lets the loop
  // below index b up to hlen.
  if (hlen < 32 + 32 + 1 || hlen > size || rlen < 2) return DB_ERR_NOT_DBF;

  std::vector<DbfField> fields;
  uint32_t off = 32;
  // Starts at 1 because byte 0 of a record is the deletion flag. Fields of widths 10 and 8 get
  // offsets 1 and 11 and leave running at 19, which must equal the header's record length.
  int running = 1;
  while (off < hlen && b[off] != END_OF_DESCRIPTORS) {
    if (off + 32 > hlen) return DB_ERR_NOT_DBF;
    const uint8_t* d = b + off;
    DbfField fd{};
    int n = 0;
    // Stops at ten characters, so the eleventh byte, zeroed with the rest of fd, always ends the
    // name.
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
  // Reaching hlen means that the end mark was never met.
  if (off >= hlen || fields.empty()) return DB_ERR_NOT_DBF;
  if (static_cast<uint32_t>(running) != rlen) return DB_ERR_NOT_DBF;
  // The whole records the file holds are the table. More than the count: records an append
  // wrote before a crash kept it from counting them. Fewer: a file cut short (a copy that
  // stopped, a disk that filled); the records before the cut are still good.
  const uint64_t whole = (file_size - hlen) / rlen;

  // counted keeps the header's number so that dbf_open can compare the two. With a 97-byte header
  // and 19-byte records, a file of 155 bytes gives 58 / 19 = 3 whole records; the odd byte left
  // over, such as the end byte, drops out in the division.
  f.counted = count;
  f.count = static_cast<uint32_t>(std::min<uint64_t>(whole, UINT32_MAX));
  f.header_length = hlen;
  f.record_length = rlen;
  f.fields = std::move(fields);
  f.header.assign(b, b + hlen);
  return 0;
}

bool dbf_record_sound(const DbfFile& f, const uint8_t* rec) {
  if (rec[0] != ' ' && rec[0] != '*') return false;
  for (const DbfField& fd : f.fields) {
    const uint8_t* p = rec + fd.offset;
    for (int i = 0; i < fd.width; ++i) {
      const uint8_t c = p[i];
      switch (fd.type) {
        case 'C':
          if (c < 0x20) return false;
          break;
        case 'N':
        case 'F':
        case 'M':
          // strchr also finds the terminating NUL of its string, so a zero byte would pass without
          // the second test.
          if (!std::strchr(" 0123456789+-.eE*", c) || c == 0) return false;
          break;
        case 'L':
          if (!std::strchr(" TtYyFfNn?", c) || c == 0) return false;
          break;
        case 'D':
          if (c != ' ' && (c < '0' || c > '9')) return false;
          break;
        default:
          break;
      }
    }
  }
  return true;
}

int dbf_open(DbfFile& f, const std::string& path, DbfOpen how) {
  dbf_close(f);
  f.path = path;
  f.fd = io_open_existing(path, &f.read_only, how != DbfOpen::update);
  if (!f.fd) return fail(f, DB_ERR_OPEN, path);
  int64_t size = io_size(f.fd.get());
  if (size < 0) return fail(f, DB_ERR_READ, path);
  uint8_t head[32];
  if (size < 32) return fail(f, DB_ERR_NOT_DBF, path);
  if (!io_read(f.fd.get(), 0, head, sizeof head)) return fail(f, DB_ERR_READ, path);
  uint32_t hlen = get_u16(head + 8);
  // Must come before the parse: it keeps the read inside the file and the parse's file_size - hlen
  // from wrapping. The length is a 16-bit number, so the buffer stays below 64 KB.
  if (hlen < 32 || hlen > static_cast<uint64_t>(size)) return fail(f, DB_ERR_NOT_DBF, path);
  std::vector<uint8_t> bytes(hlen);
  if (!io_read(f.fd.get(), 0, bytes.data(), hlen)) return fail(f, DB_ERR_READ, path);
  int code = dbf_parse_header(f, bytes.data(), bytes.size(), static_cast<uint64_t>(size));
  if (code != 0) return fail(f, code, path);
  if (f.count < f.counted && how != DbfOpen::damaged) {
    // The counts are put into text before fail is called, since closing the table sets both to
    // zero.
    char text[160];
    std::snprintf(text, sizeof text, "%s holds %u of %u records", path.c_str(), unsigned(f.count),
                  unsigned(f.counted));
    const std::string subject = text;
    return fail(f, DB_ERR_SHORT, subject);
  }
  if (f.count > f.counted) {
    char text[80];
    std::snprintf(text, sizeof text, "Record Count Repaired: %u, was %u", unsigned(f.count),
                  unsigned(f.counted));
    db_note(text, path.c_str());
    // Opened for changes, the repair goes to the disk too, so that every other reader of
    // the file sees the records our reader does. One that only reads leaves the file as it is.
    if (how == DbfOpen::update && !f.read_only && dbf_write_header_count(f) != 0)
      return fail(f, DB_ERR_WRITE, path);
  }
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
    // A number with decimals needs room for the point and at least one digit before it: width 5
    // takes up to 3 decimals, as in 9.999.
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
  header[0] = DBF_VERSION;
  stamp_today(header.data());
  // The length is taken, and the end mark set in the last byte, before the end-of-file byte is
  // pushed on. Two fields give 32 + 64 + 1 = 97, and that extra byte must not count as header.
  put_u16(header.data() + 8, static_cast<uint32_t>(header.size()));
  put_u16(header.data() + 10, rlen);
  header.back() = END_OF_DESCRIPTORS;

  // A whole new file under a fresh name, renamed over whatever stood there.
  header.push_back(DBF_END_OF_FILE);
  if (replace_file_contents(path.c_str(), header.data(), header.size()) != 0)
    return fail(f, DB_ERR_CREATE, path);
  // Reading the new file back fills the layout through the same checks as any other table.
  return dbf_open(f, path) == 0 ? 0 : -1;
}

// The result has the same length whatever the count, so a copy can write it first with a count of
// 0 and overwrite it in place once the records are counted.
std::vector<uint8_t> dbf_header_for(const DbfFile& f, uint32_t count) {
  std::vector<uint8_t> header = f.header;
  put_u32(header.data() + 4, count);
  stamp_today(header.data());
  return header;
}

void dbf_close(DbfFile& f) {
  f.fd.reset();
  f.count = 0;
  f.counted = 0;
  f.fields.clear();
  f.header.clear();
}

int dbf_read(const DbfFile& f, uint32_t first, uint32_t n, uint8_t* buf) {
  // n is compared with the count first so that f.count - n cannot wrap. With 10 records and n of
  // 4, first may be at most 7.
  if (first < 1 || n > f.count || first > f.count - n + 1)
    return db_report(DB_ERR_RANGE, f.path.c_str());
  uint64_t off = f.header_length + uint64_t(first - 1) * f.record_length;
  if (!io_read(f.fd.get(), off, buf, size_t(n) * f.record_length))
    return db_report(DB_ERR_READ, f.path.c_str());
  return 0;
}

int dbf_write_header_count(DbfFile& f) {
  // The date and the count are neighbours, bytes 1 to 7, and go out in one write.
  put_u32(f.header.data() + 4, f.count);
  stamp_today(f.header.data());
  if (!io_write(f.fd.get(), 1, f.header.data() + 1, 7))
    return db_report(DB_ERR_WRITE, f.path.c_str());
  return 0;
}

int dbf_write(DbfFile& f, uint32_t recno, const uint8_t* rec) {
  if (recno < 1 || recno > f.count) return db_report(DB_ERR_RANGE, f.path.c_str());
  uint64_t off = f.header_length + uint64_t(recno - 1) * f.record_length;
  if (!io_write(f.fd.get(), off, rec, f.record_length))
    return db_report(DB_ERR_WRITE, f.path.c_str());
  // The date is written only when it differs from the one in the header, so further changes on the
  // same day cost no second write.
  uint8_t old[3] = {f.header[1], f.header[2], f.header[3]};
  stamp_today(f.header.data());
  if (std::memcmp(old, f.header.data() + 1, 3) != 0 &&
      !io_write(f.fd.get(), 1, f.header.data() + 1, 3))
    return db_report(DB_ERR_WRITE, f.path.c_str());
  return 0;
}

// With n of 0 nothing happens and undo is left unfilled. Such an undo must not go to
// dbf_take_back, which would cut the file to its default size of 0.
int dbf_append(DbfFile& f, const uint8_t* recs, uint32_t n, bool sync, DbfAppendUndo* undo) {
  if (n == 0) return 0;
  if (f.count > UINT32_MAX - n) return db_report(DB_ERR_WRITE, f.path.c_str());
  uint64_t off = f.header_length + uint64_t(f.count) * f.record_length;
  size_t len = size_t(n) * f.record_length;
  // What the append writes over, kept to be put back: at most a piece of a record and the
  // end byte, since whole records beyond the count were counted in when the table opened.
  DbfAppendUndo before;
  before.count = f.count;
  const int64_t size = io_size(f.fd.get());
  if (size < 0) return db_report(DB_ERR_WRITE, f.path.c_str());
  before.size = uint64_t(size);
  if (before.size > off) {
    // The append writes len + 1 bytes, so no more than that needs keeping. If only the end byte
    // follows the records, the tail is that one byte.
    before.tail.resize(size_t(std::min<uint64_t>(before.size - off, len + 1)));
    if (!io_read(f.fd.get(), off, before.tail.data(), before.tail.size()))
      return db_report(DB_ERR_READ, f.path.c_str());
  }
  const bool written = io_write(f.fd.get(), off, recs, len) &&
                       io_write(f.fd.get(), off + len, &DBF_END_OF_FILE, 1) &&
                       // The records must be on the disk before the count that makes them
                       // part of the table.
                       (!sync || io_sync(f.fd.get()));
  if (!written) {
    db_report(DB_ERR_WRITE, f.path.c_str());
    dbf_take_back(f, before);
    return -1;
  }
  db_step("record");
  f.count += n;
  // And the count before the indexes, which are written next, can name the new records.
  if (dbf_write_header_count(f) != 0 || (sync && dbf_sync(f) != 0)) {
    // The count may already be raised in memory and on the disk; taking back resets both.
    dbf_take_back(f, before);
    return -1;
  }
  db_step("count");
  if (undo) *undo = std::move(before);
  return 0;
}

namespace {
DbStepHook step_hook = nullptr;
}

void db_set_step_hook(DbStepHook hook) { step_hook = hook; }

// In an append the hook runs twice: after the records are written but before the count is raised,
// and again once the count is written.
void db_step(const char* step) {
  if (step_hook) step_hook(step);
}

int dbf_take_back(DbfFile& f, const DbfAppendUndo& undo) {
  // Only bytes the file already had are written here, so a full disk does not stop it.
  f.count = undo.count;
  // Computed from the restored count, so it is the offset where the append began writing.
  const uint64_t off = f.header_length + uint64_t(f.count) * f.record_length;
  bool ok = dbf_write_header_count(f) == 0;
  // The call stands before the && ok so that each step is tried even when an earlier one failed;
  // one failure is enough for -1.
  ok = io_truncate(f.fd.get(), undo.size) && ok;
  if (!undo.tail.empty()) ok = io_write(f.fd.get(), off, undo.tail.data(), undo.tail.size()) && ok;
  ok = io_sync(f.fd.get()) && ok;
  return ok ? 0 : db_report(DB_ERR_WRITE, f.path.c_str());
}

int dbf_sync(DbfFile& f) {
  if (!io_sync(f.fd.get())) return db_report(DB_ERR_WRITE, f.path.c_str());
  return 0;
}

// A blank is both the live flag and the empty value of every field type, so one fill does for the
// whole record, and the result passes dbf_record_sound.
void dbf_blank_record(const DbfFile& f, uint8_t* rec) { std::memset(rec, ' ', f.record_length); }
