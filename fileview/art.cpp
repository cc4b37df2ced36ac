// Art in place of a text document: rows of cells in their own colours,
// shown in the text area from fv.art_top and moved by rows, over the whole
// screen on Tab, searched in the cells' characters and printed as lines.
#include <cstring>

#include "fileview/fileview.h"
#include "platform/keys.h"
#include "platform/pc.h"

namespace {

constexpr uint8_t FV_ART_BLANK_ATTR = 0x07;

// A cell takes two bytes, so at a width of 80 row 3 starts at byte 480. There is no range check:
// callers must keep row below fv.art_rows.
const uint8_t* fv_art_row(uint64_t row) { return fv.art + 2 * row * static_cast<uint64_t>(fv.art_width); }

// Bytes that would drive a printer rather than print a glyph.
uint8_t fv_printable(uint8_t ch) { return ch == 0 || (ch >= 7 && ch <= 13) || ch == 27 ? ' ' : ch; }

}  // namespace

void fv_art_colours() {
    if (fv.art != nullptr && fv.art_ice) pc_bios_set_blink(0);
}

void fv_art_draw(int cell, int rows) {
    for (int r = 0; r < rows; ++r) {
        uint64_t row = fv.art_top + static_cast<uint64_t>(r);
        // Rows past the end of the art get a null pointer and are painted blank, so art shorter
        // than the area leaves no old cells behind.
        const uint8_t* in = row < fv.art_rows ? fv_art_row(row) : nullptr;
        for (int c = 0; c < PC_TEXT_COLS; ++c, ++cell) {
            const int ac = c + fv.art_left;
            if (in != nullptr && ac < fv.art_width)
                pc_text_store(cell, in[2 * ac], in[2 * ac + 1]);
            else
                pc_text_store(cell, ' ', FV_ART_BLANK_ATTR);
        }
    }
}

void fv_art_down() {
    // Adding to art_top, not subtracting from the unsigned art_rows, keeps this right for art of
    // no rows. The last row can reach the top, with blanks below it.
    if (fv.art_top + 1 < fv.art_rows) ++fv.art_top;
}

void fv_art_up() {
    if (fv.art_top > 0) --fv.art_top;
}

int fv_art_sideways(uint8_t scan) {
    if (scan != SCAN_LEFT && scan != SCAN_RIGHT) return 0;
    const int widest = fv.art_width > PC_TEXT_COLS ? fv.art_width - PC_TEXT_COLS : 0;
    int left = fv.art_left + (scan == SCAN_RIGHT ? FV_ART_SIDE_STEP : -FV_ART_SIDE_STEP);
    // At a width of 100 widest is 20, so Right from 16 gives 24, cut to 20.
    fv.art_left = left < 0 ? 0 : left > widest ? widest : left;
    return 1;
}

void fv_art_full_screen() {
    for (;;) {
        fv_art_draw(0, PC_TEXT_ROWS);
        PcKey key = pc_bios_read_key();
        if (key.ch == FV_KEY_TAB || key.ch == KEY_ESC) break;
        if (key.ch != 0 || fv_art_sideways(key.scan)) continue;
        // A page is one row less than the screen, so one row stays in view.
        int moves = key.scan == SCAN_PGDN || key.scan == SCAN_PGUP ? PC_TEXT_ROWS - 1 : 1;
        for (int i = 0; i < moves; ++i) {
            if (key.scan == SCAN_DOWN || key.scan == SCAN_PGDN) fv_art_down();
            if (key.scan == SCAN_UP || key.scan == SCAN_PGUP) fv_art_up();
        }
    }
    fv_show_header();
    if (fv.start_message[0] != '\0') fv_show_message(fv.start_message);
}

int64_t fv_art_find(uint64_t from) {
    const size_t n = static_cast<size_t>(fv.search_len);
    const uint64_t width = static_cast<uint64_t>(fv.art_width);
    // A width of zero must leave here, before the divisions by it below.
    if (n == 0 || width == 0 || n > width) return -1;
    char row_chars[2048];
    for (uint64_t row = from / width; row < fv.art_rows; ++row) {
        const uint8_t* in = fv_art_row(row);
        for (uint64_t c = 0; c < width; ++c) row_chars[c] = static_cast<char>(in[2 * c]);
        // Only the first row starts part-way: at a width of 80, from 165 means row 2, column 5.
        uint64_t col = row == from / width ? from % width : 0;
        if (col + n > width) continue;
        const void* hit = memmem(row_chars + col, width - col, fv.search_text, n);
        if (hit != nullptr) return static_cast<int64_t>(row * width + (static_cast<const char*>(hit) - row_chars));
    }
    return -1;
}

std::string fv_art_text() {
    std::string out;
    for (uint64_t row = 0; row < fv.art_rows; ++row) {
        const uint8_t* in = fv_art_row(row);
        int len = fv.art_width;
        while (len > 0 && fv_printable(in[2 * (len - 1)]) == ' ') --len;
        // Form feeds within the art become spaces here, so the end mark added last is the only one
        // in the text.
        for (int c = 0; c < len; ++c) out.push_back(static_cast<char>(fv_printable(in[2 * c])));
        out += "\r\n";
    }
    out.push_back(static_cast<char>(FV_END_MARK));
    return out;
}
