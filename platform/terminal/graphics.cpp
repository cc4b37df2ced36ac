#include "platform/terminal/graphics.h"

#include <cstdio>
#include <cstring>

#include "platform/pc.h"

namespace {

int cols = 80, rows = 25;
bool drawn = false;
uint8_t last_frame[64000];
uint8_t last_dac[768];

int dac_to_256(const uint8_t* rgb) {
    // 6-bit DAC values to the nearest colour of the 256-colour cube or ramp.
    int r = rgb[0] * 255 / 63, g = rgb[1] * 255 / 63, b = rgb[2] * 255 / 63;
    auto level = [](int v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; };
    static const int levels[6] = {0, 95, 135, 175, 215, 255};
    int lr = level(r), lg = level(g), lb = level(b);
    int cube = 16 + 36 * lr + 6 * lg + lb;
    long dc = (long)(levels[lr] - r) * (levels[lr] - r) + (long)(levels[lg] - g) * (levels[lg] - g) +
              (long)(levels[lb] - b) * (levels[lb] - b);
    int avg = (r + g + b) / 3;
    int gi = avg < 8 ? 0 : avg > 238 ? 23 : (avg - 8) / 10;
    int gv = 8 + 10 * gi;
    long dg = (long)(gv - r) * (gv - r) + (long)(gv - g) * (gv - g) + (long)(gv - b) * (gv - b);
    return dg < dc ? 232 + gi : cube;
}

}  // namespace

bool graphics_available(ColorMode mode) { return mode == ColorMode::Cube256; }

void graphics_set_terminal_size(int c, int r) {
    cols = c;
    rows = r;
    drawn = false;
}

void graphics_invalidate() { drawn = false; }

// Half blocks: each cell shows two pixels one above the other, the upper
// in the foreground (U+2580) and the lower in the background, scaled to fit
// the terminal while keeping the picture's 4:3 shape.
void graphics_present(std::string& out, ColorMode, int, int) {
    const uint8_t* frame = pc_vga_frame();
    const uint8_t* dac = pc_vga_dac();
    if (drawn && std::memcmp(frame, last_frame, sizeof last_frame) == 0 && std::memcmp(dac, last_dac, 768) == 0)
        return;
    std::memcpy(last_frame, frame, sizeof last_frame);
    std::memcpy(last_dac, dac, 768);
    drawn = true;
    // Cells are about twice as high as wide; a 4:3 picture of w cells
    // is then w * 3 / 8 cells high, or 2 * that many pixel rows.
    int w = cols, h = w * 3 / 8;
    if (h > rows) {
        h = rows;
        w = h * 8 / 3;
    }
    if (w < 1 || h < 1) return;
    int left = (cols - w) / 2, top = (rows - h) / 2;
    int palette[256];
    for (int i = 0; i < 256; ++i) palette[i] = dac_to_256(dac + 3 * i);
    char buf[48];
    int fg = -1, bg = -1;
    for (int cy = 0; cy < h; ++cy) {
        std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", top + cy + 1, left + 1);
        out += buf;
        for (int cx = 0; cx < w; ++cx) {
            int px = cx * 320 / w;
            int py_top = (2 * cy) * 200 / (2 * h), py_bottom = (2 * cy + 1) * 200 / (2 * h);
            int up = palette[frame[py_top * 320 + px]], down = palette[frame[py_bottom * 320 + px]];
            if (up != fg || down != bg) {
                std::snprintf(buf, sizeof buf, "\x1b[38;5;%d;48;5;%dm", up, down);
                out += buf;
                fg = up;
                bg = down;
            }
            out += "\xe2\x96\x80";
        }
    }
    out += "\x1b[m";
}
