// The carried document: its image format and the reserved block of
// embedview's static data that holds it. Defined once here for the viewer
// that reads the image and for the tools that make it and find it again.
//
// The image (at most DOC_IMAGE_LIMIT bytes, one 64 KiB window): a header of
// DOC_HEADER_SIZE bytes (at DOC_INDEX_OFFSET_AT the 32-bit little-endian
// offset of the line index, at DOC_LINE_COUNT_AT the 16-bit line count),
// then the lines, each ended by a NUL, then the index: one 32-bit offset
// (DOC_INDEX_ENTRY_SIZE bytes) of each line's start.
//
// doc_area: DOC_BLOCK_COUNT blocks of DOC_BLOCK_SIZE bytes (the image from
// the first byte; the digits "2" to "7" at the starts of the blocks the image
// does not reach) and the 16-byte end marker DOC_AREA_MARKER. Defined by a
// source that the image producer generates at build time.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t DOC_IMAGE_LIMIT = 65536;  // the image must fit in one 64 KiB window
constexpr size_t DOC_LINE_LIMIT = 80;      // characters per line
constexpr size_t DOC_INDEX_OFFSET_AT = 0;
constexpr size_t DOC_LINE_COUNT_AT = 4;
constexpr size_t DOC_HEADER_SIZE = 6;
constexpr size_t DOC_INDEX_ENTRY_SIZE = 4;

constexpr size_t DOC_BLOCK_SIZE = 30000;
constexpr size_t DOC_BLOCK_COUNT = 7;
constexpr size_t DOC_AREA_MARKER_SIZE = 16;
constexpr const char* DOC_AREA_MARKER = "STOP";
constexpr size_t DOC_AREA_SIZE = DOC_BLOCK_SIZE * DOC_BLOCK_COUNT + DOC_AREA_MARKER_SIZE;

static_assert(DOC_AREA_SIZE == 210016, "seven blocks of 30,000 bytes and the marker");
static_assert(DOC_BLOCK_SIZE * DOC_BLOCK_COUNT >= DOC_IMAGE_LIMIT, "the largest image fits in the blocks");
static_assert(DOC_LINE_COUNT_AT + 2 == DOC_HEADER_SIZE, "the line count ends the header");

extern const uint8_t doc_area[DOC_AREA_SIZE];
