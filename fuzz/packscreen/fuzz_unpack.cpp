// Fuzz target: the packed screen decoder on arbitrary data and destination
// sizes. The first two bytes choose the destination's size in cells; the
// rest is the packed data. Both buffers are exactly as long as the decoder
// may use, so any access beyond them is reported.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "packscreen/packscreen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    size_t dest_cells = (data[0] | (data[1] << 8)) % 2241;
    size_t length = size - 2;
    if (length > 65535) length = 65535;
    std::unique_ptr<uint8_t[]> src(new uint8_t[length]);
    if (length) std::memcpy(src.get(), data + 2, length);
    std::unique_ptr<uint8_t[]> dest(new uint8_t[dest_cells * 2 + 1]);
    unpack_screen(src.get(), dest.get(), static_cast<uint16_t>(length), dest_cells);
    return 0;
}
