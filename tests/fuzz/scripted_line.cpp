// The scripted serial line: the xc_* operations over a timeline of the controller's events.
#include "tests/fuzz/scripted_line.h"

#include <deque>

#include "platform/host/clock.h"
#include "platform/host/wait.h"
#include "platform/serial/serial.h"
#include "platform/serial/serial_error.h"
#include "platform/textui/keyboard.h"

namespace {

enum class Kind { byte, key, hangup };

struct Event {
  int64_t at;
  Kind kind;
  int value;
};

struct Line {
  std::deque<Event> script;                          // in time order
  std::deque<std::pair<int64_t, uint8_t>> outgoing;  // (leaves at, byte)
  std::deque<std::pair<int64_t, uint8_t>> echoes;    // (arrives at, byte)
  std::deque<uint8_t> rx;
  // The moment the last queued byte will have left; a byte queued before then has to wait its
  // turn.
  int64_t tx_free_at = 0;
  bool echo = false, probe_fails = false, linked = false, lost = false;
  WaitId wait_id = WaitId::NONE;
  ScriptedLineLog log;
  std::string paths[XC_PORTS];
} line;

// Looks at the front of each queue alone, which is enough because all three are kept in time
// order. -1 means that nothing is left to happen.
int64_t next_event_at() {
  int64_t at = -1;
  auto take = [&](int64_t t) {
    if (at < 0 || t < at) at = t;
  };
  if (!line.script.empty()) take(line.script.front().at);
  if (!line.outgoing.empty()) take(line.outgoing.front().first);
  if (!line.echoes.empty()) take(line.echoes.front().first);
  return at;
}

// Everything whose moment has come: bytes leave and arrive, keys are pressed, the line hangs up.
void deliver() {
  const int64_t now = clock_now_us();
  // Bytes leave before arrivals are looked at, so an echo made here can be delivered by the loop
  // below in the same call. Its time counts from the moment the byte left and not from now, so a
  // late call does not shift it.
  while (!line.outgoing.empty() && line.outgoing.front().first <= now) {
    auto [at, b] = line.outgoing.front();
    line.outgoing.pop_front();
    line.log.sent += char(b);
    if (line.echo && !line.lost) line.echoes.emplace_back(at + SCRIPT_CHAR_US, b);
  }
  for (;;) {
    const bool script_due = !line.script.empty() && line.script.front().at <= now;
    const bool echo_due = !line.echoes.empty() && line.echoes.front().first <= now;
    if (!script_due && !echo_due) break;
    // Merges the two queues by time; when both are due at the same moment, the echo goes first.
    if (echo_due && (!script_due || line.echoes.front().first <= line.script.front().at)) {
      if (!line.lost) {
        line.rx.push_back(line.echoes.front().second);
        line.log.arrived++;
        line.log.seen[line.echoes.front().second] = true;
      }
      line.echoes.pop_front();
      continue;
    }
    const Event e = line.script.front();
    line.script.pop_front();
    if (e.kind == Kind::key) {
      keyboard_type(e.value);
    } else if (e.kind == Kind::hangup) {
      // What was on its way is dropped, but bytes already in rx stay and can still be read. Later
      // script bytes are discarded, while later keys are still pressed.
      line.lost = line.log.lost = true;
      line.outgoing.clear();
      line.echoes.clear();
    } else if (!line.lost) {
      line.rx.push_back(uint8_t(e.value));
      line.log.arrived++;
      line.log.seen[uint8_t(e.value)] = true;
    }
  }
}

int64_t deadline_of(void*) { return next_event_at(); }
void serve(void*) { deliver(); }

void join_wait() {
  // Both the start of a script and xc_link come here, so a source already registered is kept and
  // not added twice.
  if (line.wait_id != WaitId::NONE) return;
  WaitSource s;
  s.deadline = deadline_of;
  s.service = serve;
  line.wait_id = wait_add(s);
}

void leave_wait() {
  wait_remove(line.wait_id);
  line.wait_id = WaitId::NONE;
}

bool usable(int port) {
  if (port < 0 || port >= XC_PORTS || !line.linked) {
    serial_set_error("COM" + std::to_string(port + 1) + " is not linked");
    return false;
  }
  return true;
}

// Bytes go out back to back: three queued at time 0 on an idle line leave at 1042, 2084 and 3126
// us.
void queue_byte(uint8_t b) {
  const int64_t now = clock_now_us();
  line.tx_free_at = (line.tx_free_at > now ? line.tx_free_at : now) + SCRIPT_CHAR_US;
  line.outgoing.emplace_back(line.tx_free_at, b);
}

// The next received byte within XC_GETC_WAIT_US, or -1.
int read_one() {
  deliver();
  const int64_t deadline = clock_now_us() + XC_GETC_WAIT_US;
  // A lost line ends the wait early, as nothing more can arrive. What fell due during a wait is
  // delivered before rx is tested again.
  while (line.rx.empty() && !line.lost && clock_now_us() < deadline) {
    wait_serve(deadline);
    deliver();
  }
  if (line.rx.empty()) {
    serial_set_error(line.lost ? "COM1: the line is lost" : "COM1: nothing received");
    return -1;
  }
  const uint8_t b = line.rx.front();
  line.rx.pop_front();
  line.log.handed += char(b);
  return b;
}

}  // namespace

