// Feeds a fuzz input to the terminal's decoder in pieces split at the bytes
// 0xFE, each piece arriving 30 ms after the one before, so that lone Esc
// keys and waits for the rest of a sequence are decided as well. After each
// piece has been taken and after the pending bytes are settled, `after`
// runs (to take the keys delivered so far, for example).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/terminal/term.h"

template <typename After>
void feed_in_pieces(const uint8_t* data, size_t size, After after) {
    uint64_t clock = 0;
    size_t start = 0;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == 0xFE) {
            input_set_clock(clock);
            input_feed(data + start, i - start);
            after();
            clock += 30;
            if (input_pending_ms(clock) == 0) input_flush_pending();
            after();
            start = i + 1;
        }
    }
    input_flush_pending();
    after();
}
