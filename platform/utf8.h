// UTF-8, the one decoder and encoder of the tree: strict on what comes in
// (documents, screen sources, terminal input, what an emulator shows), exact
// on what goes out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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

// The length of the sequence that a lead byte starts (1-4), taken from the
// lead alone; 0 for a byte that cannot start one (a continuation byte, 0xF8
// and above). For input that arrives in pieces: how many bytes to wait for.
inline size_t utf8_length(uint8_t lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

// Writes the UTF-8 form of c (at most U+10FFFF) to out (room for 4 bytes);
// returns the number of bytes.
inline int utf8_encode(char32_t c, char* out) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

inline void utf8_append(std::string* out, char32_t c) {
    char buf[4];
    out->append(buf, static_cast<size_t>(utf8_encode(c, buf)));
}

// The code points of a text, malformed sequences read as U+FFFD one byte at
// a time (for text that is shown, not checked).
inline std::u32string utf8_code_points(const std::string& text) {
    const uint8_t* u = reinterpret_cast<const uint8_t*>(text.data());
    std::u32string out;
    for (size_t p = 0; p < text.size();) {
        char32_t cp = 0xFFFD;
        size_t len = utf8_decode(u, text.size(), p, &cp);
        out.push_back(len ? cp : 0xFFFD);
        p += len ? len : 1;
    }
    return out;
}
