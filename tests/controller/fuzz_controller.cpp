// Fuzz target: any bytes received by the virtual controller, at any times. It must never
// crash, keep its memory within its limits, and echo every byte in order.
#include <cstddef>
#include <cstdint>
#include <string>

#include "controller/controller.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Controller c;
  ControllerOptions o;
  o.address = size > 0 ? 1 + data[0] % 16 : 1;
  controller_init(c, o);
  int64_t now = 0;
  std::string echoed, sent;
  for (size_t i = 1; i < size; i++) {
    uint8_t b = data[i];
    now += (b & 0x0F) * 50000;  // time moves on, so the demonstration's steps run too
    controller_receive(c, b, now);
    sent.push_back(char(b));
    controller_tick(c, now);
    // Take what the line would carry meanwhile, but not an endless DUMP.
    for (int n = 0; n < 4096 && !c.out.empty(); n++) {
      if (c.out.front().kind == OutKind::echo) echoed.push_back(char(c.out.front().byte));
      uint8_t out;
      controller_take(c, &out);
    }
  }
  while (!c.out.empty()) {
    if (c.out.front().kind == OutKind::echo) echoed.push_back(char(c.out.front().byte));
    c.out.pop_front();
  }
  if (echoed != sent) __builtin_trap();
  if (int(c.memory.sequences.size()) > MAX_SEQUENCES) __builtin_trap();
  for (const auto& [n, commands] : c.memory.sequences)
    if (n < 1 || n > MAX_SEQUENCE_NUMBER || memory_sequence_size(commands) > MAX_SEQUENCE_SIZE)
      __builtin_trap();
  return 0;
}
