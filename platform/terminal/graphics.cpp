// Mode 13h on a terminal: as a sixel image, through the kitty graphics
// protocol, or as half blocks (two pixels a cell) in the 256-colour palette.
#include "platform/terminal/graphics.h"

#include <sixel.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/pc.h"

namespace {

GraphicsKind kind = GraphicsKind::None;
int cols = 80, rows = 25, px_w = 0, px_h = 0;
bool drawn = false;
uint8_t last_frame[64000];
uint8_t last_dac[768];

constexpr int W = 320, H = 200;

uint8_t dac8(uint8_t v) { return static_cast<uint8_t>((v & 63) * 255 / 63); }

int sixel_write(char* data, int size, void* priv) {
    static_cast<std::string*>(priv)->append(data, static_cast<size_t>(size));
    return size;
}

void cup(std::string& out, int row, int col) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row + 1, col + 1);
    out += buf;
}

const char b64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void base64(std::string& out, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; i += 3) {
        uint32_t v = static_cast<uint32_t>(p[i]) << 16;
        if (i + 1 < n) v |= static_cast<uint32_t>(p[i + 1]) << 8;
        if (i + 2 < n) v |= p[i + 2];
        out.push_back(b64[(v >> 18) & 63]);
        out.push_back(b64[(v >> 12) & 63]);
        out.push_back(i + 1 < n ? b64[(v >> 6) & 63] : '=');
        out.push_back(i + 2 < n ? b64[v & 63] : '=');
    }
}

// The picture's place in cells: as large as fits with the 4:3 shape, a
// cell taken as twice as high as wide when the pixel size is not known.
void fit_cells(int* w, int* h) {
    double cell_aspect = (px_w > 0 && px_h > 0) ? (double(px_h) / rows) / (double(px_w) / cols) : 2.0;
    // 4:3 picture: height in cells = width * 3/4 / cell_aspect.
    *w = cols;
    *h = static_cast<int>(*w * 0.75 / cell_aspect);
    if (*h > rows) {
        *h = rows;
        *w = static_cast<int>(*h * cell_aspect / 0.75);
    }
    *w = std::max(1, std::min(*w, cols));
    *h = std::max(1, std::min(*h, rows));
}

}  // namespace

void graphics_set_kind(GraphicsKind k) {
    kind = k;
    drawn = false;
}
GraphicsKind graphics_kind() { return kind; }

void graphics_set_terminal_size(int c, int r, int pw, int ph) {
    cols = c;
    rows = r;
    px_w = pw;
    px_h = ph;
    drawn = false;
}

void graphics_invalidate() { drawn = false; }

int graphics_dac_to_256(const uint8_t* rgb) {
    int r = dac8(rgb[0]), g = dac8(rgb[1]), b = dac8(rgb[2]);
    static const int levels[6] = {0, 95, 135, 175, 215, 255};
    auto level = [](int v) {
        int best = 0;
        for (int i = 1; i < 6; ++i)
            if (std::abs(levels[i] - v) < std::abs(levels[best] - v)) best = i;
        return best;
    };
    int lr = level(r), lg = level(g), lb = level(b);
    long dc = (long)(levels[lr] - r) * (levels[lr] - r) + (long)(levels[lg] - g) * (levels[lg] - g) +
              (long)(levels[lb] - b) * (levels[lb] - b);
    int avg = (r + g + b) / 3;
    int gi = std::clamp((avg - 8 + 5) / 10, 0, 23);
    int gv = 8 + 10 * gi;
    long dg = (long)(gv - r) * (gv - r) + (long)(gv - g) * (gv - g) + (long)(gv - b) * (gv - b);
    return dg < dc ? 232 + gi : 16 + 36 * lr + 6 * lg + lb;
}

