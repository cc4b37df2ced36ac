#include "tools/area.h"

#include <cstdio>

namespace {

// Whether the bytes of an area behind a content of `used` bytes are the
// empty layout: zeros, the block digits where the content does not reach,
// and the marker.
bool empty_behind(const uint8_t* area, const AreaLayout& l, size_t used) {
    for (size_t i = used; i < area_capacity(l); ++i) {
        uint8_t want = 0;
        if (i % l.block_size == 0 && i > 0) want = static_cast<uint8_t>('1' + i / l.block_size);
        if (area[i] != want) return false;
    }
    return true;
}

// Whether the last block, behind its digit, is nearly all zeros, as in any
// area whose content does not fill it, damaged or not. Other data that
// happens to hold the marker, with a matching digit by chance, is not.
bool last_block_empty(const uint8_t* area, const AreaLayout& l) {
    const uint8_t* block = area + (l.block_count - 1) * l.block_size;
    size_t zeros = 0;
    for (size_t i = 1; i < l.block_size; ++i) zeros += block[i] == 0 ? 1 : 0;
    return zeros * 10 >= (l.block_size - 1) * 9;
}

}  // namespace

int area_find(const uint8_t* file, size_t size, const AreaLayout& l, AreaContentSize content_size, size_t* offset,
              std::string* err) {
    uint8_t marker[AREA_MARKER_SIZE] = {};
    std::memcpy(marker, l.marker, std::strlen(l.marker));
    const size_t capacity = area_capacity(l);
    int markers = 0;
    int found = 0;
    for (size_t at = capacity; at + AREA_MARKER_SIZE <= size; ++at) {
        if (file[at] != marker[0] || std::memcmp(file + at, marker, AREA_MARKER_SIZE) != 0) continue;
        const uint8_t* area = file + at - capacity;
        // The same text elsewhere is no area: an area has some of its block
        // digits, or is a single block.
        int digits = 0;
        for (size_t block = 1; block < l.block_count; ++block)
            digits += area[block * l.block_size] == '1' + block ? 1 : 0;
        if (digits == 0 && l.block_count > 1) continue;
        size_t used = content_size(area, capacity);
        if (used > 0 && used <= capacity && empty_behind(area, l, used)) {
            if (++found == 1) *offset = at - capacity;
        } else if (l.block_count == 1 || last_block_empty(area, l)) {
            ++markers;
        }
    }
    if (found == 1) return 1;
    char msg[200];
    if (found > 1) {
        std::snprintf(msg, sizeof msg, "%d places hold a %s; expected exactly one", found, l.name);
    } else if (markers > 0) {
        std::snprintf(msg, sizeof msg, "its %s is damaged (the end marker \"%s\" is there, the block layout before it is not)",
                      l.name, l.marker);
    } else {
        std::snprintf(msg, sizeof msg, "no %s found (no end marker \"%s\")", l.name, l.marker);
    }
    *err = msg;
    return 0;
}

std::string area_literal_source(const std::vector<uint8_t>& area, const char* symbol, const char* include,
                                const std::string& prelude, const std::string& comment,
                                const std::vector<size_t>& breaks) {
    size_t used = area.size();
    while (used > 0 && area[used - 1] == 0) --used;

    std::string s;
    s.reserve(2 * used + 4096);
    size_t from = 0;
    while (from <= comment.size()) {
        size_t nl = comment.find('\n', from);
        if (nl == std::string::npos) nl = comment.size();
        std::string line = comment.substr(from, nl - from);
        s += line.empty() ? "//\n" : "// " + line + "\n";
        from = nl + 1;
    }
    s += std::string("#include ") + include + "\n\n" + prelude;
    s += "#if defined(__clang__)\n#pragma clang diagnostic ignored \"-Woverlength-strings\"\n#endif\n\n";
    s += std::string("const uint8_t ") + symbol + "[" + std::to_string(area.size()) + "] =\n\"";

    size_t piece = 0;
    size_t next_break = 0;
    for (size_t i = 0; i < used; ++i) {
        uint8_t b = area[i];
        if (b == 0) {
            bool digit_next = i + 1 < used && area[i + 1] >= '0' && area[i + 1] <= '7';
            s += digit_next ? "\\000" : "\\0";
        } else if (b == '"' || b == '\\' || b == '?') {
            s += '\\';
            s += static_cast<char>(b);
        } else if (b >= 32 && b < 127) {
            s += static_cast<char>(b);
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\%03o", b);
            s += esc;
        }
        ++piece;
        while (next_break < breaks.size() && breaks[next_break] <= i) ++next_break;
        bool at_break = next_break < breaks.size() && breaks[next_break] == i + 1;
        if ((at_break || piece == 64) && i + 1 < used) {
            s += "\"\n\"";
            piece = 0;
        }
    }
    s += "\";\n";
    return s;
}
