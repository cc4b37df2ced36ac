// The document image producer: a UTF-8 text becomes the DocumentImage that
// embedview carries, and the image becomes the C++ source of doc_area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "embedview/doc_area.h"
#include "tools/area.h"
#include "tools/tool_error.h"

// The image format and the sizes of doc_area are embedview's own.
constexpr AreaLayout DOC_AREA_LAYOUT = {"doc_area", DOC_BLOCK_SIZE, DOC_BLOCK_COUNT, DOC_AREA_MARKER};
static_assert(area_size(DOC_AREA_LAYOUT) == DOC_AREA_SIZE && AREA_MARKER_SIZE == DOC_AREA_MARKER_SIZE,
              "doc_area is a reserved area of that layout");

struct DocImageOptions {
    bool cp437 = false;  // the text is code page 437 bytes, not UTF-8
    bool wrap = false;   // lines over 80 characters are wrapped at blanks
};

// Converts text (UTF-8, or code page 437 bytes with cp437; lines ended by
// LF or CR LF, tabs to 8-column stops, an optional byte order mark at the
// very start) to a document image. A line that holds only a form feed is an
// empty line (counted in the report). Refused: characters that code page
// 437 lacks, and the glyphs of the bytes that the export and printing would
// carry as controls (NUL, tab, line feed, form feed, carriage return, the
// DOS end-of-file mark 0x1A and escape 0x1B), in both modes; other form feeds, NUL, a carriage return without a line feed,
// invalid UTF-8, lines over 80 characters (the message gives the length),
// and an image over the limit (refused at the first character beyond it,
// with the size that the whole text would make). Every refusal is reported,
// in the order of the text, the first DOC_FAULTS_SHOWN of them in full.
// With wrap, a line longer than 80 characters is broken after its last
// blank that keeps it within 80 (the blanks at the break are dropped), or
// at 80 characters when it has none. Columns count the characters of the
// line as it stands after tab expansion. Returns 1 and sets *image, or 0.
const int DOC_FAULTS_SHOWN = 20;

// Whether a code page 437 byte is one that the export and printing would
// carry as a control (NUL, tab, line feed, form feed, carriage return, 0x1A,
// 0x1B), although the screen shows a glyph for it.
bool cp437_breaks_text(int byte);

struct DocImageReport {
    std::vector<ToolError> faults;  // the first DOC_FAULTS_SHOWN refusals
    int more = 0;                   // the refusals beyond them
    int form_feeds = 0;             // lines of a form feed alone, taken as empty lines
};

int doc_image_build(const uint8_t* text, size_t size, std::vector<uint8_t>* image, DocImageReport* report,
                    const DocImageOptions& options = DocImageOptions());

// The same, with the first refusal only.
int doc_image_build(const uint8_t* text, size_t size, std::vector<uint8_t>* image, ToolError* err,
                    const DocImageOptions& options = DocImageOptions());

// The size of the document image at the start of an area (its header and
// index consistent, at most DOC_IMAGE_LIMIT bytes), or 0.
size_t doc_image_size(const uint8_t* area, size_t capacity);

// The lines of a valid image (code page 437, without their NULs). Returns 1,
// or 0 when the image breaks its layout: an index entry that is not the
// start of the line after the one before, a line without its NUL.
int doc_image_lines(const uint8_t* image, size_t size, std::vector<std::string>* lines);

// The whole doc_area for an image of at most DOC_IMAGE_LIMIT bytes: the image
// from the first byte, the digits "2".."7" at the starts of the blocks that
// the image does not reach, zero bytes elsewhere, then "STOP" and 12 zeros.
void doc_area_fill(const std::vector<uint8_t>& image, std::vector<uint8_t>* area);

// C++ source that defines doc_area (declared in embedview/doc_area.h) with
// the content of doc_area_fill. input_name is named in its first comment.
std::string doc_area_source(const std::vector<uint8_t>& image, const char* input_name);
