// Compares a screenshot of the page's canvas with ansilove's rendering of
// the text video memory read from the page, cell by cell, as the window
// tests compare the window:
//
//   web_screen_compare CELLS SHOT [SCALE]
//
// CELLS holds the 4000 bytes of the visible text cells, SHOT is the
// screenshot (any picture ImageMagick reads) with the screen at its top
// left, scaled by SCALE. Either phase of the blink may be shown; cells whose
// characters the two fonts draw differently are not compared. Prints the
// cells that differ and exits 1 when there are any, 2 when it cannot
// compare.
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "tests/common/files.h"
#include "tests/common/window_pictures.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: web_screen_compare CELLS SHOT [SCALE]\n");
        return 2;
    }
    const int scale = argc > 3 ? std::atoi(argv[3]) : 1;
    const std::string bytes = read_file(argv[1]);
    if (bytes.size() != 4000 || scale < 1) {
        std::fprintf(stderr, "web_screen_compare: %s is not a text screen of 4000 bytes\n", argv[1]);
        return 2;
    }
    const wt::Image shot = wt::magick(argv[2]);
    if (shot.w < 720 * scale || shot.h < 400 * scale) {
        std::fprintf(stderr, "web_screen_compare: the screenshot is %dx%d\n", shot.w, shot.h);
        return 2;
    }
    const std::vector<uint8_t> shown(bytes.begin(), bytes.end());
    std::vector<uint8_t> hidden = shown;  // the blink's other phase
    for (size_t i = 0; i + 1 < hidden.size(); i += 2)
        if (hidden[i + 1] & 0x80) hidden[i] = ' ';
    const TempDir dir("web-compare");
    std::set<int> best;
    bool first = true;
    for (const std::vector<uint8_t>& cells : {shown, hidden}) {
        const wt::Image ref = wt::ansilove(dir.path(), cells.data(), scale);
        if (ref.w == 0) {
            std::fprintf(stderr, "web_screen_compare: ansilove drew nothing\n");
            return 2;
        }
        std::set<int> d;
        for (int cell : wt::differing_cells(shot, 0, 0, ref, 0, 0, scale))
            if (!wt::font_differences().count(shown[2 * cell])) d.insert(cell);
        if (first || d.size() < best.size()) best = d;
        first = false;
    }
    for (int cell : best) std::printf("cell %d,%d (0x%02X in 0x%02X) differs\n", cell % 80 + 1, cell / 80 + 1,
                                      shown[2 * cell], shown[2 * cell + 1]);
    return best.empty() ? 0 : 1;
}
