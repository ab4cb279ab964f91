// A single poll() over every registered source, with the nearest deadline as its time-out.
#include "platform/host/wait.h"

#include <poll.h>

#include <cerrno>
#include <climits>

#include "platform/host/clock.h"

namespace {
// A WaitId is an index into these arrays, and wait_add reuses the lowest free slot, so a caller
// should forget an id once it is removed.
constexpr int MAX_SOURCES = 16;
WaitSource sources[MAX_SOURCES];
bool used[MAX_SOURCES];
WaitService before_block = nullptr;
void* before_block_ctx = nullptr;

void service_all() {
  for (int i = 0; i < MAX_SOURCES; i++)
    if (used[i] && sources[i].service) sources[i].service(sources[i].ctx);
}

bool any_pending() {
  for (int i = 0; i < MAX_SOURCES; i++)
    if (used[i] && sources[i].pending && sources[i].pending(sources[i].ctx)) return true;
  return false;
}
}  // namespace

WaitId wait_add(const WaitSource& source) {
  for (int i = 0; i < MAX_SOURCES; i++) {
    if (!used[i]) {
      used[i] = true;
      sources[i] = source;
      return WaitId(i);
    }
  }
  return WaitId::NONE;
}

void wait_update(WaitId id, int fd, short events) {
  const int i = int(id);
  if (i < 0 || i >= MAX_SOURCES || !used[i]) return;
  sources[i].fd = fd;
  sources[i].events = events;
}

void wait_remove(WaitId id) {
  const int i = int(id);
  if (i < 0 || i >= MAX_SOURCES) return;
  used[i] = false;
  sources[i] = WaitSource{};
}

void wait_set_before_block(WaitService fn, void* ctx) {
  before_block = fn;
  before_block_ctx = ctx;
}

bool wait_serve(int64_t deadline_us) {
  service_all();
  int64_t nearest = deadline_us;
  pollfd fds[MAX_SOURCES];
  int owner[MAX_SOURCES];
  int n = 0;
  for (int i = 0; i < MAX_SOURCES; i++) {
    if (!used[i]) continue;
    if (sources[i].deadline) {
      int64_t d = sources[i].deadline(sources[i].ctx);
      // A negative value means no deadline on either side, so it must not win the comparison as
      // the smallest number.
      if (d >= 0 && (nearest < 0 || d < nearest)) nearest = d;
    }
    if (sources[i].fd >= 0 && sources[i].events) {
      fds[n] = {sources[i].fd, sources[i].events, 0};
      owner[n] = i;
      n++;
    }
  }
  bool pending = any_pending();
  if (n == 0 && nearest < 0 && !pending) return false;

  int64_t now = clock_now_us();
  int timeout_ms = -1;
  if (pending) {
    timeout_ms = 0;
  } else if (nearest >= 0) {
    int64_t left = nearest - now;
    // Rounded up to whole milliseconds: 1500 µs left waits 2 ms. Rounding down would turn the last
    // 999 µs into a zero time-out and make callers spin until the deadline.
    timeout_ms = left <= 0 ? 0 : int((left + 999) / 1000);
  }
  // This comes before the fake clock zeroes the time-out, so the hook runs under that clock too.
  if (timeout_ms != 0 && before_block) before_block(before_block_ctx);
  if (clock_is_fake()) timeout_ms = 0;

  int r = poll(fds, nfds_t(n), timeout_ms);
  if (r < 0 && errno != EINTR) r = 0;
  bool any = false;
  if (r > 0) {
    for (int k = 0; k < n; k++) {
      if (fds[k].revents == 0) continue;
      int i = owner[k];
      // An earlier callback in this loop may have removed this source, so its slot is tested
      // again.
      if (used[i] && sources[i].ready) sources[i].ready(sources[i].ctx, fds[k].revents);
      any = true;
    }
  } else if (clock_is_fake() && !pending && nearest > now) {
    // With now at 5000 and the nearest deadline at 105000, the clock moves on by 100000, so a wait
    // loop ends without real time passing.
    clock_advance_us(nearest - now);
  }
  // The second pass lets services act on what the callbacks took in or on a deadline just reached,
  // before the caller looks.
  service_all();
  return any || pending;
}
