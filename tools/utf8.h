// Strict UTF-8 decoding for the tools' text inputs.
#pragma once

#include <cstddef>
#include <cstdint>

// Decodes the sequence at text[pos] (pos < size). Returns its length and sets
// *cp, or returns 0 for a malformed sequence: a bad lead or continuation
// byte, a cut-off sequence, an overlong form, a surrogate or a value beyond
// U+10FFFF.
inline size_t utf8_decode(const uint8_t* text, size_t size, size_t pos, char32_t* cp) {
    uint8_t b = text[pos];
    if (b < 0x80) {
        *cp = b;
        return 1;
    }
    size_t len;
    char32_t c;
    char32_t min;
    if ((b & 0xE0) == 0xC0) {
        len = 2;
        c = b & 0x1F;
        min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3;
        c = b & 0x0F;
        min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4;
        c = b & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (size - pos < len) return 0;
    for (size_t k = 1; k < len; ++k) {
        uint8_t cont = text[pos + k];
        if ((cont & 0xC0) != 0x80) return 0;
        c = (c << 6) | (cont & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    *cp = c;
    return len;
}
