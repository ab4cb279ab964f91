// Opening, creating and closing tables and indexes; filters.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>

#include "platform/dbase/db.h"
#include "platform/dbase/db_table.h"
#include "platform/dbase/file_io.h"

namespace {

int free_slot() {
  for (int i = 0; i < DB_MAX_TABLES; ++i)
    if (!db_tables[i].used) return i;
  return -1;
}

void close_table(DbTable& t) {
  for (NdxFile& x : t.indexes) ndx_close(x);
  dbf_close(t.dbf);
  t = DbTable{};
}

// Puts a table that has just been opened or created into its slot as the current one.
int install(int slot, DbfFile&& f, bool no_writes = false) {
  DbTable& t = db_tables[slot];
  t = DbTable{};
  t.used = true;
  t.no_writes = no_writes;
  t.dbf = std::move(f);
  db_current = slot;
  if (db_raw_first(t) < 0) {
    close_table(t);
    db_current = -1;
    return -1;
  }
  return slot;
}

}  // namespace

int db_build_index(NdxFile& x, const std::vector<uint8_t>& keys, uint32_t key_length,
                   const std::vector<uint32_t>& recnos, bool unique) {
  const uint32_t n = static_cast<uint32_t>(recnos.size());
  std::vector<uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  // Keys were gathered in record order, so a stable sort keeps equal keys in record order.
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return std::memcmp(keys.data() + size_t(a) * key_length, keys.data() + size_t(b) * key_length,
                       key_length) < 0;
  });
  std::vector<uint8_t> sorted(keys.size());
  std::vector<uint32_t> sorted_rec(n);
  for (uint32_t i = 0; i < n; ++i) {
    std::memcpy(sorted.data() + size_t(i) * key_length, keys.data() + size_t(order[i]) * key_length,
                key_length);
    sorted_rec[i] = recnos[order[i]];
  }
  x.tree.key_length = key_length;
  x.tree.unique = unique;
  ndx_build(x.tree, sorted.data(), sorted_rec.data(), n);
  return 0;
}

void db_init() { db_close_all(); }

namespace {

// The records that do not match the fields, in record order; false when a read failed.
bool unsound_records(const DbfFile& f, std::vector<uint32_t>* unsound) {
  return db_each_record(f, [&](uint32_t r, const uint8_t* rec) {
           if (!dbf_record_sound(f, rec)) unsound->push_back(r);
         }) == 0;
}

int open_table(const char* name, DbfOpen how, DbDamage* damage) {
  return db_guard([&]() -> int {
    std::string path = io_with_extension(name ? name : "", ".DBF");
    int slot = free_slot();
    if (slot < 0) return db_report(DB_ERR_LIMIT, path.c_str());
    DbfFile f;
    if (dbf_open(f, path, how) != 0) return -1;
    // Every record is looked at once: a table read quietly with a damaged record would show
    // it as a program and let the next change write beside it.
    std::vector<uint32_t> unsound;
    if (!unsound_records(f, &unsound)) {
      dbf_close(f);
      return db_report(DB_ERR_READ, path.c_str());
    }
    if (damage) {
      damage->counted = f.counted;
      damage->held = f.count;
      damage->unsound = unsound;
    } else if (!unsound.empty()) {
      char text[200];
      std::snprintf(text, sizeof text, "%s record %u%s", path.c_str(), unsigned(unsound[0]),
                    unsound.size() > 1
                        ? (" and " + std::to_string(unsound.size() - 1) + " more").c_str()
                        : "");
      dbf_close(f);
      return db_report(DB_ERR_DAMAGED, text);
    }
    return install(slot, std::move(f), how != DbfOpen::update);
  });
}

}  // namespace

int db_open(const char* name) { return open_table(name, DbfOpen::update, nullptr); }

int db_open_read_only(const char* name) { return open_table(name, DbfOpen::read_only, nullptr); }

int db_open_damaged(const char* name, DbDamage* damage) {
  DbDamage ignored;
  return open_table(name, DbfOpen::damaged, damage ? damage : &ignored);
}

int db_create(const char* name, const DbFieldDef* fields, int count) {
  return db_guard([&]() -> int {
    std::string path = io_with_extension(name ? name : "", ".DBF");
    int slot = free_slot();
    if (slot < 0) return db_report(DB_ERR_LIMIT, path.c_str());
    DbfFile f;
    if (dbf_create(f, path, fields, count) != 0) return -1;
    return install(slot, std::move(f));
  });
}

int db_select(int table) {
  if (table < 0 || table >= DB_MAX_TABLES || !db_tables[table].used)
    return db_report(DB_ERR_NO_TABLE, nullptr);
  db_current = table;
  return 0;
}

