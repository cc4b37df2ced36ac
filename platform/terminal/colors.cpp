#include <cstdio>

#include "platform/terminal/term.h"

namespace {

struct Rgb {
    int r, g, b;
};

// The 16 colours of the PC's text mode.
const Rgb vga_rgb[16] = {
    {0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},  {170, 0, 0},    {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
    {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
};

// VGA colour order (blue first) to the ANSI order (red first).
const int vga_to_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

Rgb xterm_rgb(int i) {
    if (i >= 232) {
        int v = 8 + 10 * (i - 232);
        return {v, v, v};
    }
    static const int level[6] = {0, 95, 135, 175, 215, 255};
    i -= 16;
    return {level[i / 36], level[(i / 6) % 6], level[i % 6]};
}

int luminance(int vga) { return vga_rgb[vga].r * 3 + vga_rgb[vga].g * 6 + vga_rgb[vga].b; }

}  // namespace

ColorMode color_mode_for(int colors, bool no_color) {
    if (no_color || colors < 8) return ColorMode::Mono;
    if (colors >= 256) return ColorMode::Cube256;
    if (colors >= 16) return ColorMode::Ansi16;
    return ColorMode::Ansi8;
}

int vga_to_256(int vga) {
    const Rgb& c = vga_rgb[vga & 15];
    int best = 16;
    long best_d = -1;
    for (int i = 16; i < 256; ++i) {
        Rgb x = xterm_rgb(i);
        long d = (long)(x.r - c.r) * (x.r - c.r) + (long)(x.g - c.g) * (x.g - c.g) + (long)(x.b - c.b) * (x.b - c.b);
        if (best_d < 0 || d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return best;
}

namespace {

// What a pen looks like on the terminal, as separate features.
struct Look {
    int fg = -1;  // -1: terminal default
    int bg = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
};

Look look_of(ColorMode mode, int pen) {
    Look l;
    if (pen == PEN_DEFAULT) return l;
    int fg = pen & 15, bg = (pen >> 4) & 7;
    l.blink = (pen & 0x80) != 0;
    bool own_bg = (pen & PEN_OWN_BACKGROUND) != 0;
    switch (mode) {
        case ColorMode::Cube256:
            l.fg = fg;
            l.bg = bg;
            break;
        case ColorMode::Ansi16:
            l.fg = fg;
            l.bg = bg;
            break;
        case ColorMode::Ansi8:
            l.fg = fg & 7;
            l.bg = bg;
            l.bold = fg >= 8;
            break;
        case ColorMode::Mono:
            l.bold = fg >= 9 || fg == 15;
            l.reverse = luminance(bg) > luminance(fg);
            break;
    }
    if (own_bg) {
        l.bg = -1;
        l.reverse = false;
    }
    return l;
}

void add(std::string& params, const char* text) {
    if (!params.empty()) params.push_back(';');
    params += text;
}

void add_color(std::string& params, ColorMode mode, int vga, bool background) {
    char buf[24];
    if (vga < 0) {
        add(params, background ? "49" : "39");
        return;
    }
    if (mode == ColorMode::Cube256) {
        std::snprintf(buf, sizeof buf, "%d;5;%d", background ? 48 : 38, vga_to_256(vga));
    } else {
        int ansi = vga_to_ansi[vga & 7];
        if (background)
            std::snprintf(buf, sizeof buf, "%d", 40 + ansi);
        else
            std::snprintf(buf, sizeof buf, "%d", vga >= 8 ? 90 + ansi : 30 + ansi);
    }
    add(params, buf);
}

}  // namespace

void sgr_change(std::string& out, ColorMode mode, int from, int to) {
    Look a = look_of(mode, from), b = look_of(mode, to);
    std::string params;
    // Turning a feature off: a reset is shorter than the separate offs when
    // little else of the old pen survives.
    if ((a.bold && !b.bold) || (a.blink && !b.blink) || (a.reverse && !b.reverse)) {
        if (to == PEN_DEFAULT) {
            out += "\x1b[m";
            return;
        }
        params = "0";
        a = Look{};
    }
    if (b.bold && !a.bold) add(params, "1");
    if (b.blink && !a.blink) add(params, "5");
    if (b.reverse && !a.reverse) add(params, "7");
    if (b.fg != a.fg) add_color(params, mode, b.fg, false);
    if (b.bg != a.bg) add_color(params, mode, b.bg, true);
    if (params.empty()) return;
    out += "\x1b[";
    out += params;
    out += 'm';
}

bool blanks_look_alike(ColorMode mode, int a, int b) {
    if (mode != ColorMode::Mono) return ((a ^ b) & 0x70) == 0;
    return look_of(mode, a).reverse == look_of(mode, b).reverse;
}
