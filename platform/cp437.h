// Code page 437: the PC's character set, with the glyphs that the PC's text
// screen shows for the control bytes.
#pragma once

#include <cstdint>

// The Unicode character shown for each byte (0 shows as a blank).
extern const char32_t cp437_unicode[256];
// The byte whose glyph is c, or -1 when code page 437 has no such glyph.
// Control characters below 32 (other than their glyphs) give -1.
int cp437_from_unicode(char32_t c);
// Appends the UTF-8 form of byte b to out (at most 3 bytes); returns the count.
int cp437_to_utf8(uint8_t b, char* out);

// The scan code that a US PC keyboard gives with an ordinary key's character
// (Ctrl+letter codes 1-26 included), 0 when no key gives that character.
uint8_t us_scan_code(uint8_t ch);
