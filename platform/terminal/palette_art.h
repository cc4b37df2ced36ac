// Character art in the terminal's 16 or 8 colours, holding no state. Each
// cell is 8x8 pixels of the image; it becomes the block symbol and the
// foreground and background colours, of all the palette offers, that best
// follow both the pixels under the cell (the symbol's parts in their
// colours) and their mean (the cell seen from afar: the colours mixed by
// the foreground's share of the cell). What a cell misses of its mean goes
// on, in part, to the cells after it.
#pragma once

#include <cstdint>
#include <string>

enum class ArtSymbols {
    Blocks,  // space, full, halves, eighths, quadrants (U+2580-U+259F but the shades)
    PcFont,  // those of the PC's font: space, full, upper, lower, left, right half
};

struct ArtOptions {
    int colors = 16;  // 16 or 8
    ArtSymbols symbols = ArtSymbols::Blocks;
    // Backgrounds only from the first 8 colours (a terminal that makes
    // the bright ones blink or shows them dim).
    bool dim_backgrounds = false;
};

// The colours that character art takes the terminal's 16 to be: a middle
// way through what terminals show for them (none agree), the same that
// libchafa takes, so that its art in the other forms aims at the same.
// 0xRRGGBB.
extern const uint32_t ART_PALETTE[16];

// rgb: cols*8 x rows*8 pixels of 8-bit RGB. Returns the rows of cells, each
// ended by '\n' but the last, in SGR colours (30-37, 40-47, and 90-97,
// 100-107 for the bright ones), each row's first cell giving both colours;
// "" for no cells.
std::string palette_art(const uint8_t* rgb, int cols, int rows, const ArtOptions& options);
