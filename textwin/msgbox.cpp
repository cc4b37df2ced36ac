// The message box: a one-line pop-up with the library's edges, shown for a
// time or until a key, after which the screen is as it was.
#include <cstring>

#include "textwin/textwin.h"

void msg_box(const char* message, int16_t col, int16_t row, int16_t fg, int16_t bg, unsigned ms) {
    int16_t len = static_cast<int16_t>(std::strlen(message));
    if (col == 0) col = static_cast<int16_t>(static_cast<int16_t>(80 - len) / 2);

    Window box;
    win_init(&box, static_cast<int16_t>(col - 1), static_cast<int16_t>(row - 1), len, 1, fg, bg);
    win_open(&box, 1);
    win_puts(&box, message, 1, 1);
    con_bell();
    if (ms != 0) {
        // Keys pressed meanwhile stay queued for the next read.
        con_delay(ms);
    } else {
        // Any key closes the box; an extended key is taken whole, so that
        // its scan code does not reach the next read as a key of its own.
        if (con_getkey() == 0) con_getkey();
    }
    win_close(&box);
}
