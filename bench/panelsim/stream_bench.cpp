// kt610 under a controller that keeps its panel busy, side by side with xterm running picocom
// on the same stream, both on one Xvfb display of their own. The controller's end is this
// program: it writes the same bytes at the same moments to two pseudo-terminals, at the pace
// of a 9600-baud line (10 bits a byte), one byte at a time, as a line delivers them. The
// stream is a value shown at a moving place of line 1 and the lights, again and again:
// "*P1nn*VVALUE nnnnn" CR "*A" mask, 22 bytes, about 44 updates a second.
//
// Measured in one run, for kt610 and for xterm + picocom together (both processes):
//   idle     the CPU used as a share of one core while nothing comes (IDLE_SECONDS, 10)
//   stream   the same under the stream: the median of 5 windows (STREAM_SECONDS in all, 20)
//   latency  kt610 only: from the moment a probe character is written to the line (a text
//            written at line 2 between two updates) until the window shows it, read back
//            from the X server (LATENCY_PROBES, 60): median, 95th percentile and the worst
// The targets: kt610 at most 2 % of a core under the stream, 0 % idle (no CPU tick in the
// whole idle window), and every probe on screen within one frame at 60 Hz (16.7 ms). The
// window is drawn at most once a frame, so a byte that comes just after a frame waits for the
// next one: the worst case is a frame and the moment it takes to draw and send it, for which
// 1 ms is allowed. The benchmark fails when a target is missed. xterm is installed from
// Debian when it is missing. Run by hand: build-bench/bench/panel_stream_bench (make bench).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/panelsim/kt610_run.h"

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto BYTE_TIME = std::chrono::nanoseconds(1000000000LL * 10 / 9600);
constexpr double FRAME_MS = 1000.0 / 60;
constexpr double DRAW_MS = 1.0;  // taking, drawing and sending a frame
const char* const TITLE = "KT610 Simulator";

int env_int(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

// Update i of the stream: a value at a place of line 1 that changes, and a light mask that
// is a printable character (so that xterm is shown nothing but text).
std::string update(int i) {
  char mask = char('!' + i % 90);
  if (mask == '*') mask = '+';
  char buf[48];
  std::snprintf(buf, sizeof buf, "*P1%02d*VVALUE %05d\r*A%c", (i * 7) % 30, i % 100000, mask);
  return buf;
}

// The controller's end: the stream, to every line at once, paced as a 9600-baud line.
struct Streamer {
  std::vector<int> lines;  // pty masters
  std::atomic<bool> running{false}, quit{false};
  std::atomic<int> probes_wanted{0};  // probes asked for so far
  std::atomic<int> probes_sent{0};    // probes whose character has been written
  std::atomic<int64_t> probe_ns{0};   // when the last probe's character was written
  std::atomic<long> bytes{0};
  std::thread thread;

  void start() {
    thread = std::thread([this] { run(); });
  }
  void finish() {
    quit = true;
    thread.join();
  }

  void run() {
    std::string pending;
    size_t at = 0, probe_at = std::string::npos;
    int n = 0, probes = 0;
    auto next = Clock::now();
    while (!quit) {
      if (!running) {
        drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        next = Clock::now();
        continue;
      }
      if (at == pending.size()) {
        at = 0;
        probe_at = std::string::npos;
        if (probes < probes_wanted) {
          // "X" and "O" by turns at character 20 of line 2, where the stream never writes.
          pending = std::string("*P220*V") + (probes % 2 ? 'O' : 'X') + "\r";
          probe_at = 7;
          probes++;
        } else {
          pending = update(n++);
        }
      }
      std::this_thread::sleep_until(next);
      next += BYTE_TIME;
      if (at == probe_at) probe_ns = now_ns();
      for (int fd : lines) (void)!write(fd, &pending[at], 1);
      if (at == probe_at) probes_sent = probes;
      at++;
      bytes++;
      if (bytes % 64 == 0) drain();
    }
  }
  // Whatever the programs send back (nothing, unless a key is typed) is thrown away.
  void drain() {
    char buf[256];
    for (int fd : lines)
      while (read(fd, buf, sizeof buf) > 0) {
      }
  }
};

struct Line {
  int master = -1, slave = -1;
  std::string name;
  bool open() {
    char buf[128];
    if (openpty(&master, &slave, buf, nullptr, nullptr) != 0) return false;
    name = buf;
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    return true;
  }
  ~Line() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
};

std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> out;
  DIR* d = opendir("/proc");
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    pid_t pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    std::ifstream f(std::string("/proc/") + e->d_name + "/stat");
    std::string s((std::istreambuf_iterator<char>(f)), {});
    size_t p = s.rfind(')');
    if (p == std::string::npos || p + 4 > s.size()) continue;
    if (std::atoi(s.c_str() + p + 4) == parent) out.push_back(pid);
  }
  closedir(d);
  return out;
}

