// What a script waits for when it uses a program library of 100,000 programs: `workbench
// library save` of a new program and of one that exists (--replace), `show` and `list`, each
// run as the real program, so the figures include its start, the lock, the table's checks
// and the disk flushes. The target is a save in under 0.3 s.
//
// The library (the table, its index and a file for every program) is made once in
// WB_BENCH_DIR, else in /tmp; the figures depend on that file system.
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dbase/db.h"
#include "platform/dbase/dbf_file.h"

namespace {

constexpr long PROGRAMS = 100000;
const std::string WORKBENCH = std::string(WB_BINARY_DIR) + "/bin/workbench";

void quiet(const char*) {}

// The folder of the library, made on first use: records written in one batch through the
// file layer (a save per program would flush 100,000 times), a file per program, and the
// index built by a first save.
const std::string& library_dir() {
  static const std::string dir = [] {
    const char* base = std::getenv("WB_BENCH_DIR");
    std::string tmpl = std::string(base ? base : "/tmp") + "/library-bench-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) std::abort();
    const std::string d = buf.data();
    db_set_report_sink(quiet);
    const DbFieldDef fields[] = {{"ITEM", 'C', 12, 0}, {"FILE", 'C', 12, 0}};
    DbfFile f;
    if (dbf_create(f, d + "/PROG.DBF", fields, 2) != 0) std::abort();
    std::vector<uint8_t> recs;
    for (long r = 0; r < PROGRAMS; ++r) {
      char name[16], file[16];
      std::snprintf(name, sizeof name, "P%06ld", (r * 7919) % PROGRAMS);
      std::snprintf(file, sizeof file, "%08lX.PRG", 0x60000000L + r);
      std::string rec =
          std::string(" ") + name + std::string(12 - std::string(name).size(), ' ') + file;
      recs.insert(recs.end(), rec.begin(), rec.end());
      std::ofstream(d + "/" + file) << "1A" << r << " 1G\r\n";
    }
    if (dbf_append(f, recs.data(), PROGRAMS, true) != 0) std::abort();
    dbf_close(f);
    std::ofstream(d + "/new.txt") << "1A5 1V5 1D2000 1G\r\n";
    const std::string first = "cd " + d + " && " + WORKBENCH + " library save FIRST new.txt";
    if (std::system(first.c_str()) != 0) std::abort();
    return d;
  }();
  return dir;
}

void run(benchmark::State& state, const std::string& args) {
  const std::string cmd = "cd " + library_dir() + " && " + WORKBENCH + " " + args + " >/dev/null";
  const int st = std::system(cmd.c_str());
  if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) state.SkipWithError(("failed: " + args).c_str());
}

void BM_SaveNew(benchmark::State& state) {
  library_dir();  // made before the clock starts
  long n = 0;
  for (auto _ : state) run(state, "library save NEW" + std::to_string(n++) + " new.txt");
}
BENCHMARK(BM_SaveNew)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_SaveReplace(benchmark::State& state) {
  for (auto _ : state) run(state, "library save P050000 new.txt --replace");
}
BENCHMARK(BM_SaveReplace)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_Show(benchmark::State& state) {
  for (auto _ : state) run(state, "library show P050000");
}
BENCHMARK(BM_Show)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_List(benchmark::State& state) {
  for (auto _ : state) run(state, "library list");
}
BENCHMARK(BM_List)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
