// Pictures for the window tests: screenshots and renderings read as RGB,
// the independent text renderer (ansilove, in its 9-pixel mode), and the
// comparison of two pictures of the text screen cell by cell.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "tests/common/command.h"
#include "tests/common/files.h"

namespace wt {

struct Image {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    uint32_t at(int x, int y) const {
        const uint8_t* p = &rgb[3 * (static_cast<size_t>(y) * w + x)];
        return static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
    }
};

// A binary PPM (P6, 8 bits); an empty image when it is not one.
inline Image parse_ppm(const std::string& s) {
    Image img;
    int w = 0, h = 0, maxval = 0, used = 0;
    if (std::sscanf(s.c_str(), "P6 %d %d %d%n", &w, &h, &maxval, &used) != 3 || maxval != 255) return img;
    size_t start = static_cast<size_t>(used) + 1;  // one white-space byte after the header
    if (s.size() < start + static_cast<size_t>(3) * w * h) return img;
    img.w = w;
    img.h = h;
    img.rgb.assign(s.begin() + static_cast<long>(start), s.begin() + static_cast<long>(start) + 3L * w * h);
    return img;
}

// Any picture file that ImageMagick reads, with its operations, as RGB.
inline Image magick(const std::string& input, const std::string& operations = "") {
    return parse_ppm(command_output("convert " + shell_quote(input) + " " + operations + " -depth 8 ppm:-"));
}

// The 80x25 cells (4000 bytes) written as a BIN file and rendered by
// ansilove with the ninth column; `scale` enlarges by whole pixels. What it
// draws is the blink's shown phase, so it gets the attributes without the
// blink bit (with it, ansilove draws the background of 0x80-0x8F in dark
// grey). With `ice` it gets them whole and draws bit 7 as a bright
// background (its iCE colours option).
inline Image ansilove(const std::string& dir, const uint8_t* cells, int scale = 1, bool ice = false) {
    const std::string bin = dir + "/screen.bin", png = dir + "/screen.png";
    std::string bytes(reinterpret_cast<const char*>(cells), 4000);
    if (!ice)
        for (size_t i = 1; i < bytes.size(); i += 2) bytes[i] = static_cast<char>(bytes[i] & 0x7F);
    if (!write_file(bin, bytes)) return {};
    std::string out;
    if (run_command(std::string("ansilove -q -t bin -c 80 -b 9 ") + (ice ? "-i " : "") + "-o " + shell_quote(png) + " " +
                        shell_quote(bin),
                    &out) != 0)
        return {};
    return magick(png, scale > 1 ? "-sample " + std::to_string(100 * scale) + "%" : "");
}

// The cells (row * 80 + col) of the 80x25 text screens in two pictures
// (at their offsets, cells of 9 * scale x 16 * scale pixels) whose pixels
// differ.
inline std::set<int> differing_cells(const Image& a, int ax, int ay, const Image& b, int bx, int by, int scale = 1) {
    std::set<int> cells;
    const int cw = 9 * scale, ch = 16 * scale;
    for (int cell = 0; cell < 2000; ++cell) {
        const int x0 = (cell % 80) * cw, y0 = (cell / 80) * ch;
        bool same = true;
        for (int y = y0; y < y0 + ch && same; ++y)
            for (int x = x0; x < x0 + cw && same; ++x) {
                if (ax + x >= a.w || ay + y >= a.h || bx + x >= b.w || by + y >= b.h) same = false;
                else same = a.at(ax + x, ay + y) == b.at(bx + x, by + y);
            }
        if (!same) cells.insert(cell);
    }
    return cells;
}

// Characters whose glyphs differ between the console font of the window
// (default8x16.psf from console-data) and ansilove's 80x25 font; cells
// holding them are not compared.
inline const std::set<uint8_t>& font_differences() {
    static const std::set<uint8_t> chars = {
        0x1D, '-', '0', '@', 'M', 'T', 'V', 'W', 'X', 'Y', 'Z', '`', 'f', 'm', 'v', 'w', 'x', '|', '~',
        0x80, 0x87, 0x8F, 0x90, 0x91, 0x9B, 0x9D, 0x9E, 0x9F, 0xA6, 0xA7, 0xAB, 0xAC,
        0xE3, 0xE4, 0xE6, 0xE8, 0xE9, 0xF1, 0xF4, 0xF5, 0xF6, 0xFA, 0xFC, 0xFD, 0xFE,
    };
    return chars;
}

}  // namespace wt
