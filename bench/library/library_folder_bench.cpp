// `workbench library export` and `import` of a library of 10,000 programs, run as the real
// program, so the figures include its start, the lock, the table's checks and the flushes of
// the disk. The target is each in under 5 s.
//
// The library and a folder of its 10,000 text files (names that need making safe: "PROG 00001"
// is PROG_00001.txt) are made once in WB_BENCH_DIR, else in /tmp; every import goes into an
// empty folder of its own, every export into a folder of its own.
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr long PROGRAMS = 10000;
const std::string WORKBENCH = std::string(WB_BINARY_DIR) + "/bin/workbench";

int shell(const std::string& cmd) {
  const int st = std::system(cmd.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// The bench's folder: "texts" holds the programs as files (20 lines each), "library" the
// library an import of them made.
bool made = false;
const std::string& bench_dir() {
  static const std::string dir = [] {
    made = true;
    const char* base = std::getenv("WB_BENCH_DIR");
    std::string tmpl = std::string(base ? base : "/tmp") + "/library-folder-bench-XXXXXX";
    if (!mkdtemp(tmpl.data())) std::abort();
    std::filesystem::create_directories(tmpl + "/texts");
    std::filesystem::create_directories(tmpl + "/library");
    for (long p = 0; p < PROGRAMS; ++p) {
      char name[32];
      std::snprintf(name, sizeof name, "/texts/PROG_%05ld.txt", p);
      std::ofstream f(tmpl + name, std::ios::binary);
      for (int line = 0; line < 20; ++line)
        f << "1A" << p << " 1V" << line << " 1D" << line * 100 << " 1G\r\n";
    }
    if (shell("cd " + tmpl + "/library && " + WORKBENCH + " library import ../texts >/dev/null") !=
        0)
      std::abort();
    return tmpl;
  }();
  return dir;
}

void run(benchmark::State& state, const std::string& in, const std::string& args) {
  if (shell("cd " + in + " && " + WORKBENCH + " " + args + " >/dev/null") != 0)
    state.SkipWithError(("failed: " + args).c_str());
}

void BM_Export10000(benchmark::State& state) {
  const std::string& d = bench_dir();  // made before the clock starts
  long n = 0;
  for (auto _ : state)
    run(state, d + "/library", "library export ../export-" + std::to_string(n++));
}
BENCHMARK(BM_Export10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Import10000(benchmark::State& state) {
  const std::string& d = bench_dir();
  long n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string into = d + "/import-" + std::to_string(n++);
    std::filesystem::create_directories(into);
    state.ResumeTiming();
    run(state, into, "library import ../texts");
  }
}
BENCHMARK(BM_Import10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_ImportReplacing10000(benchmark::State& state) {
  const std::string& d = bench_dir();
  for (auto _ : state) run(state, d + "/library", "library import ../texts --replace");
}
BENCHMARK(BM_ImportReplacing10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (made) std::filesystem::remove_all(bench_dir());
  return 0;
}
