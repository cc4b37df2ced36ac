// The text area: 15 rows of the document from fv.doc_pos, and the moves by
// line and by page. There is no line table; every move scans the bytes in
// place and looks at a bounded number of them (but Up in a named text shown
// in place, which looks back to the start of the line).
//
// Every scan stops at the first end mark it meets (a byte 12 of the
// document, or the one placed behind the loaded data), so nothing beyond it
// is read or shown, and no move needs to know where the end mark lies
// beyond the bytes it looks at: the display position never passes the first
// end mark, so the bytes before it hold none. A line longer than 80
// characters is wrapped: it goes on at column 1 of the next row and uses up
// rows of the area like any other line.
#include <cstring>

#include "fileview/fileview.h"
#include "platform/pc.h"

namespace {

constexpr int FV_LINE_DOWN_SCAN = 81;
constexpr int FV_LINE_UP_SCAN = 84;


// The display position, never beyond the loaded data.
uint64_t fv_pos() { return fv.doc_pos <= fv.text_len ? fv.doc_pos : fv.text_len; }

// Lines shown in place (fv.line_feed): a row is a line, or 80
// characters of a longer one, as the conversion into CR LF lines makes it.
// Down looks at the 81 bytes of the row and its line end at most; Up looks
// back to the start of the line (there is no CR LF behind each 80
// characters to find in place).
constexpr uint64_t FV_ROW_CHARS = PC_TEXT_COLS;

// The start of the line that offset p is in: the byte after the LF before it.
uint64_t fv_lf_line_start(uint64_t p) {
    const void* lf = p > 0 ? memrchr(fv.text, FV_LF, p) : nullptr;
    return lf ? static_cast<uint64_t>(static_cast<const uint8_t*>(lf) - fv.text) + 1 : 0;
}

void fv_lf_line_down(const uint8_t* t, uint64_t p) {
    for (uint64_t i = 0; i <= FV_ROW_CHARS; ++i) {
        const uint8_t b = t[p + i];
        if (b == FV_LF) {
            fv.doc_pos = p + i + 1;
            return;
        }
        if (b == FV_CR) {
            fv.doc_pos = fv_after_cr(p + i);
            return;
        }
        if (b == FV_END_MARK) return;
    }
    // 81 characters: the 81st begins the line's next row.
    fv.doc_pos = p + FV_ROW_CHARS;
}

void fv_lf_line_up(uint64_t p) {
    if (p == 0) {
        fv.doc_pos = 0;
        return;
    }
    const uint64_t s = fv_lf_line_start(p);
    if (p > s) {  // inside a line: the start of p's row, or the row before it
        const uint64_t r = s + (p - s) / FV_ROW_CHARS * FV_ROW_CHARS;
        fv.doc_pos = r < p ? r : p - FV_ROW_CHARS;
        return;
    }
    // The last row of the line before, which ends with the LF at p - 1
    // (and the CR before it in CR LF lines).
    const uint64_t s2 = fv_lf_line_start(p - 1);
    const uint64_t len = p - 1 - s2 - (fv.line_feed == 2 && p - 1 > s2 ? 1 : 0);
    fv.doc_pos = len == 0 ? s2 : s2 + (len - 1) / FV_ROW_CHARS * FV_ROW_CHARS;
}

void fv_fill_blanks(int from_cell, int to_cell) {
    for (int cell = from_cell; cell < to_cell; ++cell) pc_text_store(cell, ' ', FV_TEXT_ATTR);
}

}  // namespace

