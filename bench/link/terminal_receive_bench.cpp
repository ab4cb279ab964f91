// The terminal emulator's receive path: a controller end of our own on a pseudo-terminal sends
// text lines of 80 columns (each different) and the emulator shows them, to the cell screen
// only (memory backend) or on through the terminal backend to a second pseudo-terminal whose
// output is counted. Against a plain loop that reads the same bytes and writes them to such a
// terminal. Reported: bytes per second from the first byte sent to the last line on the cell
// screen, bytes written to the terminal per byte received, and the time from the first byte
// sent to the first byte written to the terminal. At 9600 baud the lines come at the line's
// pace, and what counts is the bytes written per byte received (the goal: at most 2). The
// flood also comes through a socket:// port on loopback (the goal: no slower than on the pty),
// and through ser2net serving the pty, which adds ser2net's own relaying. The flood with time
// stamps on is measured against the flood without them (the goal: at most 1.5 times its time).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "link/terminal_emulator.h"
#include "platform/host/wait.h"
#include "platform/serial/serial.h"
#include "platform/serial/tick_timer.h"
#include "platform/textui/display.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/screen.h"
#include "platform/textui/terminal.h"
#include "platform/textui/window.h"
#include "services/settings.h"
#include "tests/support/ser2net.h"

namespace {

using Clock = std::chrono::steady_clock;
int64_t now_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
      .count();
}

const char END_MARK[] = "END!";

std::string payload(int lines) {
  std::string text;
  for (int i = 0; i < 200; i++) text += char(33 + i % 90);
  std::string out;
  char number[16];
  for (int i = 0; i < lines; i++) {
    std::snprintf(number, sizeof number, "%6d ", i);
    out += number + text.substr(size_t(i % 90), 72) + "\r\n";
  }
  return out + END_MARK + "\r\n";
}

struct Pty {
  int master = -1, slave = -1;
  std::string path;
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    path = ptsname(master);
    slave = open(path.c_str(), O_RDWR | O_NOCTTY);
    winsize ws{};
    ws.ws_row = SCREEN_ROWS;
    ws.ws_col = SCREEN_COLS;
    ioctl(master, TIOCSWINSZ, &ws);
  }
  ~Pty() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
};

// The terminal side: counts what is written, and when the first byte after a mark came.
struct CountingTerminal {
  Pty pty;
  std::thread reader;
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> bytes{0};
  std::atomic<uint64_t> mark_bytes{~uint64_t(0)};
  std::atomic<int64_t> first_after_mark_us{0};
  CountingTerminal() {
    reader = std::thread([this] {
      char buf[65536];
      while (!stop) {
        pollfd p{pty.master, POLLIN, 0};
        if (poll(&p, 1, 5) <= 0) continue;
        ssize_t n = read(pty.master, buf, sizeof buf);
        if (n <= 0) continue;
        if (bytes >= mark_bytes && first_after_mark_us == 0) first_after_mark_us = now_us();
        bytes += uint64_t(n);
      }
    });
  }
  ~CountingTerminal() {
    stop = true;
    reader.join();
  }
  void mark() {
    first_after_mark_us = 0;
    mark_bytes = bytes.load();
  }
  uint64_t settled() {
    uint64_t seen = ~uint64_t(0);
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      uint64_t now = bytes;
      if (now == seen) return now;
      seen = now;
    }
  }
};

// The controller end: echoes what it reads; on 'G' sends the payload, flat out or paced. On
// its pty, or (listen_tcp) on the one connection it accepts on a loopback port of its own.
struct Controller {
  Pty pty;
  std::string text;
  int bytes_per_second = 0;
  std::thread thread;
  std::atomic<bool> stop{false};
  std::atomic<int64_t> first_sent_us{0};
  int io = -1;  // the pty's master, or the accepted connection
  int listener = -1;
  std::string url;  // socket://127.0.0.1:PORT once listening
  void listen_tcp() {
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    url = "socket://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
  }
  void start() {
    thread = std::thread([this] {
      if (listener >= 0) {
        pollfd l{listener, POLLIN, 0};
        while (!stop && poll(&l, 1, 5) <= 0) {
        }
        io = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      } else {
        io = pty.master;
      }
      char buf[256];
      while (!stop) {
        pollfd p{io, POLLIN, 0};
        if (poll(&p, 1, 5) <= 0) continue;
        ssize_t n = read(io, buf, sizeof buf);
        if (n <= 0) continue;
        if (std::memchr(buf, 'G', size_t(n))) {
          send_payload();
        } else if (write(io, buf, size_t(n)) != n) {
          return;
        }
      }
    });
  }
  void send_payload() {
    int64_t start = now_us();
    first_sent_us = start;
    size_t done = 0;
    while (done < text.size() && !stop) {
      size_t chunk = bytes_per_second ? 81 : text.size() - done;
      ssize_t w = write(io, text.data() + done, std::min(chunk, text.size() - done));
      if (w <= 0) {
        pollfd p{io, POLLOUT, 0};
        poll(&p, 1, 5);
        continue;
      }
      done += size_t(w);
      if (bytes_per_second) {
        int64_t due = start + int64_t(done) * 1000000 / bytes_per_second;
        int64_t wait = due - now_us();
        if (wait > 0) std::this_thread::sleep_for(std::chrono::microseconds(wait));
      }
    }
  }
  ~Controller() {
    stop = true;
    if (thread.joinable()) thread.join();
    if (io >= 0 && io != pty.master) close(io);
    if (listener >= 0) close(listener);
  }
};

