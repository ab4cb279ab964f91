// Packing: the live records into a new table, the indexes rebuilt, both renamed into place.
//
// Order of the steps, so that a crash at any point leaves a whole table and indexes that
// are right or missing (a missing index is rebuilt when the table is next opened):
//   1. the packed table and the rebuilt indexes are written under temporary names and
//      flushed to disk;
//   2. the old index files are removed;
//   3. the packed table is renamed over the old one;
//   4. the new indexes are renamed into place.
#include <unistd.h>

#include <string>

#include "platform/dbase/db.h"
#include "platform/dbase/db_table.h"
#include "platform/dbase/file_io.h"

namespace {

void remove_temps(DbfFile& out, const std::string& tmp, std::vector<NdxFile>& nx,
                  const std::vector<std::string>& ntmp) {
  dbf_close(out);
  ::unlink(tmp.c_str());
  for (size_t i = 0; i < nx.size(); ++i) {
    ndx_close(nx[i]);
    ::unlink(ntmp[i].c_str());
  }
}

}  // namespace

int db_pack() {
  return db_guard([&]() -> int {
    DbTable* t = db_current_table();
    if (!t) return -1;
    if (t->dbf.read_only) return db_report(DB_ERR_WRITE, t->dbf.path.c_str());
    const std::string tmp = t->dbf.path + ".tmp";
    DbfFile out;
    if (dbf_create_like(out, tmp, t->dbf) != 0) return -1;

    const size_t ni = t->indexes.size();
    std::vector<std::vector<uint8_t>> keys(ni);
    std::vector<uint32_t> recnos;
    std::vector<uint8_t> batch;
    const uint32_t rl = t->dbf.record_length;
    uint32_t kept = 0;
    bool write_failed = false;
    auto write_batch = [&]() {
      if (batch.empty() || write_failed) return;
      if (dbf_append(out, batch.data(), static_cast<uint32_t>(batch.size() / rl), false) != 0)
        write_failed = true;
      batch.clear();
    };
    int rc = db_each_record(t->dbf, [&](uint32_t, const uint8_t* rec) {
      if (rec[0] == '*') return;
      ++kept;
      batch.insert(batch.end(), rec, rec + rl);
      recnos.push_back(kept);
      for (size_t i = 0; i < ni; ++i) {
        const uint8_t* k = db_index_key(*t, i, rec);
        keys[i].insert(keys[i].end(), k, k + t->indexes[i].tree.key_length);
      }
      if (batch.size() >= size_t(256) * rl) write_batch();
    });
    write_batch();
    std::vector<NdxFile> nx(ni);
    std::vector<std::string> ntmp(ni);
    if (rc != 0 || write_failed || dbf_sync(out) != 0) {
      remove_temps(out, tmp, nx, ntmp);
      return -1;
    }
    for (size_t i = 0; i < ni; ++i) {
      const NdxFile& old = t->indexes[i];
      nx[i].expression = old.expression;
      nx[i].path = old.path;
      ntmp[i] = old.path + ".tmp";
      db_build_index(nx[i], keys[i], old.tree.key_length, recnos, old.tree.unique);
      if (ndx_write_new(nx[i], ntmp[i]) != 0) {
        remove_temps(out, tmp, nx, ntmp);
        return -1;
      }
    }

    for (size_t i = 0; i < ni; ++i) ::unlink(t->indexes[i].path.c_str());
    if (!io_replace(tmp, t->dbf.path)) {
      remove_temps(out, tmp, nx, ntmp);
      return db_report(DB_ERR_WRITE, t->dbf.path.c_str());
    }
    int result = 0;
    for (size_t i = 0; i < ni; ++i)
      if (!io_replace(ntmp[i], nx[i].path)) result = db_report(DB_ERR_WRITE, nx[i].path.c_str());

    // The open table now stands for the new files.
    out.path = t->dbf.path;
    dbf_close(t->dbf);
    t->dbf = std::move(out);
    for (size_t i = 0; i < ni; ++i) {
      ndx_close(t->indexes[i]);
      t->indexes[i] = std::move(nx[i]);
    }
    if (db_top() < 0) result = -1;
    return result;
  });
}
