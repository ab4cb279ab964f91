// The terminal's character set, as the locale (LC_CTYPE) names it, and how the cell screen's
// glyphs cross it. On UTF-8 every glyph is its Unicode character. On any other set a glyph is
// the set's own character where it has one, else a character of the terminal's line-drawing
// set (terminfo acsc: frames, shades, arrows and a few signs), else plain ASCII (+ - | for
// frames, # for shades), else "?", so that a Latin-1 or ASCII terminal shows clean frames and
// no stray bytes. Typed bytes are decoded by the same set (key_decoder.h).
#pragma once
#include <array>
#include <cstdint>
#include <string>

struct TerminalCharset {
  bool utf8 = true;
  std::string name = "UTF-8";  // the locale's name for it: "ISO-8859-1", "ANSI_X3.4-1968"
  // Without UTF-8: the character of byte 0x80 + i, 0 where the set has none. Bytes below 0x80
  // are ASCII, as in every set a terminal uses.
  std::array<char32_t, 128> high{};
};

// The set of the current LC_CTYPE. A set of several bytes a character that is not UTF-8
// (EUC-JP, GB18030) is taken as ASCII alone: its frames would be two columns wide.
TerminalCharset charset_of_locale();
// ISO-8859-1 and plain ASCII, for the tests and as examples of what the locale can give.
TerminalCharset latin1_charset();
TerminalCharset ascii_charset();

// The terminal's line-drawing set: acsc's pairs (the VT100 name of a glyph, then the
// character that shows it while smacs is in force), smacs, rmacs. Empty: the terminal has none.
struct LineDrawing {
  std::string acsc, smacs, rmacs;
};

// The bytes that show each of the 256 glyphs of the cell screen on such a terminal. Each one
// stands alone (a line-drawing glyph carries its own smacs and rmacs), so that any run of cells
// can be written or written again in any order.
std::array<std::string, 256> glyph_bytes(const TerminalCharset& charset, const LineDrawing& acs);