// The mark at the start of a row's text: after its time stamp when stamps are on.
bool screen_shows_end() {
  const Cell* cells = video_memory();
  for (int r = 1; r <= 23; r++)
    for (int c : {0, 13}) {
      const Cell* at = cells + r * SCREEN_COLS + c;
      if (at[0].ch == 'E' && at[1].ch == 'N' && at[2].ch == 'D' && at[3].ch == '!') return true;
    }
  return false;
}

// The script of a run, on every pass of the program's wait: once the emulator has shown its
// empty screen, the count is marked and 'G' typed; once the last line is on the cell screen,
// Esc leaves.
struct Script {
  bool stamps = false;  // F4 first: time stamps on
  int phase = 0;
  int64_t phase_at = 0, end_shown_us = 0;
  CountingTerminal* term = nullptr;
};
Script script;

bool emulator_ready() { return video_memory()[SCREEN_COLS].attr == TERMINAL_ATTR; }

void run_script(void*) {
  int64_t now = now_us();
  if (script.phase == 0 && emulator_ready()) {
    script.phase = 1;
    script.phase_at = now;
  } else if (script.phase == 1 && now - script.phase_at > 100000) {
    script.term->mark();
    if (script.stamps) keyboard_type(KEY_F4);
    keyboard_type('G');
    script.phase = 2;
  } else if (script.phase == 2 && screen_shows_end()) {
    script.end_shown_us = now;
    keyboard_type(KEY_ESC);
    script.phase = 3;
  }
}

int64_t script_deadline(void*) { return script.phase < 2 ? now_us() + 5000 : -1; }

struct Run {
  double seconds = 0, written_per_byte = 0, first_update_ms = 0;
};

// The emulator's port: the controller's pty; a socket:// URL where the controller itself
// listens; or ser2net serving the controller's pty as a raw TCP port (which adds ser2net's
// own relaying to what is measured).
enum class Via { pty, socket, ser2net };

Run run_emulator(const std::string& text, int bytes_per_second, bool to_terminal,
                 Via via = Via::pty, bool stamps = false) {
  Run result;
  Controller controller;
  controller.text = text;
  controller.bytes_per_second = bytes_per_second;
  if (via == Via::socket) controller.listen_tcp();
  controller.start();
  Ser2net server;
  std::string error;
  if (via == Via::ser2net && !server.start(Ser2netKind::raw, controller.pty.path, &error)) {
    std::fprintf(stderr, "ser2net: %s\n", error.c_str());
    return result;
  }
  const std::string port = via == Via::socket    ? controller.url
                           : via == Via::ser2net ? server.url
                                                 : controller.pty.path;
  CountingTerminal term;
  textui_start();
  xc_entr(16);
  xct_link();
  serial_set_port_path(0, port.c_str());
  settings = Settings{};  // 9600 baud, 8N1
  if (to_terminal) {
    if (!terminal_open_on(term.pty.slave, term.pty.slave, "xterm-256color", &error)) return result;
    display_set_backend(terminal_backend());
  } else {
    display_set_backend(nullptr);
  }
  WaitSource watch;
  watch.service = run_script;
  watch.deadline = script_deadline;
  const WaitId id = wait_add(watch);
  script = Script{};
  script.term = &term;
  script.stamps = stamps;
  terminal_emulator();
  wait_remove(id);
  uint64_t written = term.settled() - term.mark_bytes;
  if (to_terminal) {
    display_set_backend(nullptr);
    terminal_close();
  }
  xc_exit();
  result.seconds = double(script.end_shown_us - controller.first_sent_us) / 1e6;
  result.written_per_byte = double(written) / double(text.size());
  if (term.first_after_mark_us)
    result.first_update_ms = double(term.first_after_mark_us - controller.first_sent_us) / 1000;
  return result;
}

