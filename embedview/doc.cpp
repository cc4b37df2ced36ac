// The document image carried in doc_area and the document state read from
// its header. The image is trusted: it was checked when it was produced.
#include "embedview/doc_area.h"
#include "embedview/embedview.h"

int16_t line_count = 0;
int16_t last_line = -1;
int16_t page_lines = 0;

namespace {

const uint8_t* doc_image = nullptr;
uint16_t doc_index_offset = 0;

uint16_t read_u16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

void doc_init() {
    doc_image = doc_area;
    // Only the low 16 bits of the 32-bit index offset are used: every
    // address is the image start plus a 16-bit offset.
    doc_index_offset = read_u16(doc_image + DOC_INDEX_OFFSET_AT);
    line_count = static_cast<int16_t>(read_u16(doc_image + DOC_LINE_COUNT_AT));
    last_line = static_cast<int16_t>(line_count - 1);
    page_lines = line_count < DOC_PAGE_ROWS ? line_count : DOC_PAGE_ROWS;
}

const char* doc_line(int16_t i) {
    // Offsets wrap at 16 bits, so no read leaves the first 65,536 bytes.
    const uint16_t entry = static_cast<uint16_t>(doc_index_offset + DOC_INDEX_ENTRY_SIZE * i);
    return reinterpret_cast<const char*>(doc_image + read_u16(doc_image + entry));
}
