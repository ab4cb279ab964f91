// What the table layer costs on a program library of 100,000 records (ITEM and FILE, 12
// characters each, names in random order with some repeated): building the index, a seek
// against a linear scan of the same table (reported as their ratio), an append that keeps
// the index (the record flushed to disk before the count, as every append does), and a
// pack of the table with one record in ten deleted.
//
// The files live in WB_BENCH_DIR, else in /tmp; the append and pack figures include the
// disk flushes, so they depend on that file system.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/dbase/db.h"
#include "platform/dbase/dbf_file.h"

namespace {

constexpr long RECORDS = 100000;

void quiet(const char*) {}

struct Library {
  std::string dir;
  std::string dbf, ndx, pristine;
  std::vector<std::string> names;  // ITEM of each record, in record order
};

std::string random_name(std::mt19937& rng) {
  std::string s(8, ' ');
  for (char& c : s) c = static_cast<char>('A' + rng() % 26);
  return s;
}

// Writes the table in one batch through the file layer (a record-by-record build would
// flush 100,000 times) and keeps a pristine copy for the pack benchmark.
const Library& library() {
  static Library lib = [] {
    Library l;
    const char* base = std::getenv("WB_BENCH_DIR");
    std::string tmpl = std::string(base ? base : "/tmp") + "/dbase-bench-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) std::abort();
    l.dir = buf.data();
    l.dbf = l.dir + "/PROG.DBF";
    l.ndx = l.dir + "/PROG.NDX";
    l.pristine = l.dir + "/PRISTINE.DBF";
    db_set_report_sink(quiet);
    const DbFieldDef fields[] = {{"ITEM", 'C', 12, 0}, {"FILE", 'C', 12, 0}};
    DbfFile f;
    if (dbf_create(f, l.dbf, fields, 2) != 0) std::abort();
    std::mt19937 rng(7);
    std::vector<uint8_t> recs;
    for (long r = 0; r < RECORDS; ++r) {
      std::string name =
          (r > 0 && rng() % 10 == 0) ? l.names[rng() % l.names.size()] : random_name(rng);
      l.names.push_back(name);
      char file[16];
      std::snprintf(file, sizeof file, "%08lX.PRG", 0x60000000L + r);
      std::string rec =
          (r % 10 == 5 ? "*" : " ") + name + std::string(12 - name.size(), ' ') + file;
      recs.insert(recs.end(), rec.begin(), rec.end());
    }
    if (dbf_append(f, recs.data(), RECORDS, true) != 0) std::abort();
    dbf_close(f);
    std::filesystem::copy_file(l.dbf, l.pristine);
    db_init();
    if (db_open(l.dbf.c_str()) < 0 || db_index_create(l.ndx.c_str(), "ITEM", 0, 0) != 0)
      std::abort();
    db_close_all();
    return l;
  }();
  return lib;
}

void open_library() {
  const Library& l = library();
  db_close_all();
  if (db_open(l.dbf.c_str()) < 0 || db_index_open(l.ndx.c_str()) != 0) std::abort();
}

void BM_IndexCreate(benchmark::State& state) {
  const Library& l = library();
  db_close_all();
  if (db_open(l.dbf.c_str()) < 0) std::abort();
  for (auto _ : state) {
    if (db_index_create(l.ndx.c_str(), "ITEM", 0, 0) != 0) state.SkipWithError("create failed");
    db_close();
    state.PauseTiming();
    db_open(l.dbf.c_str());
    state.ResumeTiming();
  }
  state.counters["records"] = RECORDS;
  db_close_all();
}
BENCHMARK(BM_IndexCreate)->Unit(benchmark::kMillisecond);

// The same names found by db_seek and by a scan in record order; the ratio says how many
// seeks one scan costs.
void BM_SeekAgainstScan(benchmark::State& state) {
  const Library& l = library();
  open_library();
  const int item = db_field("ITEM");
  std::mt19937 rng(11);
  double seek_ns = 0, scan_ns = 0;
  long rounds = 0;
  for (auto _ : state) {
    const std::string& name = l.names[rng() % l.names.size()];
    auto t0 = std::chrono::steady_clock::now();
    int found = db_seek(name.c_str());
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(found);
    // The scan: record order, every record compared.
    state.PauseTiming();
    db_close();
    db_open(l.dbf.c_str());
    auto t2 = std::chrono::steady_clock::now();
    long hit = 0;
    if (db_top() == 0) do {
        if (std::string(db_field_str(item), 8) == name) {
          hit = db_recno();
          break;
        }
      } while (db_skip(1) == 0);
    benchmark::DoNotOptimize(hit);
    auto t3 = std::chrono::steady_clock::now();
    open_library();
    state.ResumeTiming();
    seek_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    scan_ns += std::chrono::duration<double, std::nano>(t3 - t2).count();
    ++rounds;
  }
  state.counters["seek_us"] = seek_ns / rounds / 1000;
  state.counters["scan_us"] = scan_ns / rounds / 1000;
  state.counters["scan_per_seek"] = scan_ns / seek_ns;
  db_close_all();
}
BENCHMARK(BM_SeekAgainstScan)->Iterations(200)->Unit(benchmark::kMicrosecond);

void BM_AppendWithIndex(benchmark::State& state) {
  const Library& l = library();
  open_library();
  const int item = db_field("ITEM");
  std::mt19937 rng(13);
  for (auto _ : state) {
    std::string name = random_name(rng);
    if (db_replace(item, 0, name.c_str()) != 0) state.SkipWithError("append failed");
  }
  state.counters["records_after"] = static_cast<double>(db_count());
  db_close_all();
  // Put the table and index back to their 100,000 records for the other benchmarks.
  std::filesystem::copy_file(l.pristine, l.dbf, std::filesystem::copy_options::overwrite_existing);
  if (db_open(l.dbf.c_str()) < 0 || db_index_create(l.ndx.c_str(), "ITEM", 0, 0) != 0) std::abort();
  db_close_all();
}
BENCHMARK(BM_AppendWithIndex)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_Pack(benchmark::State& state) {
  const Library& l = library();
  long kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    db_close_all();
    std::filesystem::copy_file(l.pristine, l.dbf,
                               std::filesystem::copy_options::overwrite_existing);
    if (db_open(l.dbf.c_str()) < 0 || db_index_create(l.ndx.c_str(), "ITEM", 0, 0) != 0)
      std::abort();
    state.ResumeTiming();
    if (db_pack() != 0) state.SkipWithError("pack failed");
    kept = db_count();
  }
  state.counters["records_kept"] = static_cast<double>(kept);
  db_close_all();
}
BENCHMARK(BM_Pack)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  db_close_all();
  std::filesystem::remove_all(library().dir);
  return 0;
}
