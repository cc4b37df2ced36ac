// Fuzz target: the screen source form read as an author's art. What it
// accepts packs, reads back and prints as a source that parses to the same
// packed bytes (see fuzz_art.h for the rest).
#include <string>

#include "fuzz/doxpack/fuzz_art.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ArtPicture art;
    ToolError err{};
    if (!art_read_screen_source(data, size, &art, &err)) return 0;
    fuzz_art_accepted(art);
    static ScreenSource src, back, parsed;
    ToolError serr{};
    fuzz_check(screen_source_parse(reinterpret_cast<const char*>(data), size, &src, &serr, SCREEN_AUTHORED) == 1);
    std::vector<uint8_t> packed, again;
    fuzz_check(screen_pack(&src, &packed, &serr) == 1);
    fuzz_check(screen_source_from_packed(packed.data(), packed.size(), &back, &serr) == 1);
    std::string text = screen_source_text(&back, "fuzz");
    fuzz_check(screen_source_parse(text.data(), text.size(), &parsed, &serr, SCREEN_AUTHORED) == 1);
    fuzz_check(screen_pack(&parsed, &again, &serr) == 1);
    fuzz_check(again == packed);
    return 0;
}
