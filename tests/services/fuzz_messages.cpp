// libFuzzer target: arbitrary bytes as MSG.DBF. Every entry stays a terminated text of at most
// 80 characters, whatever the line lengths, line ends and NUL bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "services/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::memset(message_lines, 'x', sizeof message_lines);
  parse_message_lines(reinterpret_cast<const char*>(data), size);
  for (const auto& line : message_lines) {
    if (line[MESSAGE_WIDTH] != 0) std::abort();
    if (std::strchr(line, '\n')) std::abort();
  }
  return 0;
}