namespace {

// An index that does not hold the table's keys (an older copy put back beside a newer table,
// one of the two files copied at another time) would hide records and let a name be stored
// twice: every record must be in it once, under the key its field holds now (a unique index
// keeps only the first of equal keys).
bool index_matches_table(const NdxTree& tree, const DbfFile& dbf, const DbfField& key_field) {
  const uint32_t kl = tree.key_length;
  std::vector<uint8_t> keys(size_t(dbf.count) * kl);
  if (db_each_record(dbf, [&](uint32_t r, const uint8_t* rec) {
        std::memcpy(keys.data() + size_t(r - 1) * kl, rec + key_field.offset, kl);
      }) != 0)
    return false;
  std::vector<uint8_t> seen(dbf.count + 1, 0);
  uint32_t entries = 0;
  NdxCursor c;
  for (bool ok = ndx_first(tree, c); ok; ok = ndx_next(tree, c)) {
    const uint32_t r = ndx_cursor_recno(tree, c);
    if (r < 1 || r > dbf.count || seen[r]) return false;
    if (std::memcmp(ndx_cursor_key(tree, c), keys.data() + size_t(r - 1) * kl, kl) != 0)
      return false;
    seen[r] = 1;
    entries++;
  }
  return tree.unique ? entries <= dbf.count : entries == dbf.count;
}

}  // namespace

int db_index_open(const char* name) {
  return db_guard([&]() -> int {
    DbTable* t = db_current_table();
    if (!t) return -1;
    std::string path = io_with_extension(name ? name : "", ".NDX");
    if (t->indexes.size() >= DB_MAX_INDEXES) return db_report(DB_ERR_LIMIT, path.c_str());
    NdxFile x;
    int code = ndx_load(x, path, t->dbf.count, t->no_writes);
    if (code != 0) return db_report(code, path.c_str());
    int field = db_key_field(t->dbf, x.expression.c_str());
    if (field < 0 || static_cast<uint32_t>(t->dbf.fields[field].width) != x.tree.key_length ||
        !index_matches_table(x.tree, t->dbf, t->dbf.fields[field])) {
      ndx_close(x);
      return db_report(DB_ERR_NOT_NDX, path.c_str());
    }
    t->indexes.push_back(std::move(x));
    t->index_field.push_back(field);
    t->selected = static_cast<int>(t->indexes.size()) - 1;
    return db_raw_first(*t) < 0 ? -1 : 0;
  });
}

int db_index_create(const char* name, const char* expression, int unique, int safety) {
  return db_guard([&]() -> int {
    DbTable* t = db_current_table();
    if (!t) return -1;
    std::string path = io_with_extension(name ? name : "", ".NDX");
    if (t->indexes.size() >= DB_MAX_INDEXES) return db_report(DB_ERR_LIMIT, path.c_str());
    if (safety != 0 && io_exists(path)) return db_report(DB_ERR_CREATE, path.c_str());
    int field = db_key_field(t->dbf, expression ? expression : "");
    if (field < 0) return db_report(DB_ERR_FIELD, expression);
    const DbfField& fd = t->dbf.fields[field];
    const uint32_t kl = static_cast<uint32_t>(fd.width);

    std::vector<uint8_t> keys;
    std::vector<uint32_t> recnos;
    keys.reserve(size_t(t->dbf.count) * kl);
    recnos.reserve(t->dbf.count);
    int rc = db_each_record(t->dbf, [&](uint32_t r, const uint8_t* rec) {
      keys.insert(keys.end(), rec + fd.offset, rec + fd.offset + kl);
      recnos.push_back(r);
    });
    if (rc != 0) return -1;

    NdxFile x;
    x.expression = expression;
    while (!x.expression.empty() && x.expression.back() == ' ') x.expression.pop_back();
    while (!x.expression.empty() && x.expression.front() == ' ') x.expression.erase(0, 1);
    db_build_index(x, keys, kl, recnos, unique != 0);
    // Written whole under a fresh name and renamed into place: a crash never leaves half an
    // index, and nothing planted under a temporary name is written through. A table opened
    // for reading only keeps its new index in memory.
    if (t->no_writes) {
      x.path = path;
      x.read_only = true;
      x.tree.dirty.assign(x.tree.blocks.size(), 0);
    } else if (ndx_write_new(x, path) != 0) {
      ndx_close(x);
      return -1;
    }
    x.path = path;
    t->indexes.push_back(std::move(x));
    t->index_field.push_back(field);
    t->selected = static_cast<int>(t->indexes.size()) - 1;
    return db_raw_first(*t) < 0 ? -1 : 0;
  });
}

int db_set_filter(DbFilter filter) {
  return db_guard([&]() -> int {
    DbTable* t = db_current_table();
    if (!t) return -1;
    if (!filter) return db_report(DB_ERR_FIELD, nullptr);
    if (t->filters.size() >= DB_MAX_FILTERS) return db_report(DB_ERR_LIMIT, nullptr);
    t->filters.push_back(filter);
    return 0;
  });
}

void db_close() {
  if (DbTable* t = db_current_table(false)) close_table(*t);
  db_current = -1;
}

void db_close_all() {
  for (DbTable& t : db_tables)
    if (t.used) close_table(t);
  db_current = -1;
}
