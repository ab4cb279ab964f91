// Loading MSG.DBF (a plain text file, despite its name) into message_lines.
#include "services/messages.h"

#include <cstdio>
#include <cstring>

char message_lines[MESSAGE_COUNT][MESSAGE_WIDTH + 1];

void load_message_lines(const char* path) {
  std::memset(message_lines, 0, sizeof message_lines);
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return;
  int entry = 0, length = 0;
  for (int c; (c = std::fgetc(f)) != EOF;) {
    if (c == '\n') {
      // A carriage return before the line feed belongs to the line end, as in text mode.
      if (entry < MESSAGE_COUNT && length > 0 && message_lines[entry][length - 1] == '\r')
        message_lines[entry][length - 1] = 0;
      entry++;
      length = 0;
      continue;
    }
    if (entry < MESSAGE_COUNT && length < MESSAGE_WIDTH) message_lines[entry][length++] = char(c);
  }
  if (entry < MESSAGE_COUNT && length > 0 && message_lines[entry][length - 1] == '\r')
    message_lines[entry][length - 1] = 0;
  std::fclose(f);
}
