// Positioning over visible records: top, skip, go, seek, and what the position shows.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dbase/db.h"
#include "platform/dbase/db_table.h"

namespace {

// The field of a reference, or nullptr after the report of a bad one.
const DbfField* field_of(DbTable& t, int field) {
  if (field >= 0 && field < static_cast<int>(t.dbf.fields.size())) return &t.dbf.fields[field];
  db_report(DB_ERR_FIELD, t.dbf.path.c_str());
  return nullptr;
}

// Works on bytes, whatever the locale: those outside a to z, such as accented letters of a code
// page, stay as they are and must match exactly.
uint8_t ascii_upper(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 'a' + 'A') : c; }

// From the current raw position, forward to the first visible record (the current one
// included when visible). 0 found, 3 none (past the end), -1 error.
int settle_visible(DbTable& t, int moved) {
  for (;;) {
    // The result of the last raw move decides: below 0 it failed, 0 means no record was left, and
    // above 0 a record is current and its filters are asked.
    if (moved < 0) return -1;
    if (moved == 0) return 3;
    if (db_visible(t)) return 0;
    moved = db_raw_next(t);
  }
}

int top(DbTable& t) { return settle_visible(t, db_raw_first(t)); }

// Hidden records are passed without being counted: from record 1 with record 2 hidden, a count of
// 2 ends on record 4.
int skip_forward(DbTable& t, long count) {
  for (long i = 0; i < count; ++i) {
    // Past the end the move stops at once with 3, unless the selected index's cursor has its gap
    // set; then the raw step is still tried from there.
    if (t.recno == 0) {
      NdxFile* x = db_selected_index(t);
      if (!x || !x->cursor.gap) return 3;
    }
    int r = settle_visible(t, db_raw_next(t));
    if (r != 0) return r;
  }
  return 0;
}

int skip_back(DbTable& t, long count) {
  for (long i = 0; i < count; ++i) {
    for (;;) {
      int moved = db_raw_prev(t);
      if (moved < 0) return -1;
      if (moved == 0) {
        // Ran into the beginning: onto the first visible record (none: past the end).
        return top(t) < 0 ? -1 : 1;
      }
      if (db_visible(t)) break;
    }
  }
  return 0;
}

}  // namespace

int db_top() {
  return db_guard([&]() -> int {
    DbTable* t = db_current_table();
    if (!t) return -1;
    return top(*t);
  });
}

int db_skip(long count) {
  return db_guard([&]() -> int {
    DbTable* t = db_current_table();
    if (!t) return -1;
    if (count > 0) return skip_forward(*t, count);
    if (count < 0) return skip_back(*t, -count);
    // A skip of 0 loads the current record again and asks no filter, so a hidden record stays
    // current.
    if (t->recno == 0) return 0;
    return db_load(*t, t->recno) == 0 ? 0 : -1;
  });
}

int db_go(long recno) {
  return db_guard([&]() -> int {
    DbTable* t = db_current_table();
    if (!t) return -1;
    if (recno == 0) {
      db_past_end(*t);
      return 0;
    }
    if (recno < 0 || recno > static_cast<long>(t->dbf.count))
      return db_report(DB_ERR_RANGE, t->dbf.path.c_str());
    if (db_load(*t, static_cast<uint32_t>(recno)) != 0) return -1;
    // The record was reached by its number and not through the index, so the cursor is brought in
    // line before a later skip uses it.
    db_sync_cursor(*t);
    return 0;
  });
}

long db_recno() {
  DbTable* t = db_current_table(false);
  return t ? static_cast<long>(t->recno) : 0;
}

long db_count() {
  DbTable* t = db_current_table(false);
  return t ? static_cast<long>(t->dbf.count) : 0;
}

int db_deleted() {
  DbTable* t = db_current_table(false);
  // The mark is the first byte of the record, the one db_delete and db_recall write.
  return t && t->recno != 0 && !t->rec.empty() && t->rec[0] == '*' ? 1 : 0;
}

int db_index_selected() {
  DbTable* t = db_current_table(false);
  return t && db_selected_index(*t) ? 1 : 0;
}

