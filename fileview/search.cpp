// The S action: a search text of up to 20 characters typed on the message
// line, searched from the start of the document; each hit's line goes to the
// top of the text area in yellow, and the search goes on at the byte after
// the hit for as long as the user answers Y.
#include <cstring>

#include "fileview/fileview.h"
#include "platform/keys.h"
#include "platform/pc.h"

namespace {

constexpr uint8_t FV_FIELD_ATTR = 0x0F;
constexpr uint8_t FV_HIT_ATTR = 0x0E;
constexpr uint8_t FV_PROMPT_ROW = 3;   // row 4, 0-based
constexpr uint8_t FV_FIELD_COL = 24;   // column 25, 0-based

}  // namespace

int fv_is_printable(int ch) { return ch >= 0x20 && ch <= 0x7E ? 1 : 0; }

int fv_read_line(int max, char* buffer, FvCharTest test) {
    uint8_t row = 0, col = 0;
    pc_bios_get_cursor_pos(0, &row, &col);
    pc_bios_write_char_attr(' ', FV_FIELD_ATTR, static_cast<uint16_t>(max));
    int count = 0;
    for (;;) {
        int ch = pc_dos_getch();
        if (count < max && test(ch)) {
            pc_bios_write_char(static_cast<uint8_t>(ch), 1);
            buffer[count++] = static_cast<char>(ch);
            pc_bios_set_cursor_pos(0, row, ++col);
        } else if (ch == KEY_ENTER) {
            buffer[count] = '\0';
            return count;
        } else if (ch == KEY_CTRL_A) {
            return -1;
        } else if (ch == KEY_BACKSPACE && count > 0) {
            pc_bios_set_cursor_pos(0, row, --col);
            pc_bios_write_char(' ', 1);
            --count;
        }
    }
}

// The scan looks at each candidate offset p in turn and fails as soon as the
// byte at p + 1 is the end mark, so the candidates run from `from` up to two
// bytes before the end mark. The search text holds no end mark, so a hit
// lies wholly before it: the first occurrence in the bytes up to the end
// mark is the first hit, unless it starts right before the end mark.
int64_t fv_find(uint64_t from) {
    const uint64_t end = fv.text_end;
    const size_t n = static_cast<size_t>(fv.search_len);
    if (n == 0 || from >= end) return -1;
    const uint8_t* hay = fv.text + from;
    const void* hit = memmem(hay, static_cast<size_t>(end - from), fv.search_text, n);
    if (hit == nullptr) return -1;
    uint64_t p = static_cast<uint64_t>(static_cast<const uint8_t*>(hit) - fv.text);
    return p + 1 < end ? static_cast<int64_t>(p) : -1;
}

void fv_search() {
    fv_put_text("Enter search string: ", FV_MESSAGE_CELL, FV_MESSAGE_ATTR);
    pc_bios_set_cursor_shape(12, 13);
    pc_bios_set_cursor_pos(0, FV_PROMPT_ROW, FV_FIELD_COL);
    int count = fv_read_line(FV_SEARCH_MAX, fv.search_text, fv_is_printable);
    pc_bios_set_cursor_shape(13, 0);
    if (count < 0) {  // cancelled with Ctrl-A
        fv_clear_message();
        return;
    }
    fv.search_len = count;
    uint64_t from = 0;
    for (;;) {
        fv_show_message("Searching...");
        int64_t hit = fv_find(from);
        if (hit < 0) {
            fv_show_message("String not found!");
            return;
        }
        uint64_t p = static_cast<uint64_t>(hit);
        fv.search_pos = p;
        fv.doc_pos = p;
        if (p != 0 && fv.text[p - 1] != FV_LF) fv_line_up();
        fv_draw_text();
        for (int i = 0; i < PC_TEXT_COLS; ++i) pc_text_store_attr(FV_TEXT_CELL + i, FV_HIT_ATTR);
        if (!fv_ask_yes_no("Search again? [Y/N]: ")) return;
        from = fv.search_pos + 1;
    }
}
