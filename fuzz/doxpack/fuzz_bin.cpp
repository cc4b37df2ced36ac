// Fuzz target: the BIN art reader (see fuzz_art.h for what is checked).
#include "fuzz/doxpack/fuzz_art.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ArtPicture art;
    ToolError err{};
    if (art_read_bin(data, size, &art, &err)) fuzz_art_accepted(art);
    return 0;
}
