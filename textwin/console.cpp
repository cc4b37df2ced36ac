// The screen model (cells, attributes, cell numbers), the console operations
// the program takes from the PC, and the fatal-error exit.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/pc.h"
#include "textwin/textwin.h"

uint8_t* screen_cells = pc_text_memory();

namespace {

// The current text attribute of con_clear and con_printf: light grey on
// black, as the console starts.
uint8_t con_attr = 0x07;

constexpr uint8_t BELL = 7;

bool inside_screen(int16_t col, int16_t row) {
    return col >= 1 && col <= PC_TEXT_COLS && row >= 1 && row <= PC_TEXT_ROWS;
}

}  // namespace

// ------------------------------------------------------------------ cells
void screen_put(int16_t cell, uint8_t ch, uint8_t attr) { pc_text_store(cell, ch, attr); }
void screen_put_attr(int16_t cell, uint8_t attr) { pc_text_store_attr(cell, attr); }
uint8_t screen_get_char(int16_t cell) { return pc_text_char(cell); }
uint8_t screen_get_attr(int16_t cell) { return pc_text_attr(cell); }

int16_t cell_index(int16_t col, int16_t row) {
    return static_cast<int16_t>(static_cast<int16_t>((row - 1) * 80) + (col - 1));
}

int16_t make_attr(int16_t fg, int16_t bg) { return static_cast<int16_t>(fg | (bg << 4)); }

[[noreturn]] void fatal_error(const char* message) {
    con_clear();
    con_cursor(CURSOR_NORMAL);
    pc_dos_write(message, std::strlen(message));
    pc_exit(255);
}

// ------------------------------------------------------------ console
void con_clear() {
    for (int cell = 0; cell < PC_TEXT_CELLS; ++cell) pc_text_store(cell, 0x20, con_attr);
    con_goto(1, 1);
}

// The output area is always the whole screen; nothing narrows it.
void con_full_window() {}

void con_set_attr(uint8_t attr) { con_attr = attr; }

void con_set_color(int16_t color) {
    con_attr = static_cast<uint8_t>((con_attr & 0xF0) | (color & 0x0F));
}

void con_set_background(int16_t color) {
    con_attr = static_cast<uint8_t>((con_attr & 0x8F) | ((color & 0x07) << 4));
}

uint8_t con_get_attr() { return con_attr; }

void con_goto(int16_t col, int16_t row) {
    // Positions off the screen stop at its edge.
    int r = row < 1 ? 0 : row > PC_TEXT_ROWS ? PC_TEXT_ROWS - 1 : row - 1;
    int c = col < 1 ? 0 : col > PC_TEXT_COLS ? PC_TEXT_COLS - 1 : col - 1;
    pc_bios_set_cursor_pos(0, static_cast<uint8_t>(r), static_cast<uint8_t>(c));
}

void con_printf(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) return;
    size_t len = static_cast<size_t>(n) < sizeof text ? static_cast<size_t>(n) : sizeof text - 1;
    // The console writes through the teletype in the current attribute; the
    // bell sounds.
    for (size_t i = 0; i < len; ++i) {
        const uint8_t b = static_cast<uint8_t>(text[i]);
        if (b == BELL)
            con_bell();
        else
            pc_teletype(b, con_attr);
    }
}

void con_move_block(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t dest_left,
                    int16_t dest_top) {
    // Both rectangles must lie on the screen; anything else is refused and
    // nothing moves.
    if (left > right || top > bottom || !inside_screen(left, top) || !inside_screen(right, bottom))
        return;
    int16_t dest_right = static_cast<int16_t>(dest_left + (right - left));
    int16_t dest_bottom = static_cast<int16_t>(dest_top + (bottom - top));
    if (!inside_screen(dest_left, dest_top) || !inside_screen(dest_right, dest_bottom)) return;

    // Through a copy, so that overlapping rectangles move intact.
    static uint8_t copy[PC_TEXT_CELLS * 2];
    int n = 0;
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) {
            int cell = (r - 1) * PC_TEXT_COLS + (c - 1);
            copy[2 * n] = pc_text_char(cell);
            copy[2 * n + 1] = pc_text_attr(cell);
            ++n;
        }
    n = 0;
    for (int r = dest_top; r <= dest_bottom; ++r)
        for (int c = dest_left; c <= dest_right; ++c) {
            pc_text_store((r - 1) * PC_TEXT_COLS + (c - 1), copy[2 * n], copy[2 * n + 1]);
            ++n;
        }
}

void con_cursor(int16_t shape) {
    if (shape == CURSOR_NONE)
        pc_bios_set_cursor_shape(0x20, 0);
    else
        pc_bios_set_cursor_shape(6, 7);
}

void con_bell() {
    const uint8_t bell = BELL;
    pc_dos_write(&bell, 1);
}

void con_delay(unsigned ms) { pc_delay(ms); }

int con_getkey() { return pc_dos_getch(); }

int con_key_waiting() { return pc_dos_key_waiting(); }
