// Ring buffer of received bytes.
#include "platform/serial/rx_ring.h"

#include <cstring>

// Held bytes start at head and wrap past the end of the vector, so the write position is derived
// from head and count, and filling takes two steps: get a free run, then commit no more than its
// length.
void rx_ring_init(RxRing& r, size_t capacity) {
  r.bytes.assign(capacity, 0);
  r.head = 0;
  r.count = 0;
}

size_t rx_ring_space(const RxRing& r) { return r.bytes.size() - r.count; }

uint8_t* rx_ring_free_run(RxRing& r, size_t* length) {
  size_t cap = r.bytes.size();
  if (cap == 0 || r.count == cap) {
    *length = 0;
    return nullptr;
  }
  // Capacity 8, head 6, count 4: tail is 2 and the run is the 4 bytes up to head.
  size_t tail = (r.head + r.count) % cap;
  *length = tail >= r.head ? cap - tail : r.head - tail;
  return r.bytes.data() + tail;
}

void rx_ring_commit(RxRing& r, size_t n) { r.count += n; }

int rx_ring_pop(RxRing& r) {
  if (r.count == 0) return -1;
  int b = r.bytes[r.head];
  r.head = (r.head + 1) % r.bytes.size();
  r.count--;
  return b;
}

size_t rx_ring_take(RxRing& r, uint8_t* out, size_t n) {
  size_t done = 0;
  // Bytes that wrap take two passes, one on each side of the end.
  while (done < n && r.count > 0) {
    size_t run = r.bytes.size() - r.head;
    if (run > r.count) run = r.count;
    if (run > n - done) run = n - done;
    std::memcpy(out + done, r.bytes.data() + r.head, run);
    r.head = (r.head + run) % r.bytes.size();
    r.count -= run;
    done += run;
  }
  return done;
}

void rx_ring_clear(RxRing& r) {
  r.head = 0;
  r.count = 0;
}
