// Loading MSG.DBF (a plain text file, despite its name) into message_lines.
#include "services/messages.h"

#include <cstring>
#include <string>

#include "platform/host/regular_file.h"

char message_lines[MESSAGE_COUNT][MESSAGE_WIDTH + 1];

void parse_message_lines(const char* text, size_t size) {
  std::memset(message_lines, 0, sizeof message_lines);
  int entry = 0, length = 0;
  for (size_t i = 0; i < size && entry < MESSAGE_COUNT; i++) {
    const char c = text[i];
    if (c == '\n') {
      // A carriage return before the line feed belongs to the line end, as in text mode.
      if (length > 0 && message_lines[entry][length - 1] == '\r')
        message_lines[entry][length - 1] = 0;
      entry++;
      length = 0;
      continue;
    }
    if (length < MESSAGE_WIDTH) message_lines[entry][length++] = c;
  }
  if (entry < MESSAGE_COUNT && length > 0 && message_lines[entry][length - 1] == '\r')
    message_lines[entry][length - 1] = 0;
}

void load_message_lines(const char* path) {
  std::string text;
  // A FIFO, a device or a folder of that name is no message file: every entry stays empty.
  if (read_regular_file(path, &text, size_t(1) << 20) != 0) text.clear();
  parse_message_lines(text.data(), text.size());
}
