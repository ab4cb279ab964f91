// The fake controller end of a pty.
#include "tests/support/fake_line.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/clock.h"
#include "platform/host/wait.h"
#include "platform/serial/serial.h"

namespace {
void on_ready(void* ctx, short revents) {
  FakeLine* line = static_cast<FakeLine*>(ctx);
  if (revents & POLLOUT) line->flush_unsent();
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(line->master, buf, sizeof buf);
    if (n <= 0) break;
    std::string out;
    for (ssize_t i = 0; i < n; i++) {
      char c = buf[i];
      line->received += c;
      line->received_at.push_back(clock_now_us());
      switch (line->mode) {
        case FakeLine::ECHOES:
          out += c;
          break;
        case FakeLine::ONE_BLANK:
          if (c != ' ' || (line->blanks_seen++ % 2) == 0) out += c;
          break;
        case FakeLine::GARBLES:
          out += char(c ^ 0x41);
          break;
        case FakeLine::SILENT:
          break;
      }
      if (c == '\r' && !line->replies.empty()) {
        out += line->replies;
        line->replies.clear();
      }
      for (const auto& [when, answer] : line->answers)
        if (line->received.size() >= when.size() &&
            line->received.compare(line->received.size() - when.size(), when.size(), when) == 0)
          out += answer;
    }
    line->send(out);
    if (line->hangup_after > 0 && line->received.size() >= line->hangup_after) {
      line->close();  // the adapter pulled out
      return;
    }
  }
}
}  // namespace

bool FakeLine::open(int port) {
  int slave = -1;
  char name[256];
  received.clear();
  received_at.clear();
  unsent.clear();
  blanks_seen = 0;
  if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return false;
  termios t{};
  ::tcgetattr(slave, &t);
  ::cfmakeraw(&t);
  ::tcsetattr(slave, TCSANOW, &t);
  // The program opens the slave by its name; holding it open here as well keeps the master
  // from reporting a hang-up (and the wait from spinning) while the program has it closed.
  slave_fd = slave;
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  // A program the test starts must not inherit the controller's end: its copy would keep
  // the line up after close() hangs it up.
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  slave_path = name;
  serial_set_port_path(port, name);
  WaitSource source;
  source.fd = master;
  source.events = POLLIN;
  source.ready = on_ready;
  source.ctx = this;
  wait_id = wait_add(source);
  return true;
}

void FakeLine::send(const std::string& bytes) {
  unsent += bytes;
  flush_unsent();
}

// Writes what the pty takes now; the rest goes out when it has room again (POLLOUT).
void FakeLine::flush_unsent() {
  while (!unsent.empty()) {
    ssize_t w = ::write(master, unsent.data(), unsent.size());
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    unsent.erase(0, size_t(w));
  }
  wait_update(wait_id, master, short(POLLIN | (unsent.empty() ? 0 : POLLOUT)));
}

void FakeLine::close() {
  wait_remove(wait_id);
  wait_id = WaitId::NONE;
  if (master >= 0) ::close(master);
  master = -1;
  if (slave_fd >= 0) ::close(slave_fd);
  slave_fd = -1;
}
