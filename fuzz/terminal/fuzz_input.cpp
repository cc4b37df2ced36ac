// Terminal input of any kind through the presenter's decoder: it never
// crashes or overflows, and every key it delivers is a key of the PC
// keyboard.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/keys.h"
#include "platform/pc.h"
#include "platform/presenter.h"
#include "platform/terminal/term.h"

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
    uint64_t clock = 0;
    // Split the input in pieces at the bytes 0xFE, each piece arriving 30 ms
    // after the one before, so that lone ESC keys are decided as well.
    size_t start = 0;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == 0xFE) {
            input_set_clock(clock);
            input_feed(data + start, i - start);
            drain();
            clock += 30;
            if (input_pending_ms(clock) == 0) input_flush_pending();
            drain();
            start = i + 1;
        }
    }
    input_flush_pending();
    drain();
    return 0;
}
