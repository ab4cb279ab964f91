// Fuzz target: arbitrary terminal bytes, arriving in arbitrary pieces at arbitrary times,
// from a UTF-8 terminal or (inputs of odd length) a Latin-1 one, must decode into key codes of
// the program's range (or the paste marks, or a byte said undecodable) and never more keys than
// bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/textui/key_decoder.h"
#include "platform/textui/keys.h"

namespace {

bool valid(int code) {
  return (code > 0 && code <= 511) || code == KEY_PASTE_BEGIN || code == KEY_PASTE_END ||
         is_undecodable_key(code);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KeyDecoder d;
  if (size % 2) d.charset = latin1_charset();
  int64_t now = 0;
  size_t keys = 0, i = 0;
  while (i < size) {
    // The first byte of each piece says how long it is and how long the pause before it was.
    uint8_t control = data[i++];
    size_t piece = (control & 0x0F) + 1;
    now += int64_t(control >> 4) * 5000;
    if (piece > size - i) piece = size - i;
    key_decoder_feed(d, data + i, piece, now);
    i += piece;
    int code;
    while (key_decoder_next(d, now, &code)) {
      if (!valid(code)) std::abort();
      keys++;
    }
  }
  now += 1000000;
  int code;
  while (key_decoder_next(d, now, &code)) {
    if (!valid(code)) std::abort();
    keys++;
  }
  if (keys > size) std::abort();
  return 0;
}
