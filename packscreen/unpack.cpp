// Packed screen decoder.
//
// A packed screen is a string of character bytes mixed with control codes:
//   0-15   set the foreground        16-23  set the background
//   24     go to the start of the next row
//   25 n   n + 1 blanks              26 n c n + 1 cells of character c
//   27     toggle blink              28-31  ignored
//   32-255 one cell holding that character
// Decoding is a single pass straight into the cell buffer; each run is one
// block fill.
#include "packscreen/packscreen.h"

namespace {

const size_t ROW_CELLS = 80;

// Writes count cells of (ch, attr) from cell pos on, dropping every cell at or
// beyond dest_cells.
void fill_cells(uint8_t* dest, size_t dest_cells, size_t pos, size_t count, uint8_t ch, uint8_t attr) {
    if (pos >= dest_cells) return;
    if (count > dest_cells - pos) count = dest_cells - pos;
    uint8_t* p = dest + pos * 2;
    for (size_t i = 0; i < count; ++i) {
        p[2 * i] = ch;
        p[2 * i + 1] = attr;
    }
}

}  // namespace

void unpack_screen(const uint8_t* src, uint8_t* dest, uint16_t length, size_t dest_cells) {
    uint8_t attr = 0;
    size_t pos = 0;        // write position, in cells
    size_t row_start = 0;  // first cell of the current row
    size_t i = 0;          // next byte to take
    while (i < length) {
        uint8_t b = src[i++];
        if (b >= 32) {
            fill_cells(dest, dest_cells, pos, 1, b, attr);
            ++pos;
        } else if (b < 16) {
            attr = static_cast<uint8_t>((attr & 0xF0) | b);
        } else if (b < 24) {
            attr = static_cast<uint8_t>((attr & 0x8F) | ((b - 16) << 4));
        } else if (b == 24) {
            row_start += ROW_CELLS;
            pos = row_start;
        } else if (b == 25) {
            // A count byte cut off by the length ends the decoding.
            if (i >= length) return;
            size_t n = src[i++] + 1u;
            fill_cells(dest, dest_cells, pos, n, ' ', attr);
            pos += n;
        } else if (b == 26) {
            if (length - i < 2) return;
            size_t n = src[i] + 1u;
            uint8_t c = src[i + 1];
            i += 2;
            fill_cells(dest, dest_cells, pos, n, c, attr);
            pos += n;
        } else if (b == 27) {
            attr ^= 0x80;
        }
        // 28-31: no effect.
    }
}
