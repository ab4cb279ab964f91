// Fuzz target: arbitrary bytes from a Telnet server, in arbitrary pieces, into a session that
// has sent its opening. Whatever the pieces, the same data and the same answers come out; the
// data is never more than what came; every answer is a whole command (IAC and a verb with its
// option, or a whole sub-negotiation); no option is both on and still asked for; and data
// escaped for sending comes back unchanged through a session in the same state.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/serial/telnet.h"

namespace {

void check_answers(const std::string& r) {
  size_t i = 0;
  while (i < r.size()) {
    if (uint8_t(r[i]) != TN_IAC || i + 1 >= r.size()) std::abort();
    const uint8_t verb = uint8_t(r[i + 1]);
    if (verb >= TN_WILL) {
      if (i + 2 >= r.size()) std::abort();
      i += 3;
    } else if (verb == TN_SB) {
      size_t j = i + 2;
      while (j + 1 < r.size() && !(uint8_t(r[j]) == TN_IAC && uint8_t(r[j + 1]) == TN_SE)) {
        j += uint8_t(r[j]) == TN_IAC ? 2 : 1;  // a doubled IAC inside
      }
      if (j + 1 >= r.size()) std::abort();
      i = j + 2;
    } else {
      std::abort();
    }
  }
}

void check_options(const Telnet& t) {
  for (int o = 0; o < 256; o++)
    if ((t.ours[o].on && t.ours[o].asked) || (t.theirs[o].on && t.theirs[o].asked)) std::abort();
}

std::string receive(Telnet& t, const uint8_t* in, size_t n, std::string* answers) {
  std::vector<uint8_t> out(n + 1);
  const size_t got = telnet_receive(t, in, n, out.data(), answers);
  if (got > n) std::abort();
  return std::string(reinterpret_cast<const char*>(out.data()), got);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte sets the pieces' length; the rest is what the server sends.
  const size_t piece = (data[0] & 0x1F) + 1;
  data++;
  size--;
  std::string opening;
  Telnet whole, pieces;
  telnet_start(whole, &opening);
  telnet_start(pieces, &opening);
  std::string whole_answers, piece_answers;
  const std::string whole_data = receive(whole, data, size, &whole_answers);
  std::string piece_data;
  for (size_t i = 0; i < size; i += piece) {
    const size_t n = size - i < piece ? size - i : piece;
    piece_data += receive(pieces, data + i, n, &piece_answers);
    check_options(pieces);
  }
  if (whole_data != piece_data || whole_answers != piece_answers) std::abort();
  check_answers(whole_answers);
  check_options(whole);

  // The data as this side would send it, read by a session that sees the options from the
  // other end (what this side does is what its peer does): it must come back as it was.
  std::string wire;
  telnet_escape(whole, reinterpret_cast<const uint8_t*>(whole_data.data()), whole_data.size(),
                &wire);
  Telnet reader;
  for (int o = 0; o < 256; o++) {
    reader.theirs[o] = whole.ours[o];
    reader.ours[o] = whole.theirs[o];
  }
  std::string none;
  if (receive(reader, reinterpret_cast<const uint8_t*>(wire.data()), wire.size(), &none) !=
          whole_data ||
      !none.empty())
    std::abort();
  return 0;
}
