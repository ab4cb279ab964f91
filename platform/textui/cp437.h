// Code page 437, the character set of the cell screen: every one of the 256 codes is a glyph
// (the control codes too: 0x14 is ¶, 0x1D is ↔, 0x7F is ⌂), shown through its Unicode
// character. The reverse map turns typed Unicode characters back into codes.
#pragma once
#include <cstddef>
#include <cstdint>

char32_t cp437_to_unicode(uint8_t code);  // 0x00 is a blank, 0xFF a no-break space

// The code whose glyph is `ch`, or -1 when CP437 has no such glyph. A space is 0x20, never 0x00.
int cp437_from_unicode(char32_t ch);

// The glyph of `code` as UTF-8 in out[0..3]; returns its length (1 to 3), and adds a NUL.
size_t cp437_to_utf8(uint8_t code, char out[4]);
