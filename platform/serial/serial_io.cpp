// The transfer half of the serial library: receiving into the buffer, background sending,
// pacing on a pseudo-terminal, and the byte operations.
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/host/clock.h"
#include "platform/host/wait.h"
#include "platform/serial/port_device.h"
#include "platform/serial/serial.h"
#include "platform/serial/serial_port.h"

namespace {
// A paced line counts as busy without a break when the next byte comes this soon after the
// last one left: the wait wakes a little late, and that lateness must not add up over a
// transfer. A longer pause is a real gap on the line.
constexpr int64_t SLACK_NS = 10000000;
constexpr size_t TX_LIMIT = size_t(1) << 20;

int64_t now_ns() { return clock_now_us() * 1000; }

std::string port_name(const SerialPort& p) {
  return "COM" + std::to_string(p.number + 1) + " (" + p.path + ")";
}

void receive(SerialPort& p) {
  while (p.fd >= 0) {
    size_t room = 0;
    uint8_t* dst = rx_ring_free_run(p.rx, &room);
    if (!dst) return;  // full: the rest waits in the device until the program reads
    ssize_t n = ::read(p.fd, dst, room);
    if (n > 0) {
      rx_ring_commit(p.rx, size_t(n));
      if (size_t(n) < room) return;
      continue;
    }
    if (n == 0) {  // end of file on a tty: the line hung up
      port_lost(p, EIO);
      return;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) port_lost(p, errno);
    return;
  }
}

// The byte just written to a pty occupies the line for one character time.
void start_char(SerialPort& p, int64_t now) {
  int64_t start = p.line_free_ns;
  if (now - start > SLACK_NS) start = now;
  p.line_free_ns = start + p.char_ns;
}

void transmit(SerialPort& p) {
  while (p.fd >= 0 && !p.tx_blocked && p.tx_head < p.tx.size()) {
    ssize_t n;
    if (p.pty) {
      int64_t now = now_ns();
      if (p.line_free_ns > now) break;  // the line is busy with the last byte
      n = ::write(p.fd, &p.tx[p.tx_head], 1);
      if (n == 1) {
        start_char(p, now);
        p.tx_head++;
        continue;
      }
    } else {
      n = ::write(p.fd, p.tx.data() + p.tx_head, p.tx.size() - p.tx_head);
      if (n > 0) {
        p.tx_head += size_t(n);
        continue;
      }
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      p.tx_blocked = true;
      break;
    }
    port_lost(p, n < 0 ? errno : EIO);
    return;
  }
  if (p.tx_head == p.tx.size()) {
    p.tx.clear();
    p.tx_head = 0;
  }
}

void on_ready(void* ctx, short revents) {
  SerialPort& p = *static_cast<SerialPort*>(ctx);
  if (p.fd < 0) return;
  if (revents & POLLOUT) p.tx_blocked = false;
  port_serve(p);
  if (p.fd >= 0 && (revents & (POLLHUP | POLLERR | POLLNVAL))) {
    // Take in everything that arrived before the hang-up; then give the port up, since
    // every poll would report the hang-up again at once.
    size_t before;
    do {
      before = p.rx.count;
      receive(p);
    } while (p.fd >= 0 && p.rx.count > before);
    if (p.fd >= 0) port_lost(p, EIO);
  }
}

int64_t on_deadline(void* ctx) { return port_deadline_us(*static_cast<SerialPort*>(ctx)); }

void on_service(void* ctx) { port_serve(*static_cast<SerialPort*>(ctx)); }

// The port when it can be used, else nullptr with the reason as the last error.
SerialPort* usable(int port) {
  SerialPort* p = serial_port(port);
  if (!p || !serial_installed() || !p->linked) {
    serial_set_error("COM" + std::to_string(port + 1) + " is not linked");
    return nullptr;
  }
  return p;
}

void set_lost_error(const SerialPort& p) {
  serial_set_error(port_error_text(p.number, p.path.c_str(), PORT_GONE));
}

int64_t real_port_out_queue(const SerialPort& p) {
  int n = 0;
  if (p.fd < 0 || ::ioctl(p.fd, TIOCOUTQ, &n) != 0 || n < 0) return 0;
  return n;
}
}  // namespace

void port_attach_wait(SerialPort& p) {
  WaitSource s;
  s.fd = p.fd;
  s.events = port_events(p);
  s.ready = on_ready;
  s.deadline = on_deadline;
  s.service = on_service;
  s.ctx = &p;
  p.wait_id = wait_add(s);
}

void port_detach_wait(SerialPort& p) {
  if (p.wait_id >= 0) wait_remove(p.wait_id);
  p.wait_id = -1;
}

void port_serve(SerialPort& p) {
  if (p.fd < 0) return;
  receive(p);
  transmit(p);
  if (p.fd >= 0 && p.wait_id >= 0) wait_update(p.wait_id, p.fd, port_events(p));
}

void port_lost(SerialPort& p, int err) {
  (void)err;
  port_detach_wait(p);
  port_device_close(p.fd);
  p.fd = -1;
  p.lost = true;
  p.tx.clear();
  p.tx_head = 0;
  p.tx_blocked = false;
  p.line_free_ns = 0;
  set_lost_error(p);
}

short port_events(const SerialPort& p) {
  if (p.fd < 0) return 0;
  short ev = 0;
  if (rx_ring_space(p.rx) > 0) ev |= POLLIN;
  if (p.tx_blocked) ev |= POLLOUT;
  return ev;
}

int64_t port_deadline_us(const SerialPort& p) {
  if (p.fd < 0 || !p.pty || p.tx_blocked) return -1;
  // The next byte is due when the line is free; and a wait for the count of bytes not yet
  // sent to reach 0 must wake when the last one has left.
  if (p.tx_head >= p.tx.size() && p.line_free_ns <= now_ns()) return -1;
  return (p.line_free_ns + 999) / 1000;
}

