// Salvage: the sound records of a damaged table copied, as they are, into a new table.
//
// A repair reads the damaged table (opened with db_open_damaged) and writes what it can still
// trust to a new file; the damaged file itself is never written. The new table has the old
// header's fields, the sound whole records in record order (deletion marks kept) and a count
// that matches them; it is written whole under a fresh name and renamed into place.
#include <string>
#include <vector>

#include "platform/dbase/db.h"
#include "platform/dbase/db_table.h"
#include "platform/dbase/file_io.h"
#include "platform/host/file_replace.h"

long db_salvage(const char* path) {
  return db_guard([&]() -> long {
    DbTable* t = db_current_table();
    if (!t) return -1;
    const std::string target = path ? path : "";
    FileReplacement out;
    if (replace_file_begin(out, target.c_str()) != 0)
      return db_report(DB_ERR_CREATE, target.c_str());
    const uint32_t rl = t->dbf.record_length;
    std::vector<uint8_t> header = dbf_header_for(t->dbf, 0);
    bool failed = replace_file_write(out, header.data(), header.size()) != 0;
    std::vector<uint8_t> batch;
    uint32_t kept = 0;
    const int rc = db_each_record(t->dbf, [&](uint32_t, const uint8_t* rec) {
      if (failed || !dbf_record_sound(t->dbf, rec)) return;
      ++kept;
      batch.insert(batch.end(), rec, rec + rl);
      if (batch.size() >= size_t(256) * rl) {
        failed = replace_file_write(out, batch.data(), batch.size()) != 0;
        batch.clear();
      }
    });
    batch.push_back(DBF_END_OF_FILE);
    if (!failed) failed = replace_file_write(out, batch.data(), batch.size()) != 0;
    header = dbf_header_for(t->dbf, kept);
    if (!failed) failed = !io_write(out.fd.get(), 0, header.data(), header.size());
    if (rc != 0 || failed || replace_file_commit(out) != 0) {
      replace_file_abort(out);
      return rc != 0 ? -1 : db_report(DB_ERR_WRITE, target.c_str());
    }
    return long(kept);
  });
}
