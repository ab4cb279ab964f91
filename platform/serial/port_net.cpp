// The network kinds of port: socket:// (raw TCP) and rfc2217:// (Telnet with Com Port
// Control). Making the connection is the only long wait: the name is looked up without
// blocking the program (getaddrinfo_a, its answer a descriptor in the program's one wait), then
// each address is tried, all within five seconds and under the abort check. Once connected
// the socket is non-blocking like a device, and sending is paced here at the line's rate,
// since the far port's own pace cannot be seen through the network.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/host/clock.h"
#include "platform/host/wait.h"
#include "platform/serial/port_kind.h"
#include "platform/serial/port_url.h"
#include "platform/serial/serial_error.h"
#include "platform/serial/serial_port.h"

namespace {

constexpr int64_t ANSWER_US = 5000000;  // to connect, and to agree on port control
// Not an errno: the Telnet server refused Com Port Control.
constexpr int NO_PORT_CONTROL = 100001;

// The network's deadlines are real time, also while the tests run the program's clock fake.
int64_t real_now_us() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

std::string where(int port, const std::string& path) {
  return "COM" + std::to_string(port + 1) + " (" + path + ")";
}

std::string net_error_text(int port, const std::string& path, int err) {
  const std::string w = where(port, path);
  switch (err) {
    case ECONNREFUSED:
      return w + ": the connection was refused (is the server running?)";
    case ETIMEDOUT:
      return w + ": no answer within 5 s (is the address right?)";
    case ECANCELED:
      return w + ": connecting was given up";
    case PORT_GONE:
      return w + ": the server closed the connection";
    case ECONNRESET:
    case EPIPE:
      return w + ": the connection was reset by the server";
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EADDRNOTAVAIL:
      return w + ": the host cannot be reached (is the network up?)";
    case NO_PORT_CONTROL:
      return w + ": the server does not set the line (RFC 2217): try socket://";
    case ENOTTY:
      return w + ": the line cannot be set up";
    default:
      return w + ": " + std::strerror(err);
  }
}

struct FdWait {
  bool ready = false;
};

void on_fd_ready(void* ctx, short) { static_cast<FdWait*>(ctx)->ready = true; }

// Until fd has one of the events: 1, or 0 at the deadline (real µs), or -1 when aborted. The
// rest of the program is served meanwhile (the screen, the keys, the other port).
int wait_for_fd(int fd, short events, int64_t until) {
  if (!clock_is_fake()) {
    FdWait w;
    WaitSource s;
    s.fd = fd;
    s.events = events;
    s.ready = on_fd_ready;
    s.ctx = &w;
    const WaitId id = wait_add(s);
    if (id != WaitId::NONE) {
      int result = 0;
      for (;;) {
        if (port_wait_aborted()) {
          result = -1;
          break;
        }
        if (w.ready) {
          result = 1;
          break;
        }
        const int64_t before = real_now_us();
        if (before >= until) break;
        wait_serve(until);
        // Back at once without the socket: other work is pending (keys typed ahead, kept for
        // later). A short poll of the socket alone keeps this from spinning meanwhile.
        if (!w.ready && real_now_us() - before < 1000) {
          pollfd pfd{fd, events, 0};
          if (::poll(&pfd, 1, 20) > 0) w.ready = true;
        }
      }
      wait_remove(id);
      return result;
    }
  }
  // A fake clock never lets the wait block (and a full wait table cannot take the source):
  // plain polls, short enough for the abort check to be asked.
  for (;;) {
    if (port_wait_aborted()) return -1;
    const int64_t left = until - real_now_us();
    if (left <= 0) return 0;
    pollfd pfd{fd, events, 0};
    if (::poll(&pfd, 1, int(left / 1000 > 100 ? 100 : left / 1000 + 1)) > 0) return 1;
  }
}

// A name lookup in flight. glibc answers it on a thread of its own, which writes to the
// event descriptor; whichever of the two sides lets go last frees it, so a lookup given up
// (deadline, abort) may still finish safely.
struct Lookup {
  gaicb cb{};
  addrinfo hints{};
  std::string host, service;
  UniqueFd done;
  std::atomic<int> holders{2};
};

void let_go(Lookup* l) {
  if (--l->holders > 0) return;
  if (l->cb.ar_result) freeaddrinfo(l->cb.ar_result);
  delete l;
}

void lookup_answered(sigval v) {
  Lookup* l = static_cast<Lookup*>(v.sival_ptr);
  const uint64_t one = 1;
  (void)!::write(l->done.get(), &one, sizeof one);
  let_go(l);
}

struct Address {
  sockaddr_storage addr{};
  socklen_t length = 0;
};

void take_addresses(const addrinfo* list, std::vector<Address>* out) {
  for (const addrinfo* a = list; a; a = a->ai_next) {
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    Address x;
    std::memcpy(&x.addr, a->ai_addr, a->ai_addrlen);
    x.length = a->ai_addrlen;
    out->push_back(x);
  }
}

// The addresses of the URL's host: "" and *out filled, or the words of the failure.
std::string look_up(const PortUrl& url, int64_t until, std::vector<Address>* out) {
  const std::string service = std::to_string(url.port);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* list = nullptr;
  if (getaddrinfo(url.host.c_str(), service.c_str(), &hints, &list) == 0) {  // an address
    take_addresses(list, out);
    freeaddrinfo(list);
    return "";
  }
  Lookup* l = new Lookup;
  l->host = url.host;
  l->service = service;
  l->hints.ai_socktype = SOCK_STREAM;
  l->hints.ai_flags = AI_NUMERICSERV;
  l->cb.ar_name = l->host.c_str();
  l->cb.ar_service = l->service.c_str();
  l->cb.ar_request = &l->hints;
  l->done = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!l->done) {
    delete l;
    return std::strerror(errno);
  }
  sigevent ev{};
  ev.sigev_notify = SIGEV_THREAD;
  ev.sigev_notify_function = lookup_answered;
  ev.sigev_value.sival_ptr = l;
  gaicb* requests[1] = {&l->cb};
  const int started = getaddrinfo_a(GAI_NOWAIT, requests, 1, &ev);
  if (started != 0) {
    let_go(l);  // no answer will come: both holds end here
    let_go(l);
    return gai_strerror(started);
  }
  const int waited = wait_for_fd(l->done.get(), POLLIN, until);
  std::string why;
  if (waited <= 0) {
    why = waited < 0 ? "connecting was given up" : "the name was not looked up within 5 s";
  } else {
    const int e = gai_error(&l->cb);
    if (e == 0)
      take_addresses(l->cb.ar_result, out);
    else if (e == EAI_NONAME || e == EAI_NODATA || e == EAI_FAIL)
      why = "the host " + url.host + " is not known (is the name right?)";
    else if (e == EAI_AGAIN)
      why = "the name " + url.host + " cannot be looked up now (is the name server reachable?)";
    else
      why = std::string("the name ") + url.host + " cannot be looked up: " + gai_strerror(e);
  }
  let_go(l);
  if (why.empty() && out->empty()) why = "the host " + url.host + " has no address to connect to";
  return why;
}

