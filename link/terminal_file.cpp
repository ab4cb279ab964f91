// The write-through files and their signal handler. What waits for a flush is plain data in a
// fixed slot, so that the handler can write it: the byte goes in before the count that makes
// it visible, and a flush keeps the signals out while it writes and empties the slot, so that
// nothing is written twice.
#include "link/terminal_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

constexpr size_t SLOT_BYTES = 16384;
constexpr int ENDING_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

struct Slot {
  volatile int fd = -1;
  volatile size_t length = 0;
  char bytes[SLOT_BYTES];
};

// Every open file's slot and the signals taken for them. The signal handler reads and
// empties it, so it is one object at file scope that the handler reaches without a call.
struct OpenFiles {
  Slot slots[TERMINAL_FILES];
  struct sigaction former[NSIG];
  bool taken[NSIG];  // the handler stands in for the former action of this signal
  int count = 0;
};
OpenFiles files;

// Writes the whole of n bytes; false when the system refused them.
bool write_all(int fd, const char* bytes, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, bytes, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    bytes += w;
    n -= size_t(w);
  }
  return true;
}

void on_ending_signal(int sig) {
  const int saved_errno = errno;
  for (Slot& s : files.slots) {
    const int fd = s.fd;
    if (fd < 0) continue;
    write_all(fd, s.bytes, s.length);
    s.length = 0;
    s.fd = -1;
    ::close(fd);
  }
  // The former action (the terminal's restore, or the default end) takes the signal next: it
  // is blocked until this handler returns.
  sigaction(sig, &files.former[sig], nullptr);
  files.taken[sig] = false;
  raise(sig);
  errno = saved_errno;
}

void take_signals() {
  for (int sig : ENDING_SIGNALS) {
    struct sigaction now {};
    sigaction(sig, nullptr, &now);
    if (now.sa_handler == SIG_IGN && !(now.sa_flags & SA_SIGINFO)) continue;
    struct sigaction sa {};
    sa.sa_handler = on_ending_signal;
    sigemptyset(&sa.sa_mask);
    for (int other : ENDING_SIGNALS) sigaddset(&sa.sa_mask, other);
    sigaction(sig, &sa, &files.former[sig]);
    files.taken[sig] = true;
  }
}

void give_signals_back() {
  for (int sig : ENDING_SIGNALS)
    if (files.taken[sig]) {
      sigaction(sig, &files.former[sig], nullptr);
      files.taken[sig] = false;
    }
}

// Keeps the ending signals out while the slots change under the program's own hand.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : ENDING_SIGNALS) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &before_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_;
};

}  // namespace

bool TerminalFile::open(const char* path, std::string* error) {
  close();
  int free_slot = -1;
  for (int i = 0; i < TERMINAL_FILES && free_slot < 0; i++)
    if (files.slots[i].fd < 0) free_slot = i;
  if (free_slot < 0) {
    if (error) *error = "Too many files open at once.";
    return false;
  }
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  SignalsHeld held;
  if (files.count++ == 0) take_signals();
  files.slots[free_slot].length = 0;
  files.slots[free_slot].fd = fd;
  slot_ = free_slot;
  error_.clear();
  written_ = 0;
  return true;
}

void TerminalFile::put(uint8_t b) {
  if (slot_ < 0) return;
  Slot& s = files.slots[slot_];
  if (s.length == SLOT_BYTES) flush();
  const size_t at = s.length;
  s.bytes[at] = char(b);
  std::atomic_signal_fence(std::memory_order_release);  // the byte before the count
  s.length = at + 1;
}

void TerminalFile::put(const char* text, size_t n) {
  for (size_t i = 0; i < n; i++) put(uint8_t(text[i]));
}

void TerminalFile::put(const char* text) { put(text, std::strlen(text)); }

bool TerminalFile::flush() {
  if (slot_ < 0) return false;
  Slot& s = files.slots[slot_];
  if (s.length == 0) return error_.empty();
  SignalsHeld held;
  const size_t n = s.length;
  const bool ok = write_all(s.fd, s.bytes, n);
  s.length = 0;
  if (ok) {
    written_ += double(n);
  } else if (error_.empty()) {
    error_ = std::strerror(errno);
  }
  return ok && error_.empty();
}

void TerminalFile::close() {
  if (slot_ < 0) return;
  flush();
  SignalsHeld held;
  Slot& s = files.slots[slot_];
  const int fd = s.fd;
  s.fd = -1;
  s.length = 0;
  if (fd >= 0) ::close(fd);
  slot_ = -1;
  if (--files.count == 0) give_signals_back();
}
