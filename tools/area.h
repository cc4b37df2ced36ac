// Reserved areas: fixed-size blocks of a program's static data that a tool
// fills after the program is built. An area is block_count blocks of
// block_size bytes and a 16-byte marker (its text, then zero bytes). The
// content lies from the first byte of block 1; every block that the content
// does not reach starts with its number as an ASCII digit ("2", "3", ...),
// and every other byte behind the content is zero. That layout is what finds
// the area again in a program file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct AreaLayout {
    const char* name;    // for messages: "doc_area"
    size_t block_size;
    size_t block_count;  // at most 9
    const char* marker;  // at most 15 characters
};

constexpr size_t AREA_MARKER_SIZE = 16;

constexpr size_t area_size(const AreaLayout& l) { return l.block_size * l.block_count + AREA_MARKER_SIZE; }
constexpr size_t area_capacity(const AreaLayout& l) { return l.block_size * l.block_count; }

// The whole area around content (at most area_capacity bytes): the content
// from the first byte, lying over the digits of the blocks that it reaches.
inline void area_fill(const AreaLayout& l, const uint8_t* content, size_t size, std::vector<uint8_t>* area) {
    area->assign(area_size(l), 0);
    for (size_t block = 1; block < l.block_count; ++block)
        (*area)[block * l.block_size] = static_cast<uint8_t>('1' + block);
    std::memcpy(area->data() + area_capacity(l), l.marker, std::strlen(l.marker));
    if (size > 0) std::memcpy(area->data(), content, size);
}

// The size of the content at the start of an area as the content itself
// tells it, or 0 when the first bytes cannot start a valid content.
typedef size_t (*AreaContentSize)(const uint8_t* area, size_t capacity);

// Looks for the area in a program file: every place where the marker stands
// and the bytes before it have the layout around a content of the size that
// content_size reads. Returns 1 with *offset when there is exactly one such
// place; 0 with the reason in *err otherwise (no marker with some of the
// block digits and a last block of zeros before it: not such a program;
// markers with those but none with the whole layout: damaged; more than
// one: ambiguous). Other data that holds the marker text with a digit in
// place by chance, as a program's own constants may, is not an area.
int area_find(const uint8_t* file, size_t size, const AreaLayout& l, AreaContentSize content_size, size_t* offset,
              std::string* err);

// A C++ source: comment (each line after "// "), "#include " include (with
// its quotes or angle brackets), prelude, then the definition
// `const uint8_t SYMBOL[size] = "...";` of the area bytes as one string
// literal, cut into pieces of at most 64 bytes or at the offsets in breaks
// (ascending); the zero bytes at the end are left to the array's size.
std::string area_literal_source(const std::vector<uint8_t>& area, const char* symbol, const char* include,
                                const std::string& prelude, const std::string& comment,
                                const std::vector<size_t>& breaks);