// One address: 0 connected, else an errno value (ETIMEDOUT at the deadline, ECANCELED).
int connect_one(const Address& a, int64_t until, UniqueFd* out) {
  UniqueFd fd(::socket(a.addr.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) return errno;
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&a.addr), a.length) != 0) {
    if (errno != EINPROGRESS) return errno;
    const int waited = wait_for_fd(fd.get(), POLLOUT, until);
    if (waited < 0) return ECANCELED;
    if (waited == 0) return ETIMEDOUT;
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
    if (err != 0) return err;
  }
  // Each key typed in the terminal goes at once, not held for company.
  const int on = 1;
  ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  ::setsockopt(fd.get(), SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  *out = std::move(fd);
  return 0;
}

// The connected socket, or none with the error set.
UniqueFd connect_url(int port, const std::string& path, int64_t until) {
  PortUrl url;
  std::string why = port_url_parse(path, &url);
  if (why.empty() && url.kind == PortUrlKind::device) why = "not a network port";
  std::vector<Address> addresses;
  if (why.empty()) why = look_up(url, until, &addresses);
  if (!why.empty()) {
    serial_set_error(where(port, path) + ": " + why);
    return UniqueFd();
  }
  int err = ETIMEDOUT;
  for (const Address& a : addresses) {
    UniqueFd fd;
    err = connect_one(a, until, &fd);
    if (err == 0) return fd;
    if (err == ETIMEDOUT || err == ECANCELED) break;  // no time left for the others
  }
  serial_set_error(net_error_text(port, path, err));
  return UniqueFd();
}

void net_reset(SerialPort& p) {
  p.net_out.clear();
  p.telnet = Telnet{};
  p.far_codes_sent = false;
}

int socket_open(SerialPort& p, const std::string& path) {
  net_reset(p);
  p.fd = connect_url(p.number, path, real_now_us() + ANSWER_US);
  if (!p.fd) return -1;
  p.paced = true;
  return 0;
}

void net_close(SerialPort& p) {
  p.fd.reset();
  net_reset(p);
}

int socket_check(int port, const std::string& path) {
  return connect_url(port, path, real_now_us() + ANSWER_US) ? 0 : -1;
}

int socket_program(SerialPort&, const LineCodes&) { return 0; }  // the far end's own settings