int64_t port_in_flight(const SerialPort& p, int64_t now) {
  if (p.fd < 0) return 0;
  if (!p.pty) return real_port_out_queue(p);
  if (p.line_free_ns <= now || p.char_ns <= 0) return 0;
  return (p.line_free_ns - now + p.char_ns - 1) / p.char_ns;
}

size_t port_queued(const SerialPort& p) { return p.tx.size() - p.tx_head; }

int32_t xc_test(int port) {
  SerialPort* p = usable(port);
  if (!p) return 0;
  wait_serve(0);  // every poll of the program serves every source
  port_serve(*p);
  return int32_t(p->rx.count);
}

int xc_getc(int port) {
  SerialPort* p = usable(port);
  if (!p) return -1;
  port_serve(*p);
  int b = rx_ring_pop(p->rx);
  if (b >= 0) return b;
  if (p->lost) {
    set_lost_error(*p);
    return -1;
  }
  if (clock_is_fake()) {
    // A fake clock never lets the wait block, but the other end of the line runs on real
    // time: give it the same bound in real time before the fake clock moves on.
    pollfd pfd{p->fd, POLLIN, 0};
    if (::poll(&pfd, 1, int(XC_GETC_WAIT_US / 1000)) > 0) on_ready(p, pfd.revents);
    b = rx_ring_pop(p->rx);
    if (b >= 0) return b;
  }
  int64_t deadline = clock_now_us() + XC_GETC_WAIT_US;
  for (;;) {
    wait_serve(deadline);
    b = rx_ring_pop(p->rx);
    if (b >= 0) return b;
    if (p->lost) {
      set_lost_error(*p);
      return -1;
    }
    if (clock_now_us() >= deadline) break;
  }
  serial_set_error(port_name(*p) + ": nothing received");
  return -1;
}

int xc_uget(int port, void* buffer, int* count) {
  if (!count) return -1;
  int want = *count > 0 ? *count : 0;
  *count = 0;
  SerialPort* p = usable(port);
  if (!p) return want == 0 ? 0 : -1;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  port_serve(*p);
  int got = int(rx_ring_take(p->rx, out, size_t(want)));
  while (got < want) {
    int b = xc_getc(port);
    if (b < 0) break;
    out[got++] = uint8_t(b);
    got += int(rx_ring_take(p->rx, out + got, size_t(want - got)));
  }
  *count = got;
  return got == want ? 0 : -1;
}

int xc_putc(int port, int byte) {
  SerialPort* p = usable(port);
  if (!p) return -1;
  if (p->lost || p->fd < 0) {
    set_lost_error(*p);
    return -1;
  }
  p->tx.push_back(uint8_t(byte));
  port_serve(*p);
  // Enough for everything ahead of this byte at the programmed speed, and a second more.
  int64_t ahead = int64_t(port_queued(*p)) + port_in_flight(*p, now_ns()) + 1;
  int64_t limit = clock_now_us() + 2 * ahead * p->char_ns / 1000 + 1000000;
  for (;;) {
    if (p->lost || p->fd < 0) {
      set_lost_error(*p);
      return -1;
    }
    int64_t now = clock_now_us();
    int64_t flying = port_in_flight(*p, now * 1000);
    if (port_queued(*p) == 0 && flying == 0) break;
    if (now >= limit) {
      p->tx.clear();
      p->tx_head = 0;
      serial_set_error(port_name(*p) + ": the byte could not be sent (time-out)");
      return -1;
    }
    int64_t wake;
    if (p->tx_blocked)
      wake = limit;  // until the device takes bytes again
    else if (p->pty)
      wake = (p->line_free_ns + 999) / 1000;
    else
      wake = now + (int64_t(port_queued(*p)) + flying) * p->char_ns / 1000 + 1000;
    if (wake > limit) wake = limit;
    if (wake < now) wake = now;
    wait_serve(wake);
    port_serve(*p);
  }
  if (!p->pty) ::tcdrain(p->fd);  // the last bits leave the UART itself
  return 0;
}

int xc_uput(int port, const void* buffer, int n) {
  SerialPort* p = usable(port);
  if (!p || n < 0) return -1;
  if (p->lost || p->fd < 0) {
    set_lost_error(*p);
    return -1;
  }
  if (port_queued(*p) + size_t(n) > TX_LIMIT) {
    serial_set_error(port_name(*p) + ": the send queue is full");
    return -1;
  }
  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  p->tx.insert(p->tx.end(), in, in + n);
  port_serve(*p);
  return 0;
}

int32_t xc_tcount(int port) {
  SerialPort* p = usable(port);
  if (!p) return 0;
  port_serve(*p);
  return int32_t(int64_t(port_queued(*p)) + port_in_flight(*p, now_ns()));
}

int xc_flush(int port) {
  SerialPort* p = usable(port);
  if (!p) return -1;
  port_serve(*p);
  if (p->fd >= 0) ::tcflush(p->fd, TCIFLUSH);
  rx_ring_clear(p->rx);
  if (p->fd >= 0 && p->wait_id >= 0) wait_update(p->wait_id, p->fd, port_events(*p));
  return 0;
}

int xc_tflush(int port) {
  SerialPort* p = usable(port);
  if (!p) return -1;
  p->tx.clear();
  p->tx_head = 0;
  if (p->fd >= 0 && !p->pty) ::tcflush(p->fd, TCOFLUSH);
  int64_t now = now_ns();
  if (p->line_free_ns > now) p->line_free_ns = now;
  return 0;
}
