/*
 * Converts an author's UTF-8 thanks line to code page 437 bytes and measures a stored line in its
 * reserved area. The conversion walks the text once, copying colour codes unchanged and mapping
 * other characters to one byte each, then checks the length limits on the finished result.
 */
#include "doxpack/thanks_line.h"

#include <cstdio>
#include <cstring>

#include "embedview/thanks_area.h"
#include "platform/cp437.h"
#include "platform/utf8.h"
#include "tools/docimage.h"

const AreaLayout THANKS_AREA_LAYOUT = {"thanks line area", THANKS_BLOCK_SIZE, THANKS_BLOCK_COUNT, THANKS_AREA_MARKER};

size_t thanks_content_size(const uint8_t* area, size_t capacity) {
    // The NUL must lie within the longest line plus one byte, or within a smaller capacity. An
    // empty line gives 1, so 0 is left to mean that no NUL was found.
    size_t limit = capacity < THANKS_LINE_MAX + 1 ? capacity : THANKS_LINE_MAX + 1;
    const void* nul = std::memchr(area, 0, limit);
    return nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - area) + 1 : 0;
}

int thanks_line_from_text(const char* text, std::string* coded, std::string* why) {
    const uint8_t* u = reinterpret_cast<const uint8_t*>(text);
    const size_t size = std::strlen(text);
    coded->clear();
    int visible = 0;
    int column = 0;
    for (size_t pos = 0; pos < size;) {
        ++column;
        char32_t cp = 0;
        size_t n = utf8_decode(u, size, pos, &cp);
        char what[160];
        if (n == 0) {
            std::snprintf(what, sizeof what, "--thanks: invalid UTF-8 at character %d", column);
            *why = what;
            return 0;
        }
        if (cp == '|') {
            // The length test comes first, so both digits lie inside the text. "|07" gives 7 and
            // passes; "|17" gives 17 and is refused, as is a bar without two digits.
            bool digits = pos + 2 < size && text[pos + 1] >= '0' && text[pos + 1] <= '9' && text[pos + 2] >= '0' &&
                          text[pos + 2] <= '9';
            int value = digits ? (text[pos + 1] - '0') * 10 + (text[pos + 2] - '0') : -1;
            if (value < 0 || value > 16) {
                std::snprintf(what, sizeof what,
                              "--thanks: '|' at character %d begins a colour code, two digits from 00 to 16 (16: blinking)",
                              column);
                *why = what;
                return 0;
            }
            coded->append(text + pos, 3);
            pos += 3;
            column += 2;
            continue;
        }
        // Code points below 0x20 are refused before the lookup, so a tab is reported as having no
        // form.
        int byte = cp < 0x20 ? -1 : cp437_from_unicode(cp);
        if (byte < 0 || cp437_breaks_text(byte)) {
            std::snprintf(what, sizeof what, "--thanks: character U+%04X at character %d %s", static_cast<unsigned>(cp),
                          column, byte < 0 ? "has no code page 437 form" : "is a control byte in code page 437");
            *why = what;
            return 0;
        }
        coded->push_back(static_cast<char>(byte));
        ++visible;
        pos += n;
    }
    if (visible > 80) {
        *why = "--thanks: the line shows " + std::to_string(visible) + " characters; one row holds 80";
        return 0;
    }
    // Colour codes count here though they show nothing: 80 characters with 59 codes take 80 + 177
    // = 257 bytes.
    if (coded->size() > THANKS_LINE_MAX) {
        *why = "--thanks: the line takes " + std::to_string(coded->size()) + " bytes with its colour codes; at most " +
               std::to_string(THANKS_LINE_MAX) + " are stored";
        return 0;
    }
    return 1;
}
