// The eight colour numbers of ANSI sequences (SGR 30-37 and 40-47, red
// first) against the PC's text attribute colours (blue first). The order
// swaps red and blue, so the one table maps either way; bright colours keep
// their bit 3 (PC 8-15, ANSI 90-97 or bold).
#pragma once

#include <cstdint>

inline constexpr uint8_t ansi_pc_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The PC colour (0-7) of ANSI colour n (0-7), and the ANSI colour of PC colour n.
constexpr int ansi_to_pc(int n) { return ansi_pc_colour[n & 7]; }
constexpr int pc_to_ansi(int n) { return ansi_pc_colour[n & 7]; }

// The PC's 16 text colours as a VGA shows them, 0xRRGGBB.
inline constexpr uint32_t pc_colour_rgb[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The PC colour (0-15) nearest to an RGB colour, by the squared distance.
constexpr int pc_nearest_colour(int r, int g, int b) {
    int best = 0;
    long best_d = -1;
    for (int i = 0; i < 16; ++i) {
        const long dr = r - static_cast<long>(pc_colour_rgb[i] >> 16 & 0xFF);
        const long dg = g - static_cast<long>(pc_colour_rgb[i] >> 8 & 0xFF);
        const long db = b - static_cast<long>(pc_colour_rgb[i] & 0xFF);
        const long d = dr * dr + dg * dg + db * db;
        if (best_d < 0 || d < best_d) best = i, best_d = d;
    }
    return best;
}

// The PC colour (0-15) of colour n (0-255) of the 256-colour palette that
// terminals share: the 16 ANSI colours, a 6x6x6 cube, 24 greys.
constexpr int pc_colour_of_256(int n) {
    if (n < 8) return ansi_to_pc(n);
    if (n < 16) return 8 | ansi_to_pc(n - 8);
    if (n < 232) {
        const int levels[6] = {0, 95, 135, 175, 215, 255};
        const int c = n - 16;
        return pc_nearest_colour(levels[c / 36], levels[c / 6 % 6], levels[c % 6]);
    }
    const int grey = 8 + 10 * (n - 232);
    return pc_nearest_colour(grey, grey, grey);
}

static_assert(ansi_to_pc(1) == 4 && pc_to_ansi(1) == 4, "ANSI red is PC colour 4, PC blue ANSI colour 4");
static_assert(ansi_to_pc(pc_to_ansi(3)) == 3 && ansi_to_pc(pc_to_ansi(6)) == 6, "the table is its own inverse");
