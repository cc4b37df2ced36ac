// A small program on the PC layer for the window tests: every character in
// many attributes (some blinking), the last key and the mouse motion on the
// bottom row. Keys: "c" shows a block cursor at the top left, "n" hides it,
// "f" fills the whole screen with grey blanks (and reports nothing more),
// "q" ends the program; the others are only reported.
#include <cstdio>

#include "platform/pc.h"

namespace {

long total_x = 0, total_y = 0;
unsigned keys = 0;
PcKey last{0, 0};

void put_text(int row, int col, const char* s, uint8_t attr) {
    for (int i = 0; s[i]; ++i) pc_text_store((row - 1) * 80 + col - 1 + i, static_cast<uint8_t>(s[i]), attr);
}

void draw_cells() {
    for (int i = 0; i < 24 * 80; ++i)
        pc_text_store(i, static_cast<uint8_t>(i % 256), static_cast<uint8_t>((i * 7 + i / 256) % 256));
}

void report() {
    char line[81];
    std::snprintf(line, sizeof line, "KEY %02X %02X #%-4u MOUSE %+6ld %+6ld", last.ch, last.scan, keys, total_x,
                  total_y);
    put_text(25, 1, "                                                                                ", 0x07);
    put_text(25, 1, line, 0x07);
}

}  // namespace

int main() {
    pc_bios_set_mode(3);
    pc_bios_set_cursor_shape(0x20, 0);
    PcRegs r{0, 0, 0, 0};
    pc_int33(&r);  // the mouse driver's reset: motion is counted from here
    draw_cells();
    report();
    for (;;) {
        PcKey k;
        if (pc_bios_peek_key(&k)) {
            k = pc_bios_read_key();
            ++keys;
            last = k;
            if (k.ch == 'q') pc_exit(0);
            if (k.ch == 'c') {
                pc_bios_set_cursor_pos(0, 0, 0);
                pc_bios_set_cursor_shape(0, 15);
            }
            if (k.ch == 'n') pc_bios_set_cursor_shape(0x20, 0);
            if (k.ch == 'f') {
                for (int i = 0; i < 80 * 25; ++i) pc_text_store(i, ' ', 0x70);
                continue;
            }
            report();
            continue;
        }
        PcRegs m{0x0B, 0, 0, 0};
        pc_int33(&m);
        if (m.cx || m.dx) {
            total_x += static_cast<int16_t>(m.cx);
            total_y += static_cast<int16_t>(m.dx);
            report();
        }
    }
}
