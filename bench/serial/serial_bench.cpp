// Receiving through the serial library against plain read() on the same pseudo-terminal
// (ctlsim sends the same bytes to both; the ratio is the driver's rate over read()'s), and
// the CPU time the program uses while it waits 5 seconds for a key or a byte.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "controller/ctlsim_spawn.h"
#include "platform/host/clock.h"
#include "platform/host/wait.h"
#include "platform/serial/serial.h"
#include "platform/serial/tick_timer.h"
#include "platform/textui/keyboard.h"

namespace {

constexpr int BYTES = 8 << 20;

struct Sim {
  pid_t pid = -1;
  std::string path;
  explicit Sim(CtlsimOptions o = {}) {
    o.program = std::string(WB_BINARY_DIR) + "/bin/ctlsim";
    ctlsim_spawn(o, &path, &pid);
  }
  ~Sim() { ctlsim_stop(pid); }
};

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Seconds to receive BYTES through the library (after the echo of the request).
double receive_by_driver(const std::string& path) {
  serial_set_port_path(0, path.c_str());
  xc_entr(16);
  if (xc_link(0, 0) != 0) return -1;
  xc_init(0, 9, 0, 1, 0);
  std::string cmd = "1DUMP" + std::to_string(BYTES) + " ";
  xc_uput(0, cmd.data(), int(cmd.size()));
  std::vector<uint8_t> buf(16384);
  long got = -long(cmd.size());
  auto t0 = std::chrono::steady_clock::now();
  while (got < BYTES) {
    int32_t waiting = xc_test(0);
    if (waiting == 0) {
      wait_serve(-1);
      continue;
    }
    int n = waiting < int32_t(buf.size()) ? int(waiting) : int(buf.size());
    xc_uget(0, buf.data(), &n);
    got += n;
  }
  double s = seconds_since(t0);
  xc_exit();
  return s;
}

// The same with a raw descriptor, poll() and read().
double receive_by_read(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  termios t{};
  ::tcgetattr(fd, &t);
  cfmakeraw(&t);
  ::tcsetattr(fd, TCSANOW, &t);
  std::string cmd = "1DUMP" + std::to_string(BYTES) + " ";
  (void)!::write(fd, cmd.data(), cmd.size());
  std::vector<uint8_t> buf(16384);
  long got = -long(cmd.size());
  auto t0 = std::chrono::steady_clock::now();
  while (got < BYTES) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n > 0) {
      got += n;
      continue;
    }
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, -1);
  }
  double s = seconds_since(t0);
  ::close(fd);
  return s;
}

void BM_ReceiveThroughputDriverOverRead(benchmark::State& state) {
  clock_use_real();
  Sim sim;
  double driver = 0, plain = 0;
  for (auto _ : state) {
    double d = receive_by_driver(sim.path);
    double r = receive_by_read(sim.path);
    if (d <= 0 || r <= 0) {
      state.SkipWithError("ctlsim did not start");
      return;
    }
    driver += d;
    plain += r;
    state.SetIterationTime(d);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * BYTES);
  state.counters["driver_MBps"] = double(state.iterations()) * BYTES / driver / 1e6;
  state.counters["read_MBps"] = double(state.iterations()) * BYTES / plain / 1e6;
  state.counters["ratio"] = plain / driver;  // driver rate ÷ read() rate
}
BENCHMARK(BM_ReceiveThroughputDriverOverRead)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

int key_pipe[2] = {-1, -1};
size_t read_keys(uint8_t* buf, size_t n) {
  ssize_t r = ::read(key_pipe[0], buf, n);
  return r > 0 ? size_t(r) : 0;
}

// The program waits for a key or a received byte, as read_key and the terminal do; neither
// comes. The CPU it uses meanwhile should be next to nothing.
void BM_IdleWaitFiveSecondsForAKeyOrAByte(benchmark::State& state) {
  clock_use_real();
  CtlsimOptions o;
  o.silent = true;
  Sim sim(o);
  if (::pipe2(key_pipe, O_NONBLOCK) != 0) {
    state.SkipWithError("no pipe");
    return;
  }
  keyboard_attach_terminal(key_pipe[0], read_keys);
  serial_set_port_path(0, sim.path.c_str());
  xc_entr(16);
  xct_link();
  if (xc_link(0, 0) != 0) {
    state.SkipWithError(xc_last_error());
    return;
  }
  double cpu_ms = 0;
  for (auto _ : state) {
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    int64_t until = clock_now_us() + 5000000;
    while (clock_now_us() < until && !key_waiting() && xc_test(0) == 0) wait_serve(until);
    ::getrusage(RUSAGE_SELF, &after);
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    cpu_ms += ms(after.ru_utime) - ms(before.ru_utime) + ms(after.ru_stime) - ms(before.ru_stime);
  }
  state.counters["cpu_ms"] = cpu_ms / double(state.iterations());
  state.counters["cpu_percent"] = cpu_ms / double(state.iterations()) / 5000.0 * 100.0;
  xc_exit();
  keyboard_detach_terminal();
  ::close(key_pipe[0]);
  ::close(key_pipe[1]);
}
BENCHMARK(BM_IdleWaitFiveSecondsForAKeyOrAByte)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
