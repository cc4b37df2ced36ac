// Terminal input of any kind through the presenter's decoder: it never
// crashes or overflows, and every key it delivers is a key of the PC
// keyboard.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/keys.h"
#include "platform/pc.h"
#include "platform/presenter.h"
#include "fuzz/terminal/pieces.h"

namespace {

// Keys that come as character 0: Ctrl+2, the extended keys of the
// terminal's sequences, and Alt with a key of the main keyboard.
bool known_extended(uint8_t scan) {
    switch (scan) {
        case SCAN_CTRL_2:
        case SCAN_HOME: case SCAN_UP: case SCAN_PGUP: case SCAN_LEFT: case SCAN_RIGHT:
        case SCAN_END: case SCAN_DOWN: case SCAN_PGDN: case SCAN_INS: case SCAN_DEL:
            return true;
        default:
            return (scan >= SCAN_F1 && scan <= SCAN_F10) || (scan >= SCAN_ESC && scan <= SCAN_SPACE);
    }
}

void drain() {
    while (pc_keys_queued()) {
        PcKey k = pc_bios_read_key();
        if (k.ch == 0 && !known_extended(k.scan)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    feed_in_pieces(data, size, drain);
    return 0;
}
