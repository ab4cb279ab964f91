// Changing records: replacing a field (appending a new record), marking a record deleted.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/dbase/db.h"
#include "platform/dbase/db_table.h"

namespace {

// Puts text into the field's bytes of rec; false when a number does not fit.
bool put_field(const DbfField& f, uint8_t* rec, const char* text) {
  uint8_t* p = rec + f.offset;
  const size_t width = static_cast<size_t>(f.width);
  std::string s = text ? text : "";
  std::memset(p, ' ', width);
  if (f.type == 'N' || f.type == 'F') {
    size_t a = s.find_first_not_of(' ');
    size_t b = s.find_last_not_of(' ');
    s = a == std::string::npos ? "" : s.substr(a, b - a + 1);
    if (s.size() > width) return false;
    std::memcpy(p + width - s.size(), s.data(), s.size());
    return true;
  }
  std::memcpy(p, s.data(), std::min(width, s.size()));
  return true;
}

// Brings every index in line with a record whose keys went from old_rec to rec.
int update_indexes(DbTable& t, uint32_t recno, const uint8_t* old_rec, const uint8_t* rec) {
  for (size_t i = 0; i < t.indexes.size(); ++i) {
    NdxTree& tree = t.indexes[i].tree;
    const uint8_t* key = db_index_key(t, i, rec);
    if (old_rec) {
      const uint8_t* old_key = db_index_key(t, i, old_rec);
      if (std::memcmp(old_key, key, tree.key_length) == 0) continue;
      ndx_remove(tree, old_key, recno);
    }
    ndx_insert(tree, key, recno);
    if (ndx_flush(t.indexes[i]) != 0) return -1;
  }
  return 0;
}

}  // namespace

int db_replace(int field, long recno, const char* text) {
  return db_guard([&]() -> int {
    DbTable* t = db_current_table();
    if (!t) return -1;
    if (field < 0 || field >= static_cast<int>(t->dbf.fields.size()))
      return db_report(DB_ERR_FIELD, t->dbf.path.c_str());
    const DbfField& f = t->dbf.fields[field];
    const bool append = recno < 1 || recno > static_cast<long>(t->dbf.count);
    std::vector<uint8_t> rec(t->dbf.record_length);
    std::vector<uint8_t> old;
    if (append) {
      dbf_blank_record(t->dbf, rec.data());
    } else {
      if (dbf_read(t->dbf, static_cast<uint32_t>(recno), 1, rec.data()) != 0) return -1;
      old = rec;
    }
    if (!put_field(f, rec.data(), text)) return db_report(DB_ERR_FIELD, t->dbf.path.c_str());

    uint32_t r;
    if (append) {
      if (dbf_append(t->dbf, rec.data(), 1, true) != 0) return -1;
      r = t->dbf.count;
    } else {
      r = static_cast<uint32_t>(recno);
      if (dbf_write(t->dbf, r, rec.data()) != 0) return -1;
    }
    t->rec = rec;
    t->recno = r;
    if (update_indexes(*t, r, append ? nullptr : old.data(), rec.data()) != 0) return -1;
    db_sync_cursor(*t);
    return 0;
  });
}

int db_delete(long recno) {
  return db_guard([&]() -> int {
    DbTable* t = db_current_table();
    if (!t) return -1;
    if (recno == 0) return 1;
    if (recno < 0 || recno > static_cast<long>(t->dbf.count))
      return db_report(DB_ERR_RANGE, t->dbf.path.c_str());
    std::vector<uint8_t> rec(t->dbf.record_length);
    uint32_t r = static_cast<uint32_t>(recno);
    if (dbf_read(t->dbf, r, 1, rec.data()) != 0) return -1;
    rec[0] = '*';
    // Keys do not change, and deleted records stay in the indexes.
    if (dbf_write(t->dbf, r, rec.data()) != 0) return -1;
    t->rec = rec;
    t->recno = r;
    db_sync_cursor(*t);
    return 0;
  });
}
