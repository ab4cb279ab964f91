// The pty line and the controller's poll loop.
#include "controller/ctlsim_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "controller/controller.h"

namespace {
volatile sig_atomic_t stop_requested = 0;  // set by the signal handler

void on_signal(int) { stop_requested = 1; }

int64_t now_us() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// A paced direction of the line: one byte per interval, back to back while it is busy.
struct Pace {
  int64_t interval_us = 0;  // 0: not paced
  int64_t next_us = 0;
  bool ready(int64_t now) const { return interval_us == 0 || now >= next_us; }
  void used(int64_t now) {
    if (interval_us == 0) return;
    int64_t start = now - next_us > 10000 ? now : next_us;
    next_us = start + interval_us;
  }
};

int make_link(const std::string& link, const std::string& target, std::string* error) {
  struct stat st {};
  if (::lstat(link.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      *error = link + " exists and is not a symlink; not replaced";
      return -1;
    }
    // A link to a device that is there is most likely another controller's, running: taking
    // its name would cut it off from those who use it. One left by a killed run names nothing.
    struct stat target_st {};
    if (::stat(link.c_str(), &target_st) == 0 && S_ISCHR(target_st.st_mode)) {
      *error = link + " names a device that is there (another ctlsim running?); not replaced " +
               "(remove the link if nothing uses it)";
      return -1;
    }
    ::unlink(link.c_str());
  }
  if (::symlink(target.c_str(), link.c_str()) != 0) {
    *error = "cannot make the link " + link + ": " + std::strerror(errno);
    return -1;
  }
  return 0;
}
}  // namespace

std::string ctlsim_sample_program(int address) {
  std::string text =
      "@XE1 @XD1\r"
      "@MN @A10 @V5 @D25000 @G\r"
      "@T2 @D-25000 @G\r"
      "@XT\r"
      "@XE2 @XD2\r"
      "@IF(IN1_1) @D5000 @G @NIF\r"
      "@DTXT\"READY_TO_RUN\"\r"
      "@XT\r"
      "@XE7 @XD7\r"
      "@VAR1=12.5 @VAR2=-3 @G\r"
      "@XT\r"
      "@VAR1=12.5 @VAR2=-3 @VAR3=250\r";
  std::string a = std::to_string(address);
  std::string out;
  for (char ch : text) {
    if (ch == '@')
      out += a;
    else
      out.push_back(ch);
  }
  return out;
}

int ctlsim_line_open(CtlsimLine& line, const std::string& link, std::string* error) {
  line = CtlsimLine{};
  UniqueFd m(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!m || ::grantpt(m.get()) != 0 || ::unlockpt(m.get()) != 0) {
    *error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
    return -1;
  }
  const char* name = ::ptsname(m.get());
  UniqueFd s(name ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1);
  if (!s) {
    *error = std::string("cannot open the pseudo-terminal's device: ") + std::strerror(errno);
    return -1;
  }
  // Raw from the start, so nothing is echoed or translated before a client sets the line.
  termios t{};
  if (::tcgetattr(s.get(), &t) == 0) {
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    ::tcsetattr(s.get(), TCSANOW, &t);
  }
  ::fcntl(m.get(), F_SETFL, ::fcntl(m.get(), F_GETFL) | O_NONBLOCK);
  line.master = std::move(m);
  line.slave = std::move(s);
  line.path = name;
  if (!link.empty()) {
    if (make_link(link, line.path, error) != 0) {
      ctlsim_line_close(line);
      return -1;
    }
    line.link = link;
  }
  return 0;
}

void ctlsim_line_close(CtlsimLine& line) {
  if (!line.link.empty()) {
    char target[4096];
    ssize_t n = ::readlink(line.link.c_str(), target, sizeof target - 1);
    // Only our own link: a newer ctlsim may have taken the name over.
    if (n > 0 && std::string(target, size_t(n)) == line.path) ::unlink(line.link.c_str());
  }
  line = CtlsimLine{};  // closes both ends
}

namespace {
sigset_t poll_mask;  // the mask while waiting: the termination signals let through
}  // namespace

