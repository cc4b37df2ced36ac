// Fuzz target: the ANSI art reader (ANSI.SYS sequences and SAUCE) (see fuzz_art.h for what is checked).
#include "fuzz/doxpack/fuzz_art.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ArtPicture art;
    ToolError err{};
    if (art_read_ansi(data, size, &art, &err)) fuzz_art_accepted(art);
    return 0;
}
