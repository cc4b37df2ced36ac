// What every art reader must give for any input it accepts: a picture of
// consistent size that, placed (cropped and with iCE colours mapped as
// needed) into a screen, packs into the reserved area, and whose packed
// screen reads back to a source that packs to the same bytes.
#pragma once

#include <cstdlib>
#include <vector>

#include "tools/art.h"
#include "tools/screenpack.h"

inline void fuzz_check(bool ok) {
    if (!ok) std::abort();
}

inline void fuzz_art_accepted(const ArtPicture& art) {
    fuzz_check(art.width >= 1 && art.width <= 1024);
    fuzz_check(art.height >= 0 && art.height <= ART_MAX_ROWS);
    fuzz_check(art.cells.size() == static_cast<size_t>(art.width) * art.height);
    if (art.width > SCREEN_COLS || art.height == 0) return;
    static ScreenSource screen, back;
    screen = ScreenSource();
    screen.end_foreground = 0;
    screen.authored = 1;
    ToolError err{};
    int crop = art.height > 21 ? 1 : 0;
    fuzz_check(art_place(art, 1, 21, crop, 1, &screen, &err) == 1);
    std::vector<uint8_t> packed, again, area;
    ToolError serr{};
    fuzz_check(screen_pack(&screen, &packed, &serr) == 1);
    fuzz_check(screen_area_fill(CLOSING_AREA_LAYOUT, packed, &area, &serr) == 1);
    fuzz_check(screen_area_content_size(area.data(), area_capacity(CLOSING_AREA_LAYOUT)) == packed.size() + 2);
    fuzz_check(screen_source_from_packed(packed.data(), packed.size(), &back, &serr) == 1);
    fuzz_check(screen_pack(&back, &again, &serr) == 1);
    fuzz_check(again == packed);
}
