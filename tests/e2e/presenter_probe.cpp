// A small program on the PC layer that shows what the terminal presenter
// does with glyphs, colours, keys, block moves, the cursor and endings.
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/pc.h"

namespace {

void put_text(int row, int col, const char* s, uint8_t attr) {
    for (int i = 0; s[i]; ++i) pc_text_store((row - 1) * 80 + col - 1 + i, static_cast<uint8_t>(s[i]), attr);
}

void draw() {
    pc_bios_clear_window(0x07, 0, 0, 24, 79);
    // All 256 bytes: rows 1-8, 32 to a row.
    for (int b = 0; b < 256; ++b) pc_text_store((b / 32) * 80 + (b % 32), static_cast<uint8_t>(b), 0x07);
    // Every foreground on every background: rows 10-17, columns 1-16.
    for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 16; ++fg)
            pc_text_store((9 + bg) * 80 + fg, 'X', static_cast<uint8_t>(fg | (bg << 4)));
    put_text(19, 1, "BLINK", 0x8F);
    put_text(19, 10, "BLUEBLINK", 0x9E);
    for (int r = 2; r <= 25; ++r) {
        char line[16];
        std::snprintf(line, sizeof line, "line %02d", r);
        put_text(r, 60, line, 0x1E);
    }
}

}  // namespace

int main() {
    pc_bios_set_cursor_shape(0x20, 0);
    draw();
    unsigned count = 0, scrolled = 0;
    for (;;) {
        PcKey k = pc_bios_read_key();
        ++count;
        char msg[40];
        std::snprintf(msg, sizeof msg, "KEY %02X %02X #%u   ", k.ch, k.scan, count);
        put_text(23, 1, msg, 0x07);
        switch (k.ch) {
            case 'Q':
                pc_exit(0);
            case 'F':
                pc_bios_clear_window(0x07, 0, 0, 24, 79);
                pc_bios_set_cursor_pos(0, 0, 0);
                pc_dos_print_dollar("ERROR: probe gave up$");
                pc_exit(255);
            case 'C':  // the normal cursor at row 5, column 10
                pc_bios_set_cursor_shape(6, 7);
                pc_bios_set_cursor_pos(0, 4, 9);
                break;
            case 'H':
                pc_bios_set_cursor_shape(0x20, 0);
                break;
            case 'K':  // a block cursor
                pc_bios_set_cursor_shape(0, 7);
                break;
            case 'S': {  // rows 2-25 of columns 41-80 move up by one, as a text area scrolls
                uint8_t* m = pc_text_memory();
                std::memmove(m + 2 * 80, m + 2 * 160, 2 * 80 * 23);
                char line[16];
                std::snprintf(line, sizeof line, "new %02u", ++scrolled);
                for (int c = 0; c < 80; ++c) pc_text_store(24 * 80 + c, ' ', 0x1E);
                put_text(25, 60, line, 0x1E);
                break;
            }
            case 'B':
                pc_dos_write("\a", 1);
                break;
            case 'T':  // an exception that nothing catches
                throw std::runtime_error("probe threw");
            case 'R':
                draw();
                break;
            default:
                break;
        }
    }
}
