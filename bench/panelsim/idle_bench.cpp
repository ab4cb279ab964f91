// kt610 with its panel open and nothing happening must wait, not spin: this runs the real
// program on an Xvfb display of its own, on a pseudo-terminal for its banner and another as
// its COM1, leaves it alone for a minute (IDLE_SECONDS to change it) and reports the CPU it
// used as a share of one core. It fails above 1 %. A byte from the controller must still show
// at once: the time from sending "*M" and text to the program's CPU waking is not measured
// here; the end-to-end tests check what is shown.
#include <benchmark/benchmark.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench/panelsim/kt610_run.h"

namespace {
void BM_Kt610Idle(benchmark::State& state) {
  int seconds = std::getenv("IDLE_SECONDS") ? std::atoi(std::getenv("IDLE_SECONDS")) : 60;
  std::string display;
  pid_t x = start_xvfb(&display);
  if (x < 0) {
    state.SkipWithError("Xvfb did not start");
    return;
  }
  int line_master, line_slave;  // the controller's end stays silent
  char line_name[128];
  openpty(&line_master, &line_slave, line_name, nullptr, nullptr);
  Kt610Run run = start_kt610(WB_KT610, display, line_name);
  pid_t kt = run.pid;
  int term = run.term;
  if (!run.open) {
    std::fprintf(stderr, "kt610 wrote:\n%s\n", run.output.c_str());
    state.SkipWithError("kt610 did not open its panel");
  } else {
    std::this_thread::sleep_for(std::chrono::seconds(2));  // drawing done
    for (auto _ : state) {
      double before = cpu_seconds(kt);
      auto t0 = std::chrono::steady_clock::now();
      std::string ignored;
      wait_output(term, "\x01never", seconds * 1000, &ignored);  // keeps the terminal drained
      double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      double share = (cpu_seconds(kt) - before) / wall * 100.0;
      state.counters["cpu_percent_of_one_core"] = share;
      if (share >= 1.0) state.SkipWithError("kt610 used 1 % or more of a core while idle");
    }
  }
  stop(kt);
  close(term);
  close(line_master);
  close(line_slave);
  stop(x);
}
BENCHMARK(BM_Kt610Idle)->Iterations(1)->Unit(benchmark::kSecond);
}  // namespace

BENCHMARK_MAIN();
