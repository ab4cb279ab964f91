// The panel's reading of '*' commands.
#include "tests/controller/panel_model.h"

// Replays a byte string into a PanelModel. Bytes outside a command are passed over, and the letter
// after a '*' picks what changes. The cursor that P sets is where V writes, and it stays in the
// model between calls. A command cut off by the end of the string is counted and dropped, not
// resumed by the next call.
void panel_feed(PanelModel& p, const std::string& b) {
  size_t i = 0;
  auto next = [&](char* out) {
    if (i >= b.size()) return false;
    *out = b[i++];
    return true;
  };
  char ch;
  while (next(&ch)) {
    if (ch != '*') continue;
    char letter;
    if (!next(&letter)) {
      p.bad_commands++;
      return;
    }
    // A run of stars counts as one, so "**D" reads as the command D.
    while (letter == '*')
      if (!next(&letter)) {
        p.bad_commands++;
        return;
      }
    switch (letter) {
      case 'A': {
        char m;
        if (!next(&m)) {
          p.bad_commands++;
          return;
        }
        p.lights = uint8_t(m);
        break;
      }
      case 'D':
        p.stop_enabled = true;
        break;
      case 'E':
        p.stop_enabled = false;
        break;
      case 'F':
        p.pause_enabled = true;
        break;
      case 'G':
        p.pause_enabled = false;
        break;
      case 'M':
        p.line[0] = p.line[1] = std::string(41, ' ');
        break;
      case 'R':
        p.line[0] = std::string(41, ' ');
        break;
      case 'S':
        p.line[1] = std::string(41, ' ');
        break;
      case 'P': {
        char l, d1, d2;
        if (!next(&l) || !next(&d1) || !next(&d2)) {
          p.bad_commands++;
          return;
        }
        if (l == '1') p.row = 0;
        if (l == '2') p.row = 1;
        // Two digits, so '0' and '7' give 7. The value is stored as it comes; V drops characters
        // while it lies outside 0 to 40.
        p.pos = (d1 - '0') * 10 + (d2 - '0');
        break;
      }
      case 'V': {
        char t;
        for (;;) {
          if (!next(&t)) {
            p.bad_commands++;
            return;
          }
          if (t == '\r') break;
          if (t == '_') t = ' ';
          if (p.pos >= 0 && p.pos <= 40) p.line[p.row][size_t(p.pos)] = t;
          // Text running past position 40 goes on at position 0 of the other row, from either row.
          if (++p.pos > 40) {
            p.pos = 0;
            p.row = 1 - p.row;
          }
        }
        break;
      }
      case 'X':
        p.number_requests++;
        break;
      case 'Y':
        p.key_requests++;
        break;
      default:
        break;
    }
  }
}

std::string panel_line(const PanelModel& p, int row) {
  std::string s = p.line[row];
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}