int db_seek(const char* text) {
  return db_guard([&]() -> int {
    DbTable* t = db_current_table();
    if (!t) return -1;
    NdxFile* x = db_selected_index(*t);
    if (!x) return db_report(DB_ERR_NO_INDEX, t->dbf.path.c_str());
    const auto* key = reinterpret_cast<const uint8_t*>(text ? text : "");
    // Only this many bytes are compared: with a key length of 10, SMITH gives 5 and also matches
    // SMITHSON, while a text of 14 characters is cut to 10. An empty text gives 0, and then each
    // key compared counts as equal.
    uint32_t len =
        static_cast<uint32_t>(std::min<size_t>(std::strlen(text ? text : ""), x->tree.key_length));
    if (!ndx_lower_bound(x->tree, x->cursor, key, len)) {
      db_past_end(*t);
      return 3;
    }
    // Matching keys lie next to each other, so hidden matches are stepped over until a visible
    // one, the first different key or the end of the index.
    for (;;) {
      // The cursor is put back after the load so that ndx_next goes on from this very entry.
      NdxCursor keep = x->cursor;
      if (db_load(*t, ndx_cursor_recno(x->tree, keep)) != 0) return -1;
      x->cursor = keep;
      bool equal = std::memcmp(ndx_cursor_key(x->tree, keep), key, len) == 0;
      if (!equal) {
        // The 1 stands for a move already made: the record just loaded is itself tested before any
        // step forward.
        int r = settle_visible(*t, 1);
        return r == 0 ? 2 : r;
      }
      if (db_visible(*t)) return 0;
      if (!ndx_next(x->tree, x->cursor)) {
        db_past_end(*t);
        return 3;
      }
    }
  });
}

int db_find_folded(int field, const char* text) {
  return db_guard([&]() -> int {
    DbTable* t = db_current_table();
    if (!t) return -1;
    const DbfField* fp = field_of(*t, field);
    if (!fp) return -1;
    const DbfField& f = *fp;
    // The padding makes this a match of the whole field, not of a prefix: at width 8, menu becomes
    // MENU and four blanks, which does not match MENU1.
    std::string want(static_cast<size_t>(f.width), ' ');
    const std::string given = text ? text : "";
    for (size_t i = 0; i < given.size() && i < want.size(); ++i)
      want[i] = static_cast<char>(ascii_upper(static_cast<uint8_t>(given[i])));
    // The records are read in chunks, not positioned one by one: only a record whose text
    // matches is loaded to ask the filters.
    std::vector<uint32_t> candidates;
    if (db_each_record(t->dbf, [&](uint32_t r, const uint8_t* rec) {
          const uint8_t* p = rec + f.offset;
          for (size_t i = 0; i < want.size(); ++i)
            if (ascii_upper(p[i]) != static_cast<uint8_t>(want[i])) return;
          candidates.push_back(r);
        }) != 0)
      return -1;
    // Candidates are in record order, so the first visible one is the answer; the deletion mark is
    // not looked at here.
    for (uint32_t r : candidates) {
      if (db_load(*t, r) != 0) return -1;
      if (db_visible(*t)) {
        db_sync_cursor(*t);
        return 0;
      }
    }
    db_past_end(*t);
    return 3;
  });
}

int db_scan(int field, DbScanFn each, void* ctx) {
  return db_guard([&]() -> int {
    DbTable* t = db_current_table();
    if (!t) return -1;
    const DbfField* fp = field_of(*t, field);
    if (!fp) return -1;
    const DbfField& f = *fp;
    std::string text(static_cast<size_t>(f.width), ' ');
    return db_each_record(t->dbf, [&](uint32_t r, const uint8_t* rec) {
      text.assign(reinterpret_cast<const char*>(rec + f.offset), static_cast<size_t>(f.width));
      // The text lives in one buffer refilled for each record, so a callback that wants to keep it
      // must copy it.
      each(long(r), rec[0] == '*', text.c_str(), ctx);
    });
  });
}