void graphics_encode_sixel(std::string& out, const uint8_t* frame, const uint8_t* dac, int scale) {
    scale = std::max(1, scale);
    int w = W * scale, h = H * scale;
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels[static_cast<size_t>(y) * w + x] = frame[(y / scale) * W + x / scale];
    uint8_t palette[768];
    for (int i = 0; i < 768; ++i) palette[i] = dac8(dac[i]);
    sixel_dither_t* dither = nullptr;
    sixel_output_t* output = nullptr;
    if (SIXEL_FAILED(sixel_dither_new(&dither, 256, nullptr))) return;
    sixel_dither_set_palette(dither, palette);
    sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
    if (SIXEL_SUCCEEDED(sixel_output_new(&output, sixel_write, &out, nullptr))) {
        sixel_output_set_8bit_availability(output, 0);  // 7-bit introducers
        sixel_encode(pixels.data(), w, h, 8, dither, output);
        sixel_output_unref(output);
    }
    sixel_dither_unref(dither);
}

void graphics_encode_half_blocks(std::string& out, const uint8_t* frame, const uint8_t* dac, int w, int h) {
    int palette[256];
    for (int i = 0; i < 256; ++i) palette[i] = graphics_dac_to_256(dac + 3 * i);
    int left = (cols - w) / 2, top = (rows - h) / 2;
    char buf[48];
    int fg = -1, bg = -1;
    for (int cy = 0; cy < h; ++cy) {
        cup(out, top + cy, left);
        for (int cx = 0; cx < w; ++cx) {
            int px = cx * W / w;
            int py_top = (2 * cy) * H / (2 * h), py_bottom = (2 * cy + 1) * H / (2 * h);
            int up = palette[frame[py_top * W + px]], down = palette[frame[py_bottom * W + px]];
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

void graphics_present(std::string& out) {
    const uint8_t* frame = pc_vga_frame();
    const uint8_t* dac = pc_vga_dac();
    if (drawn && std::memcmp(frame, last_frame, sizeof last_frame) == 0 && std::memcmp(dac, last_dac, 768) == 0)
        return;
    std::memcpy(last_frame, frame, sizeof last_frame);
    std::memcpy(last_dac, dac, 768);
    drawn = true;
    switch (kind) {
        case GraphicsKind::None:
            break;
        case GraphicsKind::HalfBlocks: {
            int w, h;
            fit_cells(&w, &h);
            graphics_encode_half_blocks(out, frame, dac, w, h);
            break;
        }
        case GraphicsKind::Sixel: {
            // A whole multiple that fits, one cell row kept free so that the
            // image never scrolls the screen.
            int scale = 1, left = 0, top = 0;
            if (px_w > 0 && px_h > 0) {
                int cell_h = px_h / rows, cell_w = px_w / cols;
                scale = std::max(1, std::min(px_w / W, (px_h - cell_h) / H));
                left = cell_w > 0 ? (px_w - W * scale) / 2 / cell_w : 0;
                top = cell_h > 0 ? (px_h - cell_h - H * scale) / 2 / cell_h : 0;
            }
            cup(out, top, left);
            graphics_encode_sixel(out, frame, dac, scale);
            break;
        }
        case GraphicsKind::Kitty: {
            int w, h;
            fit_cells(&w, &h);
            std::vector<uint8_t> rgb(static_cast<size_t>(W) * H * 3);
            for (int i = 0; i < W * H; ++i)
                for (int k = 0; k < 3; ++k) rgb[static_cast<size_t>(i) * 3 + k] = dac8(dac[frame[i] * 3 + k]);
            std::string data;
            base64(data, rgb.data(), rgb.size());
            cup(out, (rows - h) / 2, (cols - w) / 2);
            char head[96];
            for (size_t at = 0; at < data.size(); at += 4096) {
                bool more = at + 4096 < data.size();
                if (at == 0)
                    std::snprintf(head, sizeof head, "\x1b_Ga=T,f=24,s=%d,v=%d,c=%d,r=%d,q=2,m=%d;", W, H, w, h, more ? 1 : 0);
                else
                    std::snprintf(head, sizeof head, "\x1b_Gm=%d;", more ? 1 : 0);
                out += head;
                out.append(data, at, std::min<size_t>(4096, data.size() - at));
                out += "\x1b\\";
            }
            break;
        }
    }
}

void graphics_leave(std::string& out) {
    if (kind == GraphicsKind::Kitty) out += "\x1b_Ga=d,q=2\x1b\\";
    drawn = false;
}