void fv_draw_text() {
    if (fv.art) {
        fv_art_draw(FV_TEXT_CELL, FV_TEXT_ROWS);
        return;
    }
    fv_need(fv_pos() + FV_VIEW_AHEAD);
    const uint8_t* t = fv.text;
    uint64_t p = fv_pos();
    const int area_end = FV_TEXT_CELL + FV_TEXT_ROWS * PC_TEXT_COLS;
    int row = 0;
    int col = 0;
    while (row < FV_TEXT_ROWS) {
        uint8_t b = t[p];
        int cell = FV_TEXT_CELL + row * PC_TEXT_COLS + col;
        if (b == FV_CR || (b == FV_LF && fv.line_feed)) {
            fv_fill_blanks(cell, FV_TEXT_CELL + (row + 1) * PC_TEXT_COLS);
            p = b == FV_CR ? fv_after_cr(p) : p + 1;
            ++row;
            col = 0;
        } else if (b == FV_END_MARK) {
            fv_fill_blanks(cell, area_end);
            return;
        } else {
            if (col == PC_TEXT_COLS) {  // an overlong line goes on in the next row
                if (++row == FV_TEXT_ROWS) return;
                col = 0;
                cell = FV_TEXT_CELL + row * PC_TEXT_COLS;
            }
            pc_text_store(cell, b, FV_TEXT_ATTR);
            ++col;
            ++p;
        }
    }
}

void fv_line_down() {
    if (fv.art) {
        fv_art_down();
        return;
    }
    fv_need(fv_pos() + FV_VIEW_AHEAD);
    const uint8_t* t = fv.text;
    uint64_t p = fv_pos();
    if (fv.line_feed) {
        fv_lf_line_down(t, p);
        return;
    }
    for (int i = 0; i < FV_LINE_DOWN_SCAN; ++i) {
        uint8_t b = t[p + i];
        if (b == FV_CR) {
            fv.doc_pos = fv_after_cr(p + i);
            return;
        }
        if (b == FV_END_MARK) return;
    }
    // 81 bytes without a line end: the end mark lies further on, at the
    // earliest in the byte after them.
    fv.doc_pos = t[p + 81] == FV_END_MARK ? p + 81 : p + 82;
}

void fv_line_up() {
    if (fv.art) {
        fv_art_up();
        return;
    }
    const uint8_t* t = fv.text;
    uint64_t p = fv_pos();
    if (fv.line_feed) {
        fv_lf_line_up(p);
        return;
    }
    if (p < 3) {
        fv.doc_pos = 0;
        return;
    }
    // Backwards from the last character of the previous line.
    uint64_t first = p - 3;
    uint64_t count = first + 1 < FV_LINE_UP_SCAN ? first + 1 : FV_LINE_UP_SCAN;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t c = first - i;
        if (t[c] == FV_CR) {
            fv.doc_pos = c + 2;
            return;
        }
    }
    // The scan reached the first byte of the text, or gave up after 84 bytes.
    fv.doc_pos = count == first + 1 ? 0 : p - FV_LINE_UP_SCAN;
}

uint64_t fv_converted_offset(uint64_t q) {
    const uint8_t* t = fv.text;
    // Each line before q's: its characters, and a CR LF after each of its
    // rows (one row for an empty line).
    uint64_t out = 0;
    uint64_t s = 0;
    while (const void* lf = s < q ? std::memchr(t + s, FV_LF, q - s) : nullptr) {
        const uint64_t e = static_cast<uint64_t>(static_cast<const uint8_t*>(lf) - t);
        const uint64_t len = e - s - (e > s && t[e - 1] == FV_CR ? 1 : 0);
        out += len + 2 * (len == 0 ? 1 : (len + FV_ROW_CHARS - 1) / FV_ROW_CHARS);
        s = e + 1;
    }
    // q's line up to q: a CR LF stands before its 81st character and every
    // 80th after it, so before q itself when q is a character that begins a
    // row, but not before the line's end.
    const uint64_t k = q - s;
    const uint8_t b = t[q];
    const bool at_char = b != FV_LF && b != FV_CR && b != FV_END_MARK;
    const uint64_t wraps = at_char ? k / FV_ROW_CHARS : (k > 0 ? (k - 1) / FV_ROW_CHARS : 0);
    return out + k + 2 * wraps;
}

uint64_t fv_row_start(uint64_t p) {
    const uint64_t s = fv_lf_line_start(p);
    return s + (p - s) / FV_ROW_CHARS * FV_ROW_CHARS;
}

void fv_page_down() {
    for (int i = 0; i < FV_PAGE_LINES; ++i) fv_line_down();
}

void fv_page_up() {
    for (int i = 0; i < FV_PAGE_LINES; ++i) fv_line_up();
}