void scripted_line_start(const LineScript& script, const uint8_t* data, size_t size) {
  // Must come before the line is made anew below, since that sets wait_id to NONE and the
  // registered source could no longer be removed.
  leave_wait();
  // The port stays linked, with its paths.
  const std::string paths[XC_PORTS] = {line.paths[0], line.paths[1]};
  const bool linked = line.linked;
  line = Line{};
  line.linked = linked;
  for (int i = 0; i < XC_PORTS; i++) line.paths[i] = paths[i];
  line.echo = script.echo;
  line.probe_fails = script.probe_fails;
  int64_t t = clock_now_us() + script.start_after_us;
  for (size_t i = 0; i < size; i++) {
    const uint8_t b = data[i];
    const bool has_arg = i + 1 < size;
    // A mark that needs an argument but is the input's last byte falls through to the last branch
    // and arrives as a plain byte. With its argument, 0xFF 0x04 adds (4 + 1) * 2000 us, a pause of
    // 10 ms.
    if (b == 0xFF && has_arg) {
      t += (int64_t(data[++i]) + 1) * 2000;
    } else if (b == 0xFE && has_arg) {
      const uint8_t n = data[++i];
      if (!script.keys.empty())
        line.script.push_back({t, Kind::key, script.keys[n % script.keys.size()]});
    } else if (b == 0xFD) {
      line.script.push_back({t, Kind::hangup, 0});
    } else if (b == 0xFC && has_arg) {
      t += SCRIPT_CHAR_US;
      line.script.push_back({t, Kind::byte, data[++i]});
    } else {
      t += SCRIPT_CHAR_US;
      line.script.push_back({t, Kind::byte, b});
    }
  }
  // The first keys come once and the last one 20 times: three keys give 22 presses, the third at k
  // = 2 to 21. The test for an empty list also keeps size() - 1 from wrapping.
  for (size_t k = 0; k < script.keys_at_end.size() + 19 && !script.keys_at_end.empty(); k++) {
    t += 100000;
    const size_t last = script.keys_at_end.size() - 1;
    line.script.push_back({t, Kind::key, script.keys_at_end[k < last ? k : last]});
  }
  join_wait();
}

void scripted_line_finish() {
  // Ends because each deliver takes out at least the event that was next, and the echoes it adds
  // send nothing themselves. A time already past needs no advance.
  for (int64_t at = next_event_at(); at >= 0; at = next_event_at()) {
    if (at > clock_now_us()) clock_advance_us(at - clock_now_us());
    deliver();
  }
}

const ScriptedLineLog& scripted_line_log() { return line.log; }
void scripted_line_clear_handed() { line.log.handed.clear(); }
size_t scripted_line_waiting() { return line.rx.size(); }
size_t scripted_line_unsent() { return line.outgoing.size(); }

// --- the serial library's operations ---

