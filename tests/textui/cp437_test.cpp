// CP437: the glyphs the screen shows, the reverse map for typed text, and that every glyph is
// one valid, one-column-wide character (ncursesw drops or misplaces anything else).
#include "platform/textui/cp437.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

TEST(Cp437, KnownGlyphs) {
  struct Glyph {
    uint8_t code;
    char32_t ch;
  };
  const Glyph glyphs[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x14, U'\u00B6'}, {0x1D, U'\u2194'}, {0x1A, U'\u2192'},
      {0x41, U'A'},      {0x7F, U'\u2302'}, {0x82, U'\u00E9'}, {0x9E, U'\u20A7'}, {0xB0, U'\u2591'},
      {0xB2, U'\u2593'}, {0xB3, U'\u2502'}, {0xBA, U'\u2551'}, {0xBF, U'\u2510'}, {0xC4, U'\u2500'},
      {0xC9, U'\u2554'}, {0xCD, U'\u2550'}, {0xD9, U'\u2518'}, {0xDA, U'\u250C'}, {0xDB, U'\u2588'},
      {0xDC, U'\u2584'}, {0xDF, U'\u2580'}, {0xE1, U'\u00DF'}, {0xE6, U'\u00B5'}, {0xFE, U'\u25A0'},
      {0xFF, U'\u00A0'},
  };
  for (const Glyph& g : glyphs)
    EXPECT_EQ(uint32_t(cp437_to_unicode(g.code)), uint32_t(g.ch)) << "code " << int(g.code);
}

TEST(Cp437, ReverseMapIsTheInverse) {
  // Code 0 is left out because it shows as a space, as 0x20 does, and the reverse map can give
  // back only one of them: 0x20.
  for (int c = 1; c < 256; c++)
    EXPECT_EQ(cp437_from_unicode(cp437_to_unicode(uint8_t(c))), c) << "code " << c;
  EXPECT_EQ(cp437_from_unicode(U' '), 0x20);
  EXPECT_EQ(cp437_from_unicode(U'\u20AC'), -1);  // the euro sign is not in CP437
  EXPECT_EQ(cp437_from_unicode(U'\U0001F600'), -1);
  // Code 0 has no character of its own, so U+0000 counts as unmapped.
  EXPECT_EQ(cp437_from_unicode(0), -1);
}

TEST(Cp437, EveryGlyphIsOneColumnOfValidUtf8) {
  // mbrtowc and wcwidth follow LC_CTYPE, and systems spell this locale's name in either way.
  if (!std::setlocale(LC_CTYPE, "C.UTF-8") && !std::setlocale(LC_CTYPE, "C.utf8"))
    GTEST_SKIP() << "no C.UTF-8 locale";
  for (int c = 0; c < 256; c++) {
    // A CP437 glyph needs at most three bytes in UTF-8, which leaves one for the zero that strlen
    // looks for.
    char utf8[4];
    size_t n = cp437_to_utf8(uint8_t(c), utf8);
    ASSERT_EQ(std::strlen(utf8), n);
    std::mbstate_t st{};
    wchar_t wc = 0;
    // The result equals n only when one valid character uses up all the bytes: 0x82 (U+00E9) must
    // give 2, while a broken or incomplete sequence gives a huge error value.
    ASSERT_EQ(std::mbrtowc(&wc, utf8, n, &st), n) << "code " << c;
    EXPECT_EQ(uint32_t(wc), uint32_t(cp437_to_unicode(uint8_t(c)))) << "code " << c;
    EXPECT_EQ(wcwidth(wc), 1) << "code " << c;
  }
  // The locale is shared by the whole process, so later tests get the plain one back.
  std::setlocale(LC_CTYPE, "C");
}

}  // namespace
