// What the screen costs: the bytes written to a terminal (ncursesw on a pseudo-terminal, read
// back by a thread) for a one-cell change, for a change of every cell and for a forced full
// repaint; and the time of save_screen + restore_screen (4000 bytes copied each way).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/textui/screen.h"
#include "platform/textui/screen_copy.h"
#include "platform/textui/terminal.h"

namespace {

// An 80 x 25 pseudo-terminal whose output is counted, never kept.
class CountingPty {
 public:
  CountingPty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    winsize ws{};
    ws.ws_row = SCREEN_ROWS;
    ws.ws_col = SCREEN_COLS;
    ioctl(master_, TIOCSWINSZ, &ws);
    reader_ = std::thread([this] {
      char buf[8192];
      while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, 5) <= 0) continue;
        ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) bytes_ += uint64_t(n);
      }
    });
  }
  ~CountingPty() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  bool ok() const { return slave_ >= 0; }
  int slave() const { return slave_; }
  // The count once the output has stopped arriving.
  uint64_t settled() {
    uint64_t seen = ~uint64_t(0);
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      uint64_t now = bytes_;
      if (now == seen) return now;
      seen = now;
    }
  }

 private:
  int master_ = -1, slave_ = -1;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> bytes_{0};
};

// A screen like the program's: text of varied characters in a few attributes.
void paint(Cell* cells, char base, uint8_t attr) {
  for (int i = 0; i < SCREEN_CELLS; i++)
    cells[i] = {uint8_t(base + i % 23), uint8_t(i % 80 < 40 ? attr : attr ^ 0x40)};
}

enum Change { ONE_CELL, EVERY_CELL, FORCED_REPAINT };

void present_bytes(benchmark::State& state, Change change) {
  CountingPty pty;
  std::string error;
  if (!pty.ok() || !terminal_open_on(pty.slave(), pty.slave(), "xterm-256color", &error)) {
    state.SkipWithError(("no terminal: " + error).c_str());
    return;
  }
  static Cell a[SCREEN_CELLS], b[SCREEN_CELLS];
  paint(a, 'a', 0x17);
  paint(b, 'A', 0x1E);
  terminal_present(a, 0, 0, 1);
  uint64_t start = pty.settled();
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    switch (change) {
      case ONE_CELL:
        a[12 * SCREEN_COLS + 40].ch = flip ? 'X' : 'Y';
        terminal_present(a, 12, 41, 1);
        break;
      case EVERY_CELL:
        terminal_present(flip ? b : a, 0, 0, 1);
        break;
      case FORCED_REPAINT:
        terminal_invalidate();
        terminal_present(a, 0, 0, 1);
        break;
    }
  }
  uint64_t written = pty.settled() - start;
  terminal_close();
  state.counters["bytes_per_present"] = double(written) / double(state.iterations());
}

void BM_PresentOneCellChange(benchmark::State& state) { present_bytes(state, ONE_CELL); }
void BM_PresentEveryCellChanged(benchmark::State& state) { present_bytes(state, EVERY_CELL); }
void BM_PresentForcedFullRepaint(benchmark::State& state) { present_bytes(state, FORCED_REPAINT); }

void BM_SaveAndRestoreScreen(benchmark::State& state) {
  paint(video_memory(), 'a', 0x17);
  for (auto _ : state) {
    ScreenCopyPtr copy = save_screen();
    benchmark::DoNotOptimize(copy.get());
    restore_screen(std::move(copy));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 2 * SCREEN_BYTES);
  state.counters["bytes_copied"] = 2.0 * SCREEN_BYTES;
}

BENCHMARK(BM_PresentOneCellChange)->Iterations(2000);
BENCHMARK(BM_PresentEveryCellChanged)->Iterations(200);
BENCHMARK(BM_PresentForcedFullRepaint)->Iterations(200);
BENCHMARK(BM_SaveAndRestoreScreen);

}  // namespace

BENCHMARK_MAIN();
