// Windows: the record, drawing with edges, the six save slots for the cells
// under pop-ups, and the writers that work in window coordinates.
#include <cstdlib>
#include <cstring>

#include "textwin/textwin.h"

namespace {

constexpr int SLOT_COUNT = 6;
constexpr uint8_t TOP_EDGE = 0xDF;     // upper half block
constexpr uint8_t BOTTOM_EDGE = 0xDC;  // lower half block
constexpr int16_t TOP_EDGE_FG = 15;
constexpr int16_t BOTTOM_EDGE_FG = 8;

// win_open sets in_use, not win_save_cells. Static storage zeroes the table, so each slot starts
// free with a null block.
struct SaveSlot {
    uint8_t* cells;  // character and attribute of each saved cell
    int count;       // cells held
    bool in_use;
};

SaveSlot win_slots[SLOT_COUNT + 1];  // 1-based; entry 0 is unused

bool valid_slot(int16_t slot) { return slot >= 1 && slot <= SLOT_COUNT; }

int16_t add16(int16_t a, int b) { return static_cast<int16_t>(a + b); }

// The cells under a window and its frame, row by row from the top-left corner.
int frame_cols(const Window* w) { return w->right >= w->left ? w->right - w->left + 1 : 0; }
// Height 3 at top 5 gives bottom 9, so 5 rows with the edges. An inverted frame counts as 0
// instead of reaching win_save_cells as a negative size.
int frame_rows(const Window* w) { return w->bottom >= w->top ? w->bottom - w->top + 1 : 0; }

Window screen_window_record;

}  // namespace

uint8_t win_fill_char = 0xB0;
int16_t win_field_fg = 14;
int16_t win_field_bg = 4;

// The full-screen window, ready before the program's main function runs.
Window* screen_window = win_init(&screen_window_record, 0, 0, 80, 25, 0, 1);

// left and top place the corner of the frame; width and height count only the text cells inside
// it, which win_clear numbers from 1.
Window* win_init(Window* w, int16_t left, int16_t top, int16_t width, int16_t height, int16_t fg,
                 int16_t bg) {
    if (!w) {
        w = static_cast<Window*>(std::malloc(sizeof(Window)));
        if (!w) return nullptr;
    }
    w->width = width;
    w->height = height;
    w->fg = fg;
    w->bg = bg;
    // A left of 0 with a nonzero top asks for centring: width 20 gives left 30 and right 51. With
    // top also 0, left stays 0, as screen_window needs.
    if (left == 0 && top != 0) left = static_cast<int16_t>((78 - width) / 2 + 1);
    w->left = left;
    w->top = top;
    w->right = add16(left, width + 1);
    w->bottom = add16(top, height + 1);
    // Slot 0 stands for no saved background. The old value is not looked at, so close an open
    // window before initialising its record again, or its slot stays taken.
    w->slot = 0;
    w->pos = cell_index(left, top);
    w->attr = make_attr(fg, bg);
    return w;
}

void win_open(Window* w, int16_t mode) {
    // A window that already holds a slot keeps the background it saved when
    // it first opened; only a window without one takes a slot.
    if (mode == 1 && !(valid_slot(w->slot) && win_slots[w->slot].in_use)) {
        int16_t slot = 1;
        while (slot <= SLOT_COUNT && win_slots[slot].in_use) ++slot;
        if (slot > SLOT_COUNT) fatal_error("ERROR: Unknown error!");
        // The cells must be saved before win_draw below paints over them.
        win_save_cells(w, slot);
        w->slot = slot;
        win_slots[slot].in_use = true;
    }
    win_draw(w);
}

void win_save_cells(Window* w, int16_t slot) {
    if (!valid_slot(slot)) return;
    SaveSlot* s = &win_slots[slot];
    std::free(s->cells);
    s->cells = nullptr;
    s->count = 0;
    int cols = frame_cols(w);
    int rows = frame_rows(w);
    size_t bytes = static_cast<size_t>(cols) * static_cast<size_t>(rows) * 2;
    // malloc(0) may return null, which would pass for a lack of memory, so an empty frame asks for
    // one byte.
    s->cells = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
    if (!s->cells) fatal_error("ERROR: Not enuff memory!");
    int n = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            int16_t cell = cell_index(add16(w->left, c), add16(w->top, r));
            s->cells[2 * n] = screen_get_char(cell);
            s->cells[2 * n + 1] = screen_get_attr(cell);
            ++n;
        }
    s->count = n;
}

// Works from the window's present position and size, so these must be as they were at the save.
// The block is kept; win_close frees it.
void win_restore_cells(Window* w, int16_t slot) {
    if (!valid_slot(slot)) return;
    const SaveSlot* s = &win_slots[slot];
    if (!s->cells) return;
    int cols = frame_cols(w);
    int rows = frame_rows(w);
    int n = 0;
    // Never more cells than the slot holds, whatever the record says now.
    for (int r = 0; r < rows && n < s->count; ++r)
        for (int c = 0; c < cols && n < s->count; ++c) {
            screen_put(cell_index(add16(w->left, c), add16(w->top, r)), s->cells[2 * n],
                       s->cells[2 * n + 1]);
            ++n;
        }
}

