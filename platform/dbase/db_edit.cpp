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

// Changes each index that needs it (needed(i)) with edit(i) and writes it. When one cannot
// be written, every index is taken back to what it was, in memory and on the disk.
template <class Needed, class Edit>
int change_indexes(DbTable& t, Needed needed, Edit edit) {
  size_t begun = 0;
  int result = 0;
  for (size_t i = 0; i < t.indexes.size(); ++i) {
    if (!needed(i)) continue;
    ndx_begin_change(t.indexes[i]);
    begun = i + 1;
    edit(i);
    if (ndx_flush(t.indexes[i]) != 0) {
      result = -1;
      break;
    }
  }
  for (size_t i = 0; i < begun; ++i) {
    if (result != 0 && t.indexes[i].tree.marked) ndx_take_back(t.indexes[i]);
    ndx_end_change(t.indexes[i]);
  }
  return result;
}

// Brings every index in line with a record whose keys went from old_rec to rec.
int update_indexes(DbTable& t, uint32_t recno, const uint8_t* old_rec, const uint8_t* rec) {
  const auto needed = [&](size_t i) {
    return !old_rec || std::memcmp(db_index_key(t, i, old_rec), db_index_key(t, i, rec),
                                   t.indexes[i].tree.key_length) != 0;
  };
  return change_indexes(t, needed, [&](size_t i) {
    NdxTree& tree = t.indexes[i].tree;
    if (old_rec) ndx_remove(tree, db_index_key(t, i, old_rec), recno);
    ndx_insert(tree, db_index_key(t, i, rec), recno);
  });
}

// Brings every index in line with count new records (rec_length bytes each, the first numbered
// first): all their keys inserted, then each index written once for the lot.
int index_new_records(DbTable& t, uint32_t first, const uint8_t* recs, uint32_t count,
                      size_t rec_length) {
  return change_indexes(
      t, [](size_t) { return true; },
      [&](size_t i) {
        for (uint32_t k = 0; k < count; ++k)
          ndx_insert(t.indexes[i].tree, db_index_key(t, i, recs + k * rec_length), first + k);
      });
}

}  // namespace

namespace {

// A table opened for reading only takes no change.
bool writable(DbTable& t) {
  if (!t.no_writes) return true;
  db_report(DB_ERR_WRITE, t.dbf.path.c_str());
  return false;
}

// Writes rec as record recno (appending it when recno is 0) and brings the indexes in line.
// A failure anywhere leaves the table, its indexes and the position as they were.
int store_record(DbTable& t, uint32_t recno, const std::vector<uint8_t>& rec,
                 const std::vector<uint8_t>& old) {
  const bool append = recno == 0;
  const uint32_t old_recno = t.recno;
  const std::vector<uint8_t> old_current = t.rec;
  uint32_t r;
  DbfAppendUndo undo;
  if (append) {
    if (dbf_append(t.dbf, rec.data(), 1, true, &undo) != 0) return -1;
    r = t.dbf.count;
  } else {
    r = recno;
    if (dbf_write(t.dbf, r, rec.data()) != 0) return -1;
  }
  if (update_indexes(t, r, append ? nullptr : old.data(), rec.data()) != 0) {
    if (append)
      dbf_take_back(t.dbf, undo);
    else
      dbf_write(t.dbf, r, old.data());
    t.recno = old_recno;
    t.rec = old_current;
    db_sync_cursor(t);
    return -1;
  }
  if (append) db_step("index");
  t.rec = rec;
  t.recno = r;
  db_sync_cursor(t);
  return 0;
}

bool valid_field(const DbTable& t, int field) {
  return field >= 0 && field < static_cast<int>(t.dbf.fields.size());
}

}  // namespace

int db_replace(int field, long recno, const char* text) {
  return db_guard([&]() -> int {
    DbTable* t = db_current_table();
    if (!t || !writable(*t)) return -1;
    if (!valid_field(*t, field)) return db_report(DB_ERR_FIELD, t->dbf.path.c_str());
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
    return store_record(*t, append ? 0 : static_cast<uint32_t>(recno), rec, old);
  });
}

int db_append(const int* fields, const char* const* texts, int n) {
  return db_guard([&]() -> int {
    DbTable* t = db_current_table();
    if (!t || !writable(*t)) return -1;
    std::vector<uint8_t> rec(t->dbf.record_length);
    dbf_blank_record(t->dbf, rec.data());
    for (int i = 0; i < n; ++i)
      if (!valid_field(*t, fields[i]) || !put_field(t->dbf.fields[fields[i]], rec.data(), texts[i]))
        return db_report(DB_ERR_FIELD, t->dbf.path.c_str());
    return store_record(*t, 0, rec, {});
  });
}

namespace {

// Sets or clears the deletion mark of a record and makes it current.
int mark_record(long recno, uint8_t mark) {
  return db_guard([&]() -> int {
    DbTable* t = db_current_table();
    if (!t || !writable(*t)) return -1;
    if (recno == 0) return 1;
    if (recno < 0 || recno > static_cast<long>(t->dbf.count))
      return db_report(DB_ERR_RANGE, t->dbf.path.c_str());
    std::vector<uint8_t> rec(t->dbf.record_length);
    uint32_t r = static_cast<uint32_t>(recno);
    if (dbf_read(t->dbf, r, 1, rec.data()) != 0) return -1;
    rec[0] = mark;
    // Keys do not change, and deleted records stay in the indexes.
    if (dbf_write(t->dbf, r, rec.data()) != 0) return -1;
    db_step("mark");
    t->rec = rec;
    t->recno = r;
    db_sync_cursor(*t);
    return 0;
  });
}

}  // namespace

int db_delete(long recno) { return mark_record(recno, '*'); }

int db_recall(long recno) { return mark_record(recno, ' '); }

int db_append_many(const int* fields, int n, const char* const* texts, long count) {
  return db_guard([&]() -> int {
    DbTable* t = db_current_table();
    if (!t || !writable(*t)) return -1;
    if (count <= 0) return 0;
    const size_t length = t->dbf.record_length;
    std::vector<uint8_t> recs(size_t(count) * length);
    for (long r = 0; r < count; ++r) {
      uint8_t* rec = recs.data() + size_t(r) * length;
      dbf_blank_record(t->dbf, rec);
      for (int i = 0; i < n; ++i)
        if (!valid_field(*t, fields[i]) ||
            !put_field(t->dbf.fields[fields[i]], rec, texts[size_t(r) * size_t(n) + size_t(i)]))
          return db_report(DB_ERR_FIELD, t->dbf.path.c_str());
    }
    const uint32_t first = t->dbf.count + 1;
    DbfAppendUndo undo;
    if (dbf_append(t->dbf, recs.data(), uint32_t(count), true, &undo) != 0) return -1;
    if (index_new_records(*t, first, recs.data(), uint32_t(count), length) != 0) {
      dbf_take_back(t->dbf, undo);
      db_sync_cursor(*t);
      return -1;
    }
    db_step("index");
    t->rec.assign(recs.end() - long(length), recs.end());
    t->recno = t->dbf.count;
    db_sync_cursor(*t);
    return 0;
  });
}