pid_t start_xterm(const std::string& display, const std::string& line) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    setenv("DISPLAY", display.c_str(), 1);
    execlp("xterm", "xterm", "-geometry", "80x25", "-e", "picocom", "-q", "-l", "-b", "9600",
           line.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// The CPU of a group of processes (a program and the children it started).
struct Group {
  std::vector<pid_t> pids;
  double cpu() const {
    double s = 0;
    for (pid_t p : pids) s += std::max(0.0, cpu_seconds(p));
    return s;
  }
};

double share_over(const std::vector<Group*>& groups, std::vector<double>* shares, int ms) {
  std::vector<double> before;
  for (Group* g : groups) before.push_back(g->cpu());
  auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  shares->clear();
  for (size_t i = 0; i < groups.size(); i++)
    shares->push_back((groups[i]->cpu() - before[i]) / wall * 100.0);
  return wall;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

Window find_window(Display* d, Window w, const char* title) {
  XTextProperty name{};
  if (XGetWMName(d, w, &name) && name.value) {
    // SDL sets the title as UTF-8, which XFetchName does not read; an ASCII title's bytes
    // are the same either way.
    bool match = std::string(reinterpret_cast<char*>(name.value), name.nitems) == title;
    XFree(name.value);
    if (match) return w;
  }
  Window root, parent, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < n && !found; i++) found = find_window(d, kids[i], title);
  if (kids) XFree(kids);
  return found;
}

// The pixels of line 2 of the display in the window, as the X server has them.
std::string line2_pixels(Display* d, Window w) {
  XImage* im = XGetImage(d, w, 152, 49, 422, 15, AllPlanes, ZPixmap);
  if (!im) return "";
  std::string s(im->data, size_t(im->bytes_per_line) * size_t(im->height));
  XDestroyImage(im);
  return s;
}

void BM_Kt610StreamBesideXterm(benchmark::State& state) {
  if (std::system("command -v xterm >/dev/null") != 0) {
    std::puts("installing xterm from Debian");
    if (std::system("apt-get install -y -qq xterm >/dev/null") != 0) {
      state.SkipWithError("xterm is missing and could not be installed");
      return;
    }
  }
  const int idle_s = env_int("IDLE_SECONDS", 10), stream_s = env_int("STREAM_SECONDS", 20);
  const int probes = env_int("LATENCY_PROBES", 60);
  std::string display;
  pid_t x = start_xvfb(&display);
  if (x < 0) {
    state.SkipWithError("Xvfb did not start");
    return;
  }
  Line kt_line, xt_line;
  if (!kt_line.open() || !xt_line.open()) {
    stop(x);
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  Kt610Run kt = start_kt610(WB_KT610, display, kt_line.name);
  pid_t xterm = start_xterm(display, xt_line.name);
  std::this_thread::sleep_for(std::chrono::seconds(3));  // both drawn, picocom on its line
  Group kt610{{kt.pid}}, peer{{xterm}};
  for (pid_t c : children_of(xterm)) peer.pids.push_back(c);
  Display* xd = XOpenDisplay(display.c_str());
  Window win = xd ? find_window(xd, DefaultRootWindow(xd), TITLE) : 0;
  if (!kt.open || peer.pids.size() < 2 || !win) {
    std::fprintf(stderr, "kt610 wrote:\n%s\n", kt.output.c_str());
    state.SkipWithError(!kt.open ? "kt610 did not open its panel"
                        : !win   ? "kt610's window was not found"
                                 : "xterm did not start picocom");
  } else {
    Streamer s;
    s.lines = {kt_line.master, xt_line.master};
    s.start();
    for (auto _ : state) {
      std::vector<double> idle, shares;
      share_over({&kt610, &peer}, &idle, idle_s * 1000);

      s.running = true;
      std::this_thread::sleep_for(std::chrono::seconds(3));
      long bytes0 = s.bytes;
      auto t0 = Clock::now();
      std::vector<double> kt_stream, peer_stream;
      for (int i = 0; i < 5; i++) {
        share_over({&kt610, &peer}, &shares, stream_s * 1000 / 5);
        kt_stream.push_back(shares[0]);
        peer_stream.push_back(shares[1]);
      }
      double rate =
          double(s.bytes - bytes0) / std::chrono::duration<double>(Clock::now() - t0).count();

      // Latency: a probe at a time, each once the last one was seen.
      std::vector<double> lat;
      for (int i = 0; i < probes; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + i % 7 * 13));
        std::string before = line2_pixels(xd, win);
        s.probes_wanted = i + 1;
        while (s.probes_sent < i + 1) std::this_thread::yield();
        int64_t sent = s.probe_ns, seen = 0;
        while (!seen) {
          int64_t now = now_ns();
          if (line2_pixels(xd, win) != before)
            seen = now_ns();
          else if (now - sent > 1000000000)
            seen = now;  // not shown within a second
          else           // a breath for the server, which draws both programs as well
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        lat.push_back(double(seen - sent) / 1e6);
      }
      s.running = false;
      std::sort(lat.begin(), lat.end());
      double lat_max = lat.empty() ? 0 : lat.back();
      double lat_p95 = lat.empty() ? 0 : lat[std::min(lat.size() - 1, lat.size() * 95 / 100)];

      state.counters["kt610_idle_pct"] = idle[0];
      state.counters["xterm_picocom_idle_pct"] = idle[1];
      state.counters["kt610_stream_pct"] = median(kt_stream);
      state.counters["xterm_picocom_stream_pct"] = median(peer_stream);
      state.counters["stream_bytes_per_s"] = rate;
      state.counters["latency_median_ms"] = median(lat);
      state.counters["latency_p95_ms"] = lat_p95;
      state.counters["latency_max_ms"] = lat_max;
      std::printf("\n%-22s %10s %10s\n", "% of one core", "kt610", "xterm+pico");
      std::printf("%-22s %10.2f %10.2f\n", "idle", idle[0], idle[1]);
      std::printf("%-22s %10.2f %10.2f\n", "stream (median of 5)", median(kt_stream),
                  median(peer_stream));
      std::printf("stream windows kt610:");
      for (double v : kt_stream) std::printf(" %.2f", v);
      std::printf("  xterm+picocom:");
      for (double v : peer_stream) std::printf(" %.2f", v);
      std::printf("\nstream %.0f bytes/s; kt610 latency ms: median %.2f, p95 %.2f, max %.2f\n",
                  rate, median(lat), lat_p95, lat_max);
      std::printf("slowest probes (ms):");
      for (size_t i = lat.size() > 8 ? lat.size() - 8 : 0; i < lat.size(); i++)
        std::printf(" %.2f", lat[i]);
      std::printf("\n\n");
      if (median(kt_stream) > 2.0)
        state.SkipWithError("kt610 used more than 2 % of a core under the stream");
      else if (idle[0] > 0.0)
        state.SkipWithError("kt610 used CPU while idle");
      else if (lat_max > FRAME_MS + DRAW_MS)
        state.SkipWithError("a received byte took longer than one frame to show");
    }
    s.finish();
  }
  if (xd) XCloseDisplay(xd);
  stop(kt.pid);
  if (kt.term >= 0) close(kt.term);
  stop(xterm);
  stop(x);
}
BENCHMARK(BM_Kt610StreamBesideXterm)->Iterations(1)->Unit(benchmark::kSecond);
}  // namespace

BENCHMARK_MAIN();
