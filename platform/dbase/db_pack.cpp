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
//
// Memory stays bounded whatever the size of the table: records stream from the old file to
// the new one in chunks; each index's (key, new record number) entries are sorted in runs
// of a fixed size, spilled to unnamed temporary files, merged back in order and handed to
// the streaming tree build, which writes each block as it is done.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <queue>
#include <string>

#include "platform/dbase/byte_order.h"
#include "platform/dbase/db.h"
#include "platform/dbase/db_table.h"
#include "platform/dbase/file_io.h"
#include "platform/host/file_replace.h"

namespace {

constexpr uint32_t NDX_BLOCK = 512;

DbProgress progress = nullptr;
size_t run_entries = 0;

// The (key, record) entries of one index, sorted in runs.
class KeyRuns {
 public:
  explicit KeyRuns(uint32_t key_length)
      : kl_(key_length), entry_(key_length + 4), max_(run_entries ? run_entries : 1u << 20) {}
  KeyRuns(const KeyRuns&) = delete;
  KeyRuns& operator=(const KeyRuns&) = delete;
  KeyRuns(KeyRuns&& o) noexcept
      : kl_(o.kl_),
        entry_(o.entry_),
        max_(o.max_),
        buf_(std::move(o.buf_)),
        runs_(std::move(o.runs_)),
        failed_(o.failed_) {
    o.runs_.clear();
  }
  ~KeyRuns() { release(); }
  void release() {
    for (FILE* f : runs_) std::fclose(f);
    runs_.clear();
    buf_ = std::vector<uint8_t>();
  }

  void add(const uint8_t* key, uint32_t recno) {
    const size_t at = buf_.size();
    buf_.resize(at + entry_);
    std::memcpy(buf_.data() + at, key, kl_);
    std::memcpy(buf_.data() + at + kl_, &recno, 4);
    if (buf_.size() / entry_ >= max_) spill();
  }
  bool failed() const { return failed_; }

  // Calls out(key, recno) for every entry in (key, record) order. false on a failed spill.
  template <class F>
  bool merge(F&& out) {
    if (runs_.empty()) {
      for (uint32_t i : sorted_order()) out(at(i), recno_at(i));
      buf_.clear();
      return !failed_;
    }
    spill();
    if (failed_) return false;
    struct Head {
      std::vector<uint8_t> e;
      size_t run;
    };
    auto later = [&](const Head& a, const Head& b) { return less(b.e.data(), a.e.data()); };
    std::priority_queue<Head, std::vector<Head>, decltype(later)> heap(later);
    for (size_t r = 0; r < runs_.size(); ++r) {
      std::rewind(runs_[r]);
      Head h{std::vector<uint8_t>(entry_), r};
      if (std::fread(h.e.data(), entry_, 1, runs_[r]) == 1) heap.push(std::move(h));
    }
    while (!heap.empty()) {
      Head h = heap.top();
      heap.pop();
      uint32_t recno;
      std::memcpy(&recno, h.e.data() + kl_, 4);
      out(h.e.data(), recno);
      if (std::fread(h.e.data(), entry_, 1, runs_[h.run]) == 1)
        heap.push(std::move(h));
      else if (std::ferror(runs_[h.run]))
        return false;
    }
    return true;
  }

 private:
  const uint8_t* at(uint32_t i) const { return buf_.data() + size_t(i) * entry_; }
  uint32_t recno_at(uint32_t i) const {
    uint32_t r;
    std::memcpy(&r, at(i) + kl_, 4);
    return r;
  }
  bool less(const uint8_t* a, const uint8_t* b) const {
    const int c = std::memcmp(a, b, kl_);
    if (c != 0) return c < 0;
    uint32_t ra, rb;
    std::memcpy(&ra, a + kl_, 4);
    std::memcpy(&rb, b + kl_, 4);
    return ra < rb;
  }
  std::vector<uint32_t> sorted_order() const {
    std::vector<uint32_t> order(buf_.size() / entry_);
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return less(at(a), at(b)); });
    return order;
  }
  void spill() {
    if (buf_.empty() || failed_) return;
    FILE* f = std::tmpfile();
    if (!f) {
      failed_ = true;
      return;
    }
    runs_.push_back(f);
    for (uint32_t i : sorted_order())
      if (std::fwrite(at(i), entry_, 1, f) != 1) failed_ = true;
    if (std::fflush(f) != 0) failed_ = true;
    buf_.clear();
  }

  uint32_t kl_;
  size_t entry_, max_;
  std::vector<uint8_t> buf_;
  std::vector<FILE*> runs_;
  bool failed_ = false;
};

void abort_all(FileReplacement& table, std::vector<FileReplacement>& indexes) {
  replace_file_abort(table);
  for (FileReplacement& r : indexes) replace_file_abort(r);
}

struct BlockSink {
  FileReplacement* r;
  bool failed;
};

void write_block(void* context, uint32_t, const NdxBlock& bytes) {
  auto* sink = static_cast<BlockSink*>(context);
  if (!sink->failed) sink->failed = replace_file_write(*sink->r, bytes.data(), NDX_BLOCK) != 0;
}

