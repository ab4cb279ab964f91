// The receive buffer of one port: a ring of the size xc_entr asks for. The driver reads from
// the device straight into its free space, so a byte is copied once on the way in.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct RxRing {
  std::vector<uint8_t> bytes;
  size_t head = 0;   // next byte to hand out
  size_t count = 0;  // bytes held
};

void rx_ring_init(RxRing& r, size_t capacity);
size_t rx_ring_space(const RxRing& r);
// The contiguous free run after the last byte held (to read into), and its commit.
uint8_t* rx_ring_free_run(RxRing& r, size_t* length);
void rx_ring_commit(RxRing& r, size_t n);
int rx_ring_pop(RxRing& r);  // next byte, or -1 when empty
// Moves up to n bytes out; returns how many.
size_t rx_ring_take(RxRing& r, uint8_t* out, size_t n);
void rx_ring_clear(RxRing& r);
