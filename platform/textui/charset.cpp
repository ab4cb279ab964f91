// The locale's character set and the glyph table for it.
#include "platform/textui/charset.h"

#include <langinfo.h>
#include <strings.h>

#include <cstdlib>
#include <cwchar>

#include "platform/textui/cp437.h"

namespace {

// The arms of CP437's frame glyphs 0xB3-0xDA, single and double alike: the line-drawing set
// has single lines only, and ASCII has + - |.
constexpr uint8_t UP = 1, DOWN = 2, LEFT = 4, RIGHT = 8;
constexpr uint8_t UD = UP | DOWN, LR = LEFT | RIGHT;
constexpr uint8_t FRAME_ARMS[0xDA - 0xB3 + 1] = {
    UD,           UD | LEFT,    UD | LEFT,   UD | LEFT,
    DOWN | LEFT,  DOWN | LEFT,  // B3 │ ┤ ╡ ╢ ╖ ╕
    UD | LEFT,    UD,           DOWN | LEFT, UP | LEFT,
    UP | LEFT,    UP | LEFT,  // B9 ╣ ║ ╗ ╝ ╜ ╛
    DOWN | LEFT,  UP | RIGHT,   UP | LR,     DOWN | LR,
    UD | RIGHT,   LR,  // BF ┐ └ ┴ ┬ ├ ─
    UD | LR,      UD | RIGHT,   UD | RIGHT,  UP | RIGHT,
    DOWN | RIGHT, UP | LR,  // C5 ┼ ╞ ╟ ╚ ╔ ╩
    DOWN | LR,    UD | RIGHT,   LR,          UD | LR,
    UP | LR,      UP | LR,  // CB ╦ ╠ ═ ╬ ╧ ╨
    DOWN | LR,    DOWN | LR,    UP | RIGHT,  UP | RIGHT,
    DOWN | RIGHT, DOWN | RIGHT,                             // D1 ╤ ╥ ╙ ╘ ╒ ╓
    UD | LR,      UD | LR,      UP | LEFT,   DOWN | RIGHT,  // D7 ╫ ╪ ┘ ┌
};

// The VT100 line-drawing name of a frame glyph with these arms.
char frame_acs(uint8_t arms) {
  switch (arms) {
    case LR:
      return 'q';
    case UD:
      return 'x';
    case DOWN | RIGHT:
      return 'l';
    case DOWN | LEFT:
      return 'k';
    case UP | RIGHT:
      return 'm';
    case UP | LEFT:
      return 'j';
    case UD | RIGHT:
      return 't';
    case UD | LEFT:
      return 'u';
    case DOWN | LR:
      return 'w';
    case UP | LR:
      return 'v';
    default:
      return 'n';
  }
}

// The other glyphs the line-drawing set has, by VT100 name, best first.
struct AcsGlyph {
  uint8_t code;
  const char* names;
};
constexpr AcsGlyph ACS_GLYPHS[] = {
    {0xB0, "ha"},  // ░ board of squares, else the checker board
    {0xB1, "a"},   // ▒
    {0xB2, "a"},   // ▓
    {0xDB, "0"},   // █ solid block
    {0x04, "`"},   // ♦
    {0xF8, "f"},   // °
    {0xF1, "g"},   // ±
    {0xF9, "~"},   // ∙
    {0xFA, "~"},   // ·
    {0xF3, "y"},   // ≤
    {0xF2, "z"},   // ≥
    {0xE3, "{"},   // π
    {0x9C, "}"},   // £
    {0x18, "-"},   // ↑
    {0x1E, "-"},   // ▲
    {0x19, "."},   // ↓
    {0x1F, "."},   // ▼
    {0x1A, "+"},   // →
    {0x10, "+"},   // ►
    {0x1B, ","},   // ←
    {0x11, ","},   // ◄
};

bool is_frame(uint8_t code) { return code >= 0xB3 && code <= 0xDA; }
// The shades and blocks: 0xB0-0xB2 and 0xDB-0xDF.
bool is_shade(uint8_t code) {
  return (code >= 0xB0 && code <= 0xB2) || (code >= 0xDB && code <= 0xDF);
}

// What the terminal shows for VT100 name `name` while smacs is in force, or 0 when it has none.
char acs_char(const LineDrawing& acs, char name) {
  if (acs.smacs.empty()) return 0;
  for (size_t i = 0; i + 1 < acs.acsc.size(); i += 2)
    if (acs.acsc[i] == name) return acs.acsc[i + 1];
  return 0;
}

std::string in_acs(const LineDrawing& acs, char shown) { return acs.smacs + shown + acs.rmacs; }

// The byte of the set for `ch`, or -1.
int byte_for(const TerminalCharset& charset, char32_t ch) {
  if (ch < 0x80) return int(ch);
  for (size_t i = 0; i < charset.high.size(); i++)
    if (charset.high[i] == ch) return int(0x80 + i);
  return -1;
}

std::string glyph_for(uint8_t code, const TerminalCharset& charset, const LineDrawing& acs) {
  const char32_t ch = cp437_to_unicode(code);
  // The glyphs of the control codes (0x01-0x1F, 0x7F) are no ASCII, whatever their code.
  const bool ascii_glyph = code >= 0x20 && code < 0x7F;
  if (ascii_glyph || ch == ' ') return std::string(1, char(ch));
  if (ch >= 0x80) {
    const int b = byte_for(charset, ch);
    if (b >= 0) return std::string(1, char(b));
  }
  if (is_frame(code)) {
    const uint8_t arms = FRAME_ARMS[code - 0xB3];
    if (char shown = acs_char(acs, frame_acs(arms))) return in_acs(acs, shown);
    return arms == LR ? "-" : arms == UD ? "|" : "+";
  }
  for (const AcsGlyph& g : ACS_GLYPHS) {
    if (g.code != code) continue;
    for (const char* n = g.names; *n; n++)
      if (char shown = acs_char(acs, *n)) return in_acs(acs, shown);
  }
  if (is_shade(code)) return "#";
  if (ch == 0xA0) return " ";  // the no-break space
  return "?";
}

}  // namespace

