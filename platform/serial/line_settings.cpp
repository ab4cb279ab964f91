// Line codes to termios and to character times.
#include "platform/serial/line_settings.h"

namespace {
// One table ties each baud code to its bit rate and its termios speed, and validation, character
// timing and the termios set-up all look codes up there, so they accept the same speeds.
struct BaudCode {
  int code;
  int bps;
  speed_t speed;
};
constexpr BaudCode BAUDS[] = {{2, 300, B300},    {4, 1200, B1200}, {5, 2400, B2400},
                              {6, 4800, B4800},  {7, 9600, B9600}, {8, 19200, B19200},
                              {9, 38400, B38400}};

const BaudCode* find_baud(int code) {
  for (const BaudCode& b : BAUDS)
    if (b.code == code) return &b;
  return nullptr;
}
}  // namespace

bool line_codes_valid(const LineCodes& c) {
  return find_baud(c.baud) && c.parity >= 0 && c.parity <= 2 && (c.data == 0 || c.data == 1) &&
         (c.stop == 0 || c.stop == 1);
}

int line_baud(int baud_code) {
  const BaudCode* b = find_baud(baud_code);
  return b ? b->bps : 0;
}

int line_bits_per_char(const LineCodes& c) {
  // 7 data bits, even parity and 2 stop bits give 1 + 7 + 1 + 2 = 11.
  return 1 + (c.data == 0 ? 7 : 8) + (c.parity != 0 ? 1 : 0) + (c.stop == 1 ? 2 : 1);
}

int64_t line_char_ns(const LineCodes& c) {
  int bps = line_baud(c.baud);
  // An unknown code is timed as 9600, which also avoids dividing by zero; a 10-bit character then
  // takes 1041666 ns.
  if (bps <= 0) bps = 9600;
  return int64_t(line_bits_per_char(c)) * 1000000000 / bps;
}

int line_termios(const termios& base, const LineCodes& c, termios* out) {
  if (!line_codes_valid(c)) return -1;
  termios t = base;
  cfmakeraw(&t);
  // cfmakeraw leaves IXOFF, IXANY, INPCK and IGNPAR as base had them.
  t.c_iflag &= tcflag_t(~(IXON | IXOFF | IXANY | INPCK | ISTRIP | PARMRK | IGNPAR));
  t.c_cflag &= tcflag_t(~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS));
  t.c_cflag |= CREAD | CLOCAL | (c.data == 0 ? CS7 : CS8);
  if (c.parity != 0) t.c_cflag |= PARENB | (c.parity == 1 ? PARODD : 0);
  if (c.stop == 1) t.c_cflag |= CSTOPB;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  // Not null here: the codes were checked on entry.
  speed_t speed = find_baud(c.baud)->speed;
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
  *out = t;
  return 0;
}
