// libFuzzer target: arbitrary bytes as a table file, opened and walked through the table
// layer, then changed and packed. Refusals are fine; reading past a buffer, crashing or
// looping are not. The file is read from memory (tests/fuzz/memory_reads.cpp).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dbase/db.h"
#include "tests/fuzz/fuzz_flags.h"

namespace {

void quiet(const char*) {}

const std::string& scratch() {
  // tmpfs where there is one: the layer flushes appends and packs to disk.
  static std::string dir = [] {
    char shm[] = "/dev/shm/fuzz-dbf-XXXXXX";
    char tmp[] = "/tmp/fuzz-dbf-XXXXXX";
    const char* d = mkdtemp(shm);
    if (!d) d = mkdtemp(tmp);
    if (!d) std::abort();
    return std::string(d);
  }();
  return dir;
}

int hide_deleted() { return db_deleted(); }

}  // namespace

// Every input that opens runs the same changes over much of the layer, thousands of features a
// run: the entropic schedule's bookkeeping for them took an eighth of the time.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz_own_flags(argc, argv, {"-entropic=0"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  db_set_report_sink(quiet);
  const std::string path = scratch() + "/T.DBF";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  db_init();
  if (db_open(path.c_str()) < 0) return 0;
  // Every field of every record, in both directions, with and without the filter.
  const int fields = db_field_count();
  for (int pass = 0; pass < 2; ++pass) {
    long seen = 0;
    if (db_top() == 0) {
      do {
        for (int i = 0; i < fields; ++i) {
          db_field_str(i);
          db_field_true(i);
        }
      } while (++seen < 2000 && db_skip(1) == 0);
    }
    while (seen-- > 0 && db_skip(-1) == 0) {
    }
    db_set_filter(hide_deleted);
  }
  long count = db_count();
  db_go(count);
  db_go(count + 1);
  // Changes: a field of the first record, an append, a deletion, a key index, a pack.
  if (fields > 0) {
    db_replace(0, 1, "FUZZ");
    db_replace(fields - 1, 0, "1");
    db_delete(1);
    const std::string ndx = scratch() + "/T.NDX";
    for (int i = 0; i < fields; ++i) {
      if (db_index_create(ndx.c_str(), db_field_name(i), i & 1, 0) == 0) break;
    }
    db_seek("F");
    db_pack();
    db_top();
  }
  db_close_all();
  return 0;
}