// Only columns 1 to width get edge characters. The side columns and corners keep what the screen
// showed, though win_save_cells covers them too.
void win_draw(Window* w) {
    uint8_t top_attr = static_cast<uint8_t>(make_attr(TOP_EDGE_FG, w->bg));
    uint8_t bottom_attr = static_cast<uint8_t>(make_attr(BOTTOM_EDGE_FG, w->bg));
    for (int c = 1; c <= w->width; ++c) screen_put(cell_index(add16(w->left, c), w->top), TOP_EDGE, top_attr);
    for (int c = 1; c <= w->width; ++c)
        screen_put(cell_index(add16(w->left, c), w->bottom), BOTTOM_EDGE, bottom_attr);
    win_clear(w);
}

// Close overlapping windows in reverse order of opening. Each slot holds the screen as it was at
// its save, so closing the lower window first would paint over the upper one, whose own close then
// brings the lower one back.
void win_close(Window* w) {
    if (!valid_slot(w->slot)) return;  // nothing was saved for this window
    SaveSlot* s = &win_slots[w->slot];
    if (s->in_use) win_restore_cells(w, w->slot);
    std::free(s->cells);
    s->cells = nullptr;
    s->count = 0;
    s->in_use = false;
    w->slot = 0;
}

void win_clear(Window* w) {
    for (int r = 1; r <= w->height; ++r)
        for (int c = 1; c <= w->width; ++c)
            win_putc(w, 0x20, static_cast<int16_t>(c), static_cast<int16_t>(r));
}

void win_goto(Window* w, int16_t col, int16_t row) {
    int16_t screen_col = add16(w->left, col);
    int16_t screen_row = add16(w->top, row);
    w->pos = cell_index(screen_col, screen_row);
    con_goto(screen_col, screen_row);
}

void win_putc(Window* w, uint8_t ch, int16_t col, int16_t row) {
    // Column 0 goes on at w->pos and ignores row; type_char in the line editor relies on this
    // after win_goto.
    if (col != 0) w->pos = cell_index(add16(w->left, col), add16(w->top, row));
    screen_put(w->pos, ch, static_cast<uint8_t>(w->attr));
    w->pos = add16(w->pos, 1);
}

void win_putc_color(Window* w, uint8_t ch, int16_t col, int16_t row, int16_t fg, int16_t bg) {
    // Column 0 is not special here: it addresses the frame's left column.
    w->pos = cell_index(add16(w->left, col), add16(w->top, row));
    screen_put(w->pos, ch, static_cast<uint8_t>(make_attr(fg, bg)));
    w->pos = add16(w->pos, 1);
}

void win_highlight(Window* w, int16_t col, int16_t row, int16_t bg, int16_t len) {
    if (len == 0) len = w->width;
    int16_t cell = cell_index(add16(w->left, col), add16(w->top, row));
    for (int k = 0; k < len; ++k) {
        int16_t c = add16(cell, k);
        // The foreground bits of each cell are kept, so text in several colours stays so on the
        // new background.
        screen_put_attr(c, static_cast<uint8_t>(make_attr(screen_get_attr(c) & 0x0F, bg)));
    }
}

void win_puts(Window* w, const char* s, int16_t col, int16_t row) {
    if (col == 0) col = win_center_col(w, s);
    for (int k = 0; s[k]; ++k) win_putc(w, static_cast<uint8_t>(s[k]), add16(col, k), row);
}

void win_puts_color(Window* w, const char* s, int16_t col, int16_t row, int16_t fg, int16_t bg) {
    if (col == 0) col = win_center_col(w, s);
    for (int k = 0; s[k]; ++k) win_putc_color(w, static_cast<uint8_t>(s[k]), add16(col, k), row, fg, bg);
}

void win_puts_padded(Window* w, const char* s, int16_t col, int16_t row, int16_t size, uint8_t fill) {
    // A centred text is padded from where it ends.
    if (col == 0) col = win_center_col(w, s);
    win_puts(w, s, col, row);
    int len = static_cast<int>(std::strlen(s));
    // size counts from the start of the text: 4 characters in a size of 10 get 6 fill characters,
    // at col + 4 to col + 9. A longer text is not cut.
    if (len >= size) return;
    if (fill == 0) fill = win_fill_char;
    for (int k = len; k < size; ++k) win_putc(w, fill, add16(col, k), row);
}

int16_t win_center_col(Window* w, const char* s) {
    int16_t len = static_cast<int16_t>(std::strlen(s));
    // Width 20 with 5 characters gives 15 / 2 + 1 = column 8; the odd spare cell falls on the
    // right.
    return static_cast<int16_t>(static_cast<int16_t>(w->width - len) / 2 + 1);
}

int16_t win_get_fg(Window* w) { return w->fg; }
int16_t win_get_bg(Window* w) { return w->bg; }

void win_set_background(Window* w, int16_t bg) {
    w->bg = bg;
    // Cells already drawn keep their colour. An attribute of 0x1E with bg 4 becomes 0x4E.
    w->attr = static_cast<int16_t>((w->attr & 0x0F) | (bg << 4));
}
