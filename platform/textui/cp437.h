// Code page 437, the character set of the cell screen: every one of the 256 codes is a glyph
// (the control codes too: 0x14 is ¶, 0x1D is ↔, 0x7F is ⌂), shown through its Unicode
// character. The reverse map turns typed Unicode characters back into codes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

char32_t cp437_to_unicode(uint8_t code);  // 0x00 is a blank, 0xFF a no-break space

// The code whose glyph is `ch`, or -1 when CP437 has no such glyph. A space is 0x20, never 0x00.
int cp437_from_unicode(char32_t ch);

// The glyph of `code` as UTF-8 in out[0..3]; returns its length (1 to 3), and adds a NUL.
size_t cp437_to_utf8(uint8_t code, char out[4]);

// Code-page text (a program's name, a typed path) as UTF-8, glyph for glyph.
std::string cp437_text_to_utf8(const std::string& text);

// One UTF-8 character at p, of the n >= 1 bytes there.
enum class Utf8Status {
  ok,           // cp holds it; length bytes
  need_more,    // a good start, cut off at n (length 0)
  bad_lead,     // p[0] starts no character (length 1)
  broken,       // a byte that should continue it does not (length: the bytes before it)
  not_allowed,  // an overlong form, a surrogate or past U+10FFFF (length: the whole form)
};
struct Utf8Char {
  Utf8Status status;
  size_t length;
  char32_t cp;
};
Utf8Char utf8_char(const uint8_t* p, size_t n);
