// embedview's reserved areas, as the page fills them before the program
// starts: a page made for another document carries that document's areas,
// which the page copies over the program's own.
#include <emscripten.h>

#include <cstddef>

#include "embedview/doc_area.h"
#include "embedview/screens.h"
#include "embedview/thanks_area.h"

// The address of area number `which` (0 the document, 1 the menu screen, 2
// the closing screen, 3 the thanks line) when it holds `size` bytes, else 0. Called before the
// program's static data is initialised (the screens' lengths are read
// then), so it touches nothing else.
extern "C" EMSCRIPTEN_KEEPALIVE uint8_t* web_area(int which, int size) {
    const struct {
        const uint8_t* area;
        size_t size;
    } areas[] = {
        {doc_area, sizeof doc_area},
        {menu_screen_area, sizeof menu_screen_area},
        {closing_screen_area, sizeof closing_screen_area},
        {reinterpret_cast<const uint8_t*>(&thanks_area), sizeof thanks_area},
    };
    if (which < 0 || which >= 4 || size < 0 || static_cast<size_t>(size) != areas[which].size) return nullptr;
    return const_cast<uint8_t*>(areas[which].area);
}
