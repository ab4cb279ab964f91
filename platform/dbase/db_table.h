// Inside the table layer: the open tables, the current one, and positioning in record or
// index order without regard to filters (the "raw" moves the public operations build on).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/dbase/db.h"
#include "platform/dbase/dbf_file.h"
#include "platform/dbase/ndx_file.h"

struct DbTable {
  bool used = false;
  bool no_writes = false;  // opened for reading only: nothing is written, indexes live in memory
  DbfFile dbf;
  std::vector<NdxFile> indexes;
  std::vector<int> index_field;  // the keyed field of each index
  int selected = -1;             // index deciding the order, -1 for record order
  std::vector<DbFilter> filters;
  uint32_t recno = 0;        // 0: past the last record
  std::vector<uint8_t> rec;  // the current record; blank past the end
};

extern DbTable db_tables[DB_MAX_TABLES];
extern int db_current;

// The current table, or nullptr (reported when report is true).
DbTable* db_current_table(bool report = true);

NdxFile* db_selected_index(DbTable& t);

// The key of index i within a record buffer.
const uint8_t* db_index_key(const DbTable& t, size_t i, const uint8_t* rec);

// The character field named by a key expression (one field name, any case, blanks
// around it), usable as a key: -1 when there is none.
int db_key_field(const DbfFile& f, const char* expression);

// Reads record recno into the current record. 0 or -1.
int db_load(DbTable& t, uint32_t recno);

// Moves past the last record: no current record, a blank buffer.
void db_past_end(DbTable& t);

// Places the selected index's cursor on the current record (or where it would be).
void db_sync_cursor(DbTable& t);

// Raw moves in the selected order. 1 moved (record loaded), 0 no record there (the table
// is then past the end), -1 read error.
int db_raw_first(DbTable& t);
int db_raw_last(DbTable& t);
int db_raw_next(DbTable& t);
int db_raw_prev(DbTable& t);

// Builds x.tree from keys gathered in record order (one key_length key per entry of
// recnos), sorted by key with equal keys in record order.
int db_build_index(NdxFile& x, const std::vector<uint8_t>& keys, uint32_t key_length,
                   const std::vector<uint32_t>& recnos, bool unique);

// Whether the current record passes every filter.
bool db_visible(DbTable& t);

// Reads all records in record order in chunks, calling each(recno, record) for each.
// 0 or -1.
template <class F>
int db_each_record(const DbfFile& f, F&& each) {
  constexpr uint32_t CHUNK = 256;
  std::vector<uint8_t> buf(size_t(CHUNK) * f.record_length);
  for (uint32_t first = 1; first <= f.count; first += CHUNK) {
    uint32_t n = std::min(CHUNK, f.count - first + 1);
    if (dbf_read(f, first, n, buf.data()) != 0) return -1;
    for (uint32_t i = 0; i < n; ++i) each(first + i, buf.data() + size_t(i) * f.record_length);
  }
  return 0;
}

// Runs a public operation; running out of memory inside it ends the program.
template <class F>
auto db_guard(F&& body) noexcept -> decltype(body()) {
  try {
    return body();
  } catch (...) {
    db_out_of_memory();
  }
}