void ctlsim_catch_signals() {
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // Held back outside the wait, so a signal cannot slip in between the check and ppoll.
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  sigaddset(&blocked, SIGINT);
  sigaddset(&blocked, SIGHUP);
  sigprocmask(SIG_BLOCK, &blocked, &poll_mask);
  sigdelset(&poll_mask, SIGTERM);
  sigdelset(&poll_mask, SIGINT);
  sigdelset(&poll_mask, SIGHUP);
}

int ctlsim_run(CtlsimLine& line, const CtlsimOptions& o) {
  Controller c;
  ControllerOptions co;
  co.address = o.address;
  co.no_echo = o.no_echo;
  co.one_blank = o.one_blank;
  co.listing_pause_ms = int(o.listing_pause_ms);
  co.listing_cut = int(o.listing_cut);
  controller_init(c, co);
  if (o.sample) controller_load(c, ctlsim_sample_program(o.address));

  Pace in_pace, out_pace;
  if (o.rate > 0) in_pace.interval_us = out_pace.interval_us = 1000000 / o.rate;
  if (o.rate > 1000000) in_pace.interval_us = out_pace.interval_us = 1;
  long bytes_read = 0;
  std::string pending;  // taken from the controller, faults applied, not yet written
  size_t pending_at = 0;

  while (!stop_requested) {
    int64_t now = now_us();
    controller_tick(c, now);

    // Send.
    for (;;) {
      if (pending_at == pending.size()) {
        pending.clear();
        pending_at = 0;
        size_t want = out_pace.interval_us ? 1 : 4096;
        uint8_t b;
        while (pending.size() < want && controller_take(c, &b, now)) {
          if (o.silent) continue;
          pending.push_back(char(o.garble ? (b ^ 0x01) : b));
        }
        if (pending.empty()) break;
      }
      if (!out_pace.ready(now)) break;
      size_t n = out_pace.interval_us ? 1 : pending.size() - pending_at;
      ssize_t w = ::write(line.master.get(), pending.data() + pending_at, n);
      if (w <= 0) break;  // the client is not reading: wait for room
      pending_at += size_t(w);
      out_pace.used(now);
      if (out_pace.interval_us) break;
    }

    // Receive.
    if (in_pace.ready(now)) {
      uint8_t buf[4096];
      size_t want = in_pace.interval_us ? 1 : sizeof buf;
      ssize_t r = ::read(line.master.get(), buf, want);
      if (r > 0) {
        in_pace.used(now);
        for (ssize_t i = 0; i < r; i++) {
          controller_receive(c, buf[i], now);
          if (o.hangup_after > 0 && ++bytes_read >= o.hangup_after) {
            if (!o.quiet) std::fprintf(stderr, "ctlsim: hanging up after %ld bytes\n", bytes_read);
            return 0;
          }
        }
        continue;  // serve what that brought before waiting
      }
    }

    // Wait for the line, the pace or the controller's next step.
    pollfd pfd{line.master.get(), 0, 0};
    int64_t wake = controller_deadline(c);
    auto sooner = [&](int64_t t) {
      if (t >= 0 && (wake < 0 || t < wake)) wake = t;
    };
    if (in_pace.ready(now))
      pfd.events |= POLLIN;
    else
      sooner(in_pace.next_us);
    bool sending = pending_at < pending.size() || (controller_ready(c, now) && !o.silent);
    if (sending) {
      if (out_pace.ready(now))
        pfd.events |= POLLOUT;
      else
        sooner(out_pace.next_us);
    }
    timespec ts{};
    timespec* timeout = nullptr;
    if (wake >= 0) {
      int64_t left = wake > now ? wake - now : 0;
      ts.tv_sec = left / 1000000;
      ts.tv_nsec = long(left % 1000000) * 1000;
      timeout = &ts;
    }
    int pr = ::ppoll(&pfd, 1, timeout, &poll_mask);
    if (pr > 0 && (pfd.revents & POLLNVAL)) return 1;
    // POLLHUP on the master: no client has the device open. Reads then fail at once, so
    // the loop sleeps briefly instead of spinning until a client comes.
    if (pr > 0 && (pfd.revents & POLLHUP) && !(pfd.revents & POLLIN)) {
      timespec nap{0, 20000000};
      ::nanosleep(&nap, nullptr);
    }
  }
  return 0;
}