// The index of entries runs, written to a fresh file begun in r.
bool write_index(const NdxFile& old, KeyRuns& runs, FileReplacement& r, long* done, long total,
                 long step) {
  NdxBlock header{};
  if (replace_file_write(r, header.data(), NDX_BLOCK) != 0) return false;
  BlockSink sink{&r, false};
  NdxStreamBuild build;
  ndx_stream_begin(build, old.tree.key_length, old.tree.unique, write_block, &sink);
  long n = 0;
  if (!runs.merge([&](const uint8_t* key, uint32_t recno) {
        ndx_stream_add(build, key, recno);
        if (progress && ++n % step == 0) progress(*done += step, total);
      }))
    return false;
  uint32_t blocks = 0;
  const uint32_t root = ndx_stream_finish(build, &blocks);
  if (sink.failed) return false;
  header = ndx_header_block(old.expression, old.tree.key_length, old.tree.unique, root, blocks);
  return io_write(r.fd.get(), 0, header.data(), NDX_BLOCK);
}

}  // namespace

void db_set_progress(DbProgress p) { progress = p; }
void db_set_pack_run_entries(size_t entries) { run_entries = entries; }

int db_pack() {
  return db_guard([&]() -> int {
    DbTable* t = db_current_table();
    if (!t) return -1;
    if (t->dbf.read_only) return db_report(DB_ERR_WRITE, t->dbf.path.c_str());
    const std::string path = t->dbf.path;
    const size_t ni = t->indexes.size();
    const long total = long(t->dbf.count) * long(1 + ni) + 1;
    const long step = 1024;
    long done = 0;
    if (progress) progress(0, total);
    FileReplacement out;
    std::vector<FileReplacement> nout(ni);
    if (replace_file_begin(out, path.c_str()) != 0) return db_report(DB_ERR_CREATE, path.c_str());

    // The records: the header with a count put in at the end, then the live records.
    const uint32_t rl = t->dbf.record_length;
    std::vector<uint8_t> header = dbf_header_for(t->dbf, 0);
    bool write_failed = replace_file_write(out, header.data(), header.size()) != 0;
    std::vector<KeyRuns> runs;
    for (size_t i = 0; i < ni; ++i) runs.emplace_back(t->indexes[i].tree.key_length);
    std::vector<uint8_t> batch;
    uint32_t kept = 0;
    auto write_batch = [&]() {
      if (!batch.empty() && !write_failed)
        write_failed = replace_file_write(out, batch.data(), batch.size()) != 0;
      batch.clear();
    };
    int rc = db_each_record(t->dbf, [&](uint32_t recno, const uint8_t* rec) {
      if (progress && recno % step == 0) progress(done += step, total);
      if (rec[0] == '*') return;
      ++kept;
      batch.insert(batch.end(), rec, rec + rl);
      for (size_t i = 0; i < ni; ++i) runs[i].add(db_index_key(*t, i, rec), kept);
      if (batch.size() >= size_t(256) * rl) write_batch();
    });
    write_batch();
    batch.assign(1, DBF_END_OF_FILE);
    if (!write_failed) write_failed = replace_file_write(out, batch.data(), 1) != 0;
    header = dbf_header_for(t->dbf, kept);
    if (!write_failed && !io_write(out.fd.get(), 0, header.data(), header.size()))
      write_failed = true;
    for (const KeyRuns& k : runs) write_failed = write_failed || k.failed();
    if (rc != 0 || write_failed || replace_file_sync(out) != 0) {
      abort_all(out, nout);
      return rc != 0 ? -1 : db_report(DB_ERR_WRITE, path.c_str());
    }
    done = long(t->dbf.count);
    for (size_t i = 0; i < ni; ++i) {
      const NdxFile& old = t->indexes[i];
      if (replace_file_begin(nout[i], old.path.c_str()) != 0 ||
          !write_index(old, runs[i], nout[i], &done, total, step) ||
          replace_file_sync(nout[i]) != 0) {
        abort_all(out, nout);
        return db_report(DB_ERR_WRITE, old.path.c_str());
      }
      runs[i].release();  // its temporary files go now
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
      if (replace_file_commit(nout[i]) != 0)
        result = db_report(DB_ERR_WRITE, t->indexes[i].path.c_str());

    // The open table now stands for the new files; the old trees go before the new ones
    // are read, so that the two never take memory together.
    if (dbf_open(t->dbf, path) != 0) {
      db_close();
      return -1;
    }
    for (size_t i = 0; i < ni; ++i) {
      const std::string ipath = t->indexes[i].path;
      ndx_close(t->indexes[i]);
      int code = ndx_load(t->indexes[i], ipath, t->dbf.count);
      if (code != 0) {
        db_report(code, ipath.c_str());
        db_close();
        return -1;
      }
    }
    if (progress) progress(total, total);
    if (db_top() < 0) result = -1;
    return result;
  });
}
