// Type-to-find in the program library's pick list on a library of 1,000,000 programs (ITEM and
// FILE, 12 characters each, random names, one record in ten deleted and hidden by the filter
// the library sets): one key of the prefix as the list takes it, the index seek and the
// redraw of the list around the name found, on the memory screen. The target is 10 ms a key;
// `max_ms` is the slowest key of the run.
//   first_key: a new prefix of one letter (after the pause).
//   next_key: a prefix grown by one character (three in a row, each timed).
//   end_home: End, then Home, each timed.
//
// The table lives in WB_BENCH_DIR, else in /tmp, and is removed afterwards.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "library/pick_list.h"
#include "platform/dbase/db.h"
#include "platform/dbase/dbf_file.h"
#include "platform/host/clock.h"
#include "platform/textui/display.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"
#include "services/find_prefix.h"

namespace {

constexpr long RECORDS = 1000000;
constexpr int TOP = 5, LEFT = 28, BOTTOM = 17, RIGHT = 57, ATTR = 0x70;

void quiet(const char*) {}

struct Library {
  std::string dir, dbf, ndx;
  std::vector<std::string> names;
};

std::string random_name(std::mt19937& rng) {
  std::string s(1 + rng() % 12, ' ');
  for (char& c : s) c = static_cast<char>('A' + rng() % 26);
  return s;
}

// Written in one batch through the file layer, then indexed once.
const Library& library() {
  static Library lib = [] {
    Library l;
    const char* base = std::getenv("WB_BENCH_DIR");
    std::string tmpl = std::string(base ? base : "/tmp") + "/pick-list-bench-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) std::abort();
    l.dir = buf.data();
    l.dbf = l.dir + "/PROG.DBF";
    l.ndx = l.dir + "/PROG.NDX";
    db_set_report_sink(quiet);
    const DbFieldDef fields[] = {{"ITEM", 'C', 12, 0}, {"FILE", 'C', 12, 0}};
    DbfFile f;
    if (dbf_create(f, l.dbf, fields, 2) != 0) std::abort();
    std::mt19937 rng(7);
    std::vector<uint8_t> recs;
    recs.reserve(size_t(RECORDS) * 25);
    for (long r = 0; r < RECORDS; ++r) {
      std::string name = random_name(rng);
      l.names.push_back(name);
      char file[16];
      std::snprintf(file, sizeof file, "%08lX.PRG", 0x60000000L + r);
      std::string rec =
          (r % 10 == 5 ? "*" : " ") + name + std::string(12 - name.size(), ' ') + file;
      recs.insert(recs.end(), rec.begin(), rec.end());
    }
    if (dbf_append(f, recs.data(), RECORDS, true) != 0) std::abort();
    dbf_close(f);
    db_init();
    if (db_open(l.dbf.c_str()) < 0 || db_index_create(l.ndx.c_str(), "ITEM", 0, 0) != 0)
      std::abort();
    db_close_all();
    return l;
  }();
  return lib;
}

// The list as Recall shows it: the table with its index and the filter, the rows filled.
int open_list() {
  const Library& l = library();
  db_close_all();
  if (db_open(l.dbf.c_str()) < 0 || db_index_open(l.ndx.c_str()) != 0) std::abort();
  db_set_filter(db_deleted);
  display_set_backend(nullptr);
  keyboard_reset();
  clock_use_fake(1000000);
  textui_start();
  pick_list_fill("ITEM", TOP, LEFT, BOTTOM, RIGHT, ATTR);
  return TOP;
}

// One key through the list, timed; the slowest so far in *max_ns.
void step(int key, int* row, double* max_ns) {
  keyboard_type(key);
  auto t0 = std::chrono::steady_clock::now();
  pick_list_step("ITEM", row, TOP, LEFT, BOTTOM, RIGHT, ATTR);
  auto t1 = std::chrono::steady_clock::now();
  const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count();
  if (ns > *max_ns) *max_ns = ns;
}

void report(benchmark::State& state, double max_ns) {
  state.counters["max_ms"] = max_ns / 1e6;
  state.counters["records"] = double(db_count());
}

void BM_FirstKey(benchmark::State& state) {
  int row = open_list();
  std::mt19937 rng(11);
  double max_ns = 0;
  for (auto _ : state) {
    state.PauseTiming();
    clock_advance_us(FIND_PAUSE_US + 1);  // the pause: a new prefix
    const int letter = 'A' + int(rng() % 26);
    state.ResumeTiming();
    step(letter, &row, &max_ns);
    // The list must have found it: a visible name starting with the letter.
    if (db_field_str(db_field("ITEM"))[0] != letter) state.SkipWithError("not found");
  }
  report(state, max_ns);
  db_close_all();
}
BENCHMARK(BM_FirstKey)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_NextKey(benchmark::State& state) {
  const Library& l = library();
  int row = open_list();
  std::mt19937 rng(13);
  double max_ns = 0;
  long keys = 0;
  for (auto _ : state) {
    state.PauseTiming();
    clock_advance_us(FIND_PAUSE_US + 1);
    std::string name = l.names[rng() % l.names.size()];
    name.resize(4, 'Z');
    state.ResumeTiming();
    for (char c : name) step(c, &row, &max_ns);
    keys += 4;
  }
  state.counters["keys"] = double(keys);
  report(state, max_ns);
  db_close_all();
}
BENCHMARK(BM_NextKey)->Iterations(1000)->Unit(benchmark::kMicrosecond);

void BM_EndHome(benchmark::State& state) {
  int row = open_list();
  double max_ns = 0;
  for (auto _ : state) {
    step(KEY_END, &row, &max_ns);
    step(KEY_HOME, &row, &max_ns);
  }
  report(state, max_ns);
  db_close_all();
}
BENCHMARK(BM_EndHome)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  db_close_all();
  std::filesystem::remove_all(library().dir);
  return 0;
}