void report(benchmark::State& state, const Run& r, size_t bytes) {
  state.SetIterationTime(r.seconds);
  state.counters["bytes_per_s"] = double(bytes) / r.seconds;
  state.counters["written_per_byte"] = r.written_per_byte;
  state.counters["first_update_ms"] = r.first_update_ms;
}

const std::string FLOOD = payload(12345);  // 1 MB

void BM_FloodToCellScreen(benchmark::State& state) {
  for (auto _ : state) report(state, run_emulator(FLOOD, 0, false), FLOOD.size());
}

void BM_FloodToTerminal(benchmark::State& state) {
  for (auto _ : state) report(state, run_emulator(FLOOD, 0, true), FLOOD.size());
}

void BM_FloodThroughSocketToCellScreen(benchmark::State& state) {
  for (auto _ : state) report(state, run_emulator(FLOOD, 0, false, Via::socket), FLOOD.size());
}

void BM_FloodThroughSocketToTerminal(benchmark::State& state) {
  for (auto _ : state) report(state, run_emulator(FLOOD, 0, true, Via::socket), FLOOD.size());
}

void BM_FloodThroughSer2netToCellScreen(benchmark::State& state) {
  for (auto _ : state) report(state, run_emulator(FLOOD, 0, false, Via::ser2net), FLOOD.size());
}

void BM_LinesAt9600ToTerminal(benchmark::State& state) {
  const std::string lines = payload(60);
  for (auto _ : state) report(state, run_emulator(lines, 960, true), lines.size());
}

// The flood with time stamps on against the same flood without them, run in turns: each of its
// lines takes two rows then, a stamp and a wrap. The goal: at most 1.5 times the time.
void flood_with_stamps(benchmark::State& state, bool to_terminal) {
  for (auto _ : state) {
    std::vector<double> plain, stamped;
    for (int i = 0; i < 5; i++) {
      plain.push_back(run_emulator(FLOOD, 0, to_terminal).seconds);
      stamped.push_back(run_emulator(FLOOD, 0, to_terminal, Via::pty, true).seconds);
    }
    std::sort(plain.begin(), plain.end());
    std::sort(stamped.begin(), stamped.end());
    const double ratio = stamped[2] / plain[2];  // the medians
    state.SetIterationTime(stamped[2]);
    state.counters["plain_ms"] = plain[2] * 1000;
    state.counters["stamped_ms"] = stamped[2] * 1000;
    state.counters["times_plain"] = ratio;
    state.counters["within_1_5"] = ratio <= 1.5 ? 1 : 0;
  }
}

void BM_FloodWithStampsToCellScreen(benchmark::State& state) { flood_with_stamps(state, false); }
void BM_FloodWithStampsToTerminal(benchmark::State& state) { flood_with_stamps(state, true); }

// The same bytes read and written as they come, no screen of ours.
void BM_FloodPlainReadWriteLoop(benchmark::State& state) {
  for (auto _ : state) {
    Controller controller;
    controller.text = FLOOD;
    controller.start();
    CountingTerminal term;
    Pty& line = controller.pty;
    termios t;
    tcgetattr(line.slave, &t);
    cfmakeraw(&t);
    tcsetattr(line.slave, TCSANOW, &t);
    if (write(line.slave, "G", 1) != 1) state.SkipWithError("cannot write");
    term.mark();
    char buf[65536];
    std::string tail;
    for (;;) {
      pollfd p{line.slave, POLLIN, 0};
      if (poll(&p, 1, 2000) <= 0) break;
      ssize_t n = read(line.slave, buf, sizeof buf);
      if (n <= 0) break;
      ssize_t done = 0;
      while (done < n) {
        ssize_t w = write(term.pty.slave, buf + done, size_t(n - done));
        if (w > 0) done += w;
      }
      tail.append(buf, size_t(n));
      if (tail.size() > 16) tail.erase(0, tail.size() - 16);
      if (tail.find(END_MARK) != std::string::npos) break;
    }
    Run r;
    r.seconds = double(now_us() - controller.first_sent_us) / 1e6;
    r.written_per_byte = double(term.settled() - term.mark_bytes) / double(FLOOD.size());
    if (term.first_after_mark_us)
      r.first_update_ms = double(term.first_after_mark_us - controller.first_sent_us) / 1000;
    report(state, r, FLOOD.size());
  }
}

}  // namespace

BENCHMARK(BM_FloodToCellScreen)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloodToTerminal)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloodThroughSocketToCellScreen)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloodThroughSocketToTerminal)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloodThroughSer2netToCellScreen)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloodWithStampsToCellScreen)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloodWithStampsToTerminal)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloodPlainReadWriteLoop)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinesAt9600ToTerminal)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
