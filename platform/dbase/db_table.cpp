// The open tables and raw positioning in record or index order.
#include "platform/dbase/db_table.h"

#include <cctype>
#include <cstring>
#include <string>

// Keeps a fixed set of tables and moves a table's current record through it, by record number or
// in the order of the selected index. A move loads a record into the buffer or leaves the table
// past the end, where recno is 0, the buffer is blank and the selected cursor is reset. Index
// moves step the cursor first and then read the record it names, so recno, buffer and cursor have
// to agree.
DbTable db_tables[DB_MAX_TABLES];
int db_current = -1;

DbTable* db_current_table(bool report) {
  if (db_current < 0 || db_current >= DB_MAX_TABLES || !db_tables[db_current].used) {
    if (report) db_report(DB_ERR_NO_TABLE, nullptr);
    return nullptr;
  }
  return &db_tables[db_current];
}

NdxFile* db_selected_index(DbTable& t) {
  if (t.selected < 0 || t.selected >= static_cast<int>(t.indexes.size())) return nullptr;
  return &t.indexes[t.selected];
}

const uint8_t* db_index_key(const DbTable& t, size_t i, const uint8_t* rec) {
  return rec + t.dbf.fields[t.index_field[i]].offset;
}

int db_key_field(const DbfFile& f, const char* expression) {
  std::string name;
  for (const char* p = expression; *p; ++p)
    if (*p != ' ') name += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  for (size_t i = 0; i < f.fields.size(); ++i) {
    const DbfField& fd = f.fields[i];
    // The limit of 100 is also the longest key an index file may have; wider fields give -1.
    if (name == fd.name && fd.type == 'C' && fd.width <= 100) return static_cast<int>(i);
  }
  return -1;
}

int db_load(DbTable& t, uint32_t recno) {
  t.rec.resize(t.dbf.record_length);
  if (dbf_read(t.dbf, recno, 1, t.rec.data()) != 0) {
    db_past_end(t);
    return -1;
  }
  t.recno = recno;
  return 0;
}

void db_past_end(DbTable& t) {
  t.recno = 0;
  t.rec.assign(t.dbf.record_length, ' ');
  if (NdxFile* x = db_selected_index(t)) x->cursor = NdxCursor{};
}

void db_sync_cursor(DbTable& t) {
  NdxFile* x = db_selected_index(t);
  if (!x) return;
  if (t.recno == 0) {
    x->cursor = NdxCursor{};
    return;
  }
  // Several records may share a key, so the record number goes along to tell their entries apart.
  ndx_find(x->tree, x->cursor, db_index_key(t, t.selected, t.rec.data()), t.recno);
}

namespace {

int load_from_cursor(DbTable& t, NdxFile& x, bool ok) {
  if (!ok) {
    db_past_end(t);
    return 0;
  }
  NdxCursor keep = x.cursor;
  if (db_load(t, ndx_cursor_recno(x.tree, x.cursor)) != 0) return -1;
  x.cursor = keep;
  return 1;
}

int load_or_end(DbTable& t, uint32_t recno) {
  if (recno < 1 || recno > t.dbf.count) {
    db_past_end(t);
    return 0;
  }
  return db_load(t, recno) == 0 ? 1 : -1;
}

}  // namespace

int db_raw_first(DbTable& t) {
  if (NdxFile* x = db_selected_index(t))
    return load_from_cursor(t, *x, ndx_first(x->tree, x->cursor));
  return load_or_end(t, 1);
}

int db_raw_last(DbTable& t) {
  if (NdxFile* x = db_selected_index(t))
    return load_from_cursor(t, *x, ndx_last(x->tree, x->cursor));
  return load_or_end(t, t.dbf.count);
}

int db_raw_next(DbTable& t) {
  if (NdxFile* x = db_selected_index(t)) {
    NdxCursor& c = x->cursor;
    if (t.recno == 0 && !c.gap) return 0;
    bool ok;
    // With gap set, the cursor already stands on the entry that comes next, so it is used without
    // a step; stepping would skip that record.
    if (c.gap) {
      c.gap = false;
      ok = c.valid;
    } else {
      ok = ndx_next(x->tree, c);
    }
    return load_from_cursor(t, *x, ok);
  }
  if (t.recno == 0) return 0;
  return load_or_end(t, t.recno + 1);
}

int db_raw_prev(DbTable& t) {
  if (NdxFile* x = db_selected_index(t)) {
    NdxCursor& c = x->cursor;
    bool ok;
    if (t.recno == 0 && !c.gap) {
      ok = ndx_last(x->tree, c);
    } else if (c.gap) {
      c.gap = false;
      // The entry at a gap lies after it, so going back takes one step; without a valid entry the
      // gap is behind the last key.
      ok = c.valid ? ndx_prev(x->tree, c) : ndx_last(x->tree, c);
    } else {
      ok = ndx_prev(x->tree, c);
    }
    return load_from_cursor(t, *x, ok);
  }
  if (t.recno == 0) return load_or_end(t, t.dbf.count);
  // From record 1 this asks for 0 and ends past the end; one more step back then loads the last
  // record.
  return load_or_end(t, t.recno - 1);
}

bool db_visible(DbTable& t) {
  // A copy: a filter may, against all sense, add another filter.
  std::vector<DbFilter> filters = t.filters;
  for (DbFilter f : filters)
    if (f() > 0) return false;
  return true;
}