void serial_set_port_path(int port, const char* path) {
  if (port >= 0 && port < XC_PORTS) line.paths[port] = path ? path : "";
}

const char* serial_port_path(int port) {
  static const std::string none;
  return port >= 0 && port < XC_PORTS ? line.paths[port].c_str() : none.c_str();
}

const char* serial_port_path_origin(int port) {
  return port >= 0 && port < XC_PORTS && !line.paths[port].empty() ? "set" : "default";
}

std::string serial_port_path_problem(const char*) { return ""; }

void serial_set_abort_check(SerialAbortCheck) {}

int xc_entr(int buffer_kb) { return buffer_kb >= 0 ? 0 : -1; }

int xc_exit() {
  line.linked = false;
  leave_wait();
  return 0;
}

int xc_link(int port, int) {
  if (port < 0 || port >= XC_PORTS || line.probe_fails) {
    serial_set_error("COM" + std::to_string(port + 1) + " (scripted): no such device");
    return -1;
  }
  line.linked = true;
  join_wait();
  return 0;
}

int xc_init(int port, int, int, int, int) { return usable(port) ? 0 : -1; }

int xc_probe(int port) {
  if (port < 0 || port >= XC_PORTS || line.probe_fails) {
    serial_set_error("COM" + std::to_string(port + 1) + " (scripted): no such device");
    return -1;
  }
  return 0;
}

bool serial_line_lost(int port) {
  if (!usable(port)) return false;
  deliver();
  return line.lost;
}

int32_t xc_test(int port) {
  if (!usable(port)) return 0;
  deliver();
  return int32_t(line.rx.size());
}

int xc_getc(int port) { return usable(port) ? read_one() : -1; }

int xc_uget(int port, void* buffer, int* count) {
  if (!count) return -1;
  const int want = *count > 0 ? *count : 0;
  *count = 0;
  if (!usable(port)) return want == 0 ? 0 : -1;
  auto* out = static_cast<uint8_t*>(buffer);
  line.log.last_uget.clear();
  while (*count < want) {
    // read_one adds to handed itself, so only bytes taken straight from rx are recorded here. Each
    // read_one has a wait of its own, so a slow reply can take up to XC_GETC_WAIT_US for each
    // byte.
    if (!line.rx.empty()) {
      out[(*count)++] = line.rx.front();
      line.log.handed += char(line.rx.front());
      line.rx.pop_front();
      continue;
    }
    const int b = read_one();
    if (b < 0) break;
    out[(*count)++] = uint8_t(b);
  }
  line.log.last_uget.assign(reinterpret_cast<char*>(out), size_t(*count));
  return *count == want ? 0 : -1;
}

int xc_putc(int port, int byte) {
  if (!usable(port)) return -1;
  if (line.lost) {
    serial_set_error("COM1: the line is lost");
    return -1;
  }
  queue_byte(uint8_t(byte));
  // This byte's own moment of leaving, behind all that were queued before it. If the line hangs up
  // meanwhile, deliver clears the queue and the call fails.
  const int64_t leaves = line.tx_free_at;
  while (clock_now_us() < leaves && !line.lost) {
    wait_serve(leaves);
    deliver();
  }
  return line.lost ? -1 : 0;
}

int xc_uput(int port, const void* buffer, int n) {
  if (!usable(port) || n < 0) return -1;
  if (line.lost) {
    serial_set_error("COM1: the line is lost");
    return -1;
  }
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  for (int i = 0; i < n; i++) queue_byte(bytes[i]);
  return 0;
}

int32_t xc_tcount(int port) {
  if (!usable(port)) return 0;
  deliver();
  return int32_t(line.outgoing.size());
}

int xc_flush(int port) {
  if (!usable(port)) return -1;
  // Takes in what is already due, so that it is cleared too and does not turn up in the next read.
  deliver();
  line.rx.clear();
  return 0;
}

int xc_tflush(int port) {
  if (!usable(port)) return -1;
  deliver();
  line.outgoing.clear();
  // Gives back the time reserved for the dropped bytes, or the next one would wait for them to
  // leave.
  line.tx_free_at = clock_now_us();
  return 0;
}
