// The glyph table for terminals that are not UTF-8, over all 256 glyphs: on ASCII nothing but
// ASCII goes out; on Latin-1 each glyph the set has is its one byte; every frame glyph is one
// of the line-drawing set's characters between smacs and rmacs, or + - | without one; UTF-8
// is the code page as it is.
#include "platform/textui/charset.h"

#include <gtest/gtest.h>

#include "platform/textui/cp437.h"

namespace {

const LineDrawing XTERM = {"``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~", "\x1b(0",
                           "\x1b(B"};
const LineDrawing NONE = {};

bool is_frame(int c) { return c >= 0xB3 && c <= 0xDA; }

TEST(GlyphBytes, AsciiTerminalsGetAsciiOnly) {
  for (const LineDrawing* acs : {&XTERM, &NONE}) {
    const auto table = glyph_bytes(ascii_charset(), *acs);
    for (int c = 0; c < 256; c++) {
      const std::string& b = table[size_t(c)];
      ASSERT_FALSE(b.empty()) << c;
      for (char ch : b) EXPECT_LT(uint8_t(ch), 0x80) << "glyph " << c;
      if (c >= 0x20 && c < 0x7F) {
        EXPECT_EQ(b, std::string(1, char(c)));
      }
      if (acs == &NONE && is_frame(c)) {
        EXPECT_NE(std::string("+-|").find(b), std::string::npos) << c;
      }
    }
    // The control codes' glyphs are shown, never sent as control bytes.
    for (int c = 1; c < 0x20; c++) EXPECT_GE(uint8_t(table[size_t(c)].back()), 0x20) << c;
  }
}

TEST(GlyphBytes, Latin1GlyphsAreTheirOwnByte) {
  const auto table = glyph_bytes(latin1_charset(), NONE);
  int own = 0;
  for (int c = 0x80; c < 256; c++) {
    const char32_t u = cp437_to_unicode(uint8_t(c));
    if (u >= 0xA0 && u <= 0xFF) {
      EXPECT_EQ(table[size_t(c)], std::string(1, char(u))) << "glyph " << c;
      own++;
    }
  }
  EXPECT_GT(own, 50);  // é, Ç, ü, ß, ½, ° ... all of CP437's Latin-1 letters and signs
  EXPECT_EQ(table[0x82], "\xe9");
  EXPECT_EQ(table[0xFB], "?");  // √ is no Latin-1
}

TEST(GlyphBytes, FramesAndShadesTakeTheLineDrawingSetOrAscii) {
  const auto acs = glyph_bytes(ascii_charset(), XTERM), plain = glyph_bytes(ascii_charset(), NONE);
  for (int c = 0xB3; c <= 0xDA; c++) {
    const std::string& b = acs[size_t(c)];
    ASSERT_EQ(b.size(), 7u) << c;
    EXPECT_EQ(b.substr(0, 3), "\x1b(0");
    EXPECT_NE(std::string("qxlkmjtuwvn").find(b[3]), std::string::npos) << c;
    EXPECT_EQ(b.substr(4), "\x1b(B");
  }
  struct Case {
    uint8_t code;
    const char *with_acs, *without;
  } cases[] = {
      {0xC9, "l", "+"},     {0xBB, "k", "+"}, {0xC8, "m", "+"}, {0xBC, "j", "+"},
      {0xCD, "q", "-"},     {0xBA, "x", "|"}, {0xCC, "t", "+"}, {0xB9, "u", "+"},
      {0xCB, "w", "+"},     {0xCA, "v", "+"}, {0xCE, "n", "+"}, {0xC7, "t", "+"},
      {0xD1, "w", "+"},     {0xB1, "a", "#"}, {0xB0, "a", "#"}, {0xDB, nullptr, "#"},
      {0xFB, nullptr, "?"},
  };
  for (const Case& c : cases) {
    if (c.with_acs) {
      EXPECT_EQ(acs[c.code], std::string("\x1b(0") + c.with_acs + "\x1b(B") << int(c.code);
    } else {
      EXPECT_EQ(acs[c.code], c.without) << int(c.code);  // xterm has no solid block
    }
    EXPECT_EQ(plain[c.code], c.without) << int(c.code);
  }
}

TEST(GlyphBytes, Utf8IsTheCodePageAsItIs) {
  const auto table = glyph_bytes(TerminalCharset{}, XTERM);
  for (int c = 0; c < 256; c++) {
    char utf8[4];
    EXPECT_EQ(table[size_t(c)], std::string(utf8, cp437_to_utf8(uint8_t(c), utf8))) << c;
  }
}

}  // namespace
