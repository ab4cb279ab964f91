// Packing: the live records into a new table, the indexes rebuilt, both renamed into place.
//
// Order of the steps, so that a crash at any point leaves a whole table and indexes that
// are right or missing (a missing index is rebuilt when the table is next opened):
//   1. the packed table and the rebuilt indexes are written to fresh files beside the ones
//      they replace (file_replace.h) and flushed to disk;
//   2. the old index files are removed;
//   3. the packed table is renamed over the old one;
//   4. the new indexes are renamed into place.
// A failure before step 2 removes the fresh files and leaves everything as it was. Links are
// followed: the files they name are replaced, in their own folders, and the links stay.
#include <unistd.h>

#include <string>

#include "platform/dbase/byte_order.h"
#include "platform/dbase/db.h"
#include "platform/dbase/db_table.h"
#include "platform/dbase/file_io.h"
#include "platform/host/file_replace.h"

namespace {

constexpr uint8_t kEndOfFile = 0x1A;

void abort_all(FileReplacement& table, std::vector<FileReplacement>& indexes) {
  replace_file_abort(table);
  for (FileReplacement& r : indexes) replace_file_abort(r);
}

}  // namespace

int db_pack() {
  return db_guard([&]() -> int {
    DbTable* t = db_current_table();
    if (!t) return -1;
    if (t->dbf.read_only) return db_report(DB_ERR_WRITE, t->dbf.path.c_str());
    const std::string path = t->dbf.path;
    const size_t ni = t->indexes.size();
    FileReplacement out;
    std::vector<FileReplacement> nout(ni);
    if (replace_file_begin(out, path.c_str()) != 0) return db_report(DB_ERR_CREATE, path.c_str());

    // The records: the header with a count put in at the end, then the live records.
    const uint32_t rl = t->dbf.record_length;
    std::vector<uint8_t> header = dbf_header_for(t->dbf, 0);
    bool write_failed = replace_file_write(out, header.data(), header.size()) != 0;
    std::vector<std::vector<uint8_t>> keys(ni);
    std::vector<uint32_t> recnos;
    std::vector<uint8_t> batch;
    uint32_t kept = 0;
    auto write_batch = [&]() {
      if (!batch.empty() && !write_failed)
        write_failed = replace_file_write(out, batch.data(), batch.size()) != 0;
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
    batch.assign(1, kEndOfFile);
    if (!write_failed) write_failed = replace_file_write(out, batch.data(), 1) != 0;
    header = dbf_header_for(t->dbf, kept);
    if (!write_failed && !io_write(out.fd.get(), 0, header.data(), header.size())) {
      write_failed = true;
    }
    if (rc != 0 || write_failed || replace_file_sync(out) != 0) {
      abort_all(out, nout);
      return rc != 0 ? -1 : db_report(DB_ERR_WRITE, path.c_str());
    }

    std::vector<NdxFile> nx(ni);
    for (size_t i = 0; i < ni; ++i) {
      const NdxFile& old = t->indexes[i];
      nx[i].expression = old.expression;
      nx[i].path = old.path;
      db_build_index(nx[i], keys[i], old.tree.key_length, recnos, old.tree.unique);
      keys[i] = std::vector<uint8_t>();
      if (replace_file_begin(nout[i], old.path.c_str()) != 0 ||
          ndx_write_image(nx[i], nout[i]) != 0 || replace_file_sync(nout[i]) != 0) {
        abort_all(out, nout);
        return db_report(DB_ERR_WRITE, old.path.c_str());
      }
      nx[i].tree = NdxTree{};  // read back from the file once it is in place
    }

    // Everything new is on the disk: from here on the old files go.
    for (size_t i = 0; i < ni; ++i) ::unlink(nout[i].target.c_str());
    if (replace_file_commit(out) != 0) {
      abort_all(out, nout);
      db_report(DB_ERR_WRITE, path.c_str());
      // The table stands as it was; its indexes are rebuilt when it is next opened.
      for (size_t i = 0; i < ni; ++i) ndx_close(t->indexes[i]);
      t->indexes.clear();
      t->index_field.clear();
      t->selected = -1;
      return -1;
    }
    int result = 0;
    for (size_t i = 0; i < ni; ++i)
      if (replace_file_commit(nout[i]) != 0) result = db_report(DB_ERR_WRITE, nx[i].path.c_str());

    // The open table now stands for the new files.
    if (dbf_open(t->dbf, path) != 0) {
      db_close();
      return -1;
    }
    for (size_t i = 0; i < ni; ++i) {
      const std::string ipath = t->indexes[i].path;
      int code = ndx_load(t->indexes[i], ipath, t->dbf.count);
      if (code != 0) {
        db_report(code, ipath.c_str());
        db_close();
        return -1;
      }
    }
    if (db_top() < 0) result = -1;
    return result;
  });
}