ssize_t socket_read(SerialPort& p, uint8_t* data, size_t room) {
  for (;;) {
    const ssize_t n = ::recv(p.fd.get(), data, room, 0);
    if (n > 0) return n;
    if (n == 0) {
      errno = PORT_GONE;
      return -1;
    }
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
}

ssize_t socket_write(SerialPort& p, const uint8_t* data, size_t n) {
  for (;;) {
    const ssize_t w = ::send(p.fd.get(), data, n, MSG_NOSIGNAL);
    if (w >= 0 || errno != EINTR) return w;
  }
}

void net_discard(SerialPort&, int) {}  // nothing is held on this side of the socket
int64_t net_out_queue(SerialPort&) { return 0; }
void net_drain(SerialPort&) {}

// Hands the socket what it will take of net_out: 0, or -1 with errno (a broken connection).
// What it will not take yet waits for room (POLLOUT).
int flush_out(SerialPort& p) {
  size_t done = 0;
  while (done < p.net_out.size()) {
    const ssize_t w = socket_write(p, reinterpret_cast<const uint8_t*>(p.net_out.data()) + done,
                                   p.net_out.size() - done);
    if (w > 0) {
      done += size_t(w);
      continue;
    }
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      p.tx_blocked = true;
      break;
    }
    p.net_out.erase(0, done);
    if (w == 0) errno = PORT_GONE;
    return -1;
  }
  p.net_out.erase(0, done);
  return 0;
}

// Received bytes through the Telnet session: its data to data, its answers to net_out.
ssize_t rfc2217_read(SerialPort& p, uint8_t* data, size_t room) {
  size_t got = 0;
  uint8_t raw[4096];
  while (got < room) {
    const size_t want = room - got < sizeof raw ? room - got : sizeof raw;
    const ssize_t n = socket_read(p, raw, want);
    if (n < 0) {
      if (got > 0) break;  // the data first; the end is met on the next read
      return -1;
    }
    if (n == 0) break;
    got += telnet_receive(p.telnet, raw, size_t(n), data + got, &p.net_out);
  }
  if (!p.net_out.empty() && flush_out(p) != 0 && got == 0) return -1;
  return ssize_t(got);
}

ssize_t rfc2217_write(SerialPort& p, const uint8_t* data, size_t n) {
  if (!p.net_out.empty() && flush_out(p) != 0) return -1;
  if (!p.net_out.empty()) {
    errno = EAGAIN;
    return -1;
  }
  telnet_escape(p.telnet, data, n, &p.net_out);
  if (flush_out(p) != 0) return -1;
  return ssize_t(n);
}

// The far port takes the codes when they are new to it; the answers are not waited for (a
// server may leave some unanswered, as one with a pseudo-terminal behind it does for DTR).
int rfc2217_program(SerialPort& p, const LineCodes& codes) {
  if (!telnet_com_port_agreed(p.telnet)) return 0;
  const LineCodes& c = p.far_codes;
  if (p.far_codes_sent && c.baud == codes.baud && c.parity == codes.parity &&
      c.data == codes.data && c.stop == codes.stop)
    return 0;
  telnet_com_port_settings(codes, &p.net_out);
  p.far_codes = codes;
  p.far_codes_sent = true;
  flush_out(p);  // a broken connection shows as a lost line at the next read
  return 0;
}

// Connected, then the option requests and the server's agreement to port control, within the
// same five seconds. Data that comes before it is dropped, as attaching flushes a device.
int rfc2217_open(SerialPort& p, const std::string& path) {
  const int64_t until = real_now_us() + ANSWER_US;
  net_reset(p);
  p.fd = connect_url(p.number, path, until);
  if (!p.fd) return -1;
  p.paced = true;
  telnet_start(p.telnet, &p.net_out);
  int err = flush_out(p) == 0 ? 0 : errno;
  uint8_t dropped[512];
  while (err == 0 && !telnet_com_port_agreed(p.telnet)) {
    if (telnet_com_port_refused(p.telnet)) {
      err = NO_PORT_CONTROL;
      break;
    }
    const int waited =
        wait_for_fd(p.fd.get(), p.net_out.empty() ? POLLIN : POLLIN | POLLOUT, until);
    if (waited <= 0) {
      err = waited < 0 ? ECANCELED : ETIMEDOUT;
      break;
    }
    p.tx_blocked = false;
    if (rfc2217_read(p, dropped, sizeof dropped) < 0) err = errno;
  }
  p.tx_blocked = false;
  if (err == 0) return 0;
  serial_set_error(net_error_text(p.number, path, err));
  net_close(p);
  return -1;
}

int rfc2217_check(int port, const std::string& path) {
  SerialPort p;
  p.number = port;
  const int r = rfc2217_open(p, path);
  net_close(p);
  return r;
}

bool rfc2217_held(const SerialPort& p) { return p.telnet.suspended; }

}  // namespace

const PortKind SOCKET_PORT = {socket_open, net_close,    socket_check,   socket_program,
                              socket_read, socket_write, net_discard,    net_out_queue,
                              net_drain,   nullptr,      net_error_text, true};

const PortKind RFC2217_PORT = {rfc2217_open, net_close,     rfc2217_check,  rfc2217_program,
                               rfc2217_read, rfc2217_write, net_discard,    net_out_queue,
                               net_drain,    rfc2217_held,  net_error_text, true};

const PortKind& port_kind_for(const std::string& path) {
  PortUrl url;
  if (path.find("://") == std::string::npos) return DEVICE_PORT;
  port_url_parse(path, &url);
  return url.kind == PortUrlKind::rfc2217 ? RFC2217_PORT : SOCKET_PORT;
}