TerminalCharset charset_of_locale() {
  TerminalCharset cs;
  const char* name = nl_langinfo(CODESET);
  cs.name = name && *name ? name : "ANSI_X3.4-1968";
  if (strcasecmp(cs.name.c_str(), "UTF-8") == 0 || strcasecmp(cs.name.c_str(), "utf8") == 0)
    return cs;
  cs.utf8 = false;
  if (MB_CUR_MAX != 1) return cs;  // ASCII alone
  for (size_t i = 0; i < cs.high.size(); i++) {
    const char byte = char(0x80 + i);
    wchar_t wc = 0;
    std::mbstate_t state{};
    // The C library's wide characters are Unicode (__STDC_ISO_10646__).
    if (std::mbrtowc(&wc, &byte, 1, &state) == 1 && wc != 0) cs.high[i] = char32_t(wc);
  }
  return cs;
}

TerminalCharset latin1_charset() {
  TerminalCharset cs;
  cs.utf8 = false;
  cs.name = "ISO-8859-1";
  for (size_t i = 0; i < cs.high.size(); i++) cs.high[i] = char32_t(0x80 + i);
  return cs;
}

TerminalCharset ascii_charset() {
  TerminalCharset cs;
  cs.utf8 = false;
  cs.name = "ANSI_X3.4-1968";
  return cs;
}

std::array<std::string, 256> glyph_bytes(const TerminalCharset& charset, const LineDrawing& acs) {
  std::array<std::string, 256> out;
  for (int c = 0; c < 256; c++) {
    if (charset.utf8) {
      char utf8[4];
      out[size_t(c)].assign(utf8, cp437_to_utf8(uint8_t(c), utf8));
    } else {
      out[size_t(c)] = glyph_for(uint8_t(c), charset, acs);
    }
  }
  return out;
}
