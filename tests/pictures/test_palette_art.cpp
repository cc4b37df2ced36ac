// Character art in 16 and 8 colours on its own: small images of known
// colours drawn into a terminal emulator (libvterm), each cell's symbol and
// colours read back and set against the pixels under it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/terminal/palette_art.h"
#include "tests/pictures/cell_art.h"

namespace {

using Pixel = std::function<uint32_t(int x, int y)>;  // 0xRRGGBB at a pixel of the image

// cols x rows cells of 8x8 pixels.
std::string image(int cols, int rows, const Pixel& pixel) {
    std::string rgb(static_cast<size_t>(cols) * rows * 64 * 3, '\0');
    for (int y = 0; y < rows * 8; ++y)
        for (int x = 0; x < cols * 8; ++x) {
            const uint32_t v = pixel(x, y);
            char* p = &rgb[3 * (static_cast<size_t>(y) * cols * 8 + x)];
            p[0] = static_cast<char>(v >> 16);
            p[1] = static_cast<char>(v >> 8);
            p[2] = static_cast<char>(v);
        }
    return rgb;
}

// The art put on the screen row by row from (1, 1), as the terminal
// device places it.
struct Drawn {
    std::string rgb;
    int cols, rows;
    art::Screen screen;
    Drawn(int c, int r, const Pixel& pixel, const ArtOptions& o, bool reset_each_row = false)
        : rgb(image(c, r, pixel)), cols(c), rows(r), screen(c + 2, r + 2) {
        const std::string art = palette_art(reinterpret_cast<const uint8_t*>(rgb.data()), c, r, o);
        size_t at = 0;
        for (int row = 0; row < r; ++row) {
            size_t end = art.find('\n', at);
            if (end == std::string::npos) end = art.size();
            // Each row on its own, with the colours as the row before left them or reset.
            screen.write((reset_each_row ? "\x1b[m\x1b[" : "\x1b[") + std::to_string(row + 2) + ";2H");
            screen.write(art.substr(at, end - at));
            at = end + 1;
        }
        EXPECT_GE(at, art.size()) << "more rows than asked for";
    }
    art::Error error() const {
        const art::Placed placed{&rgb, cols * 8, rows * 8, 1, 1, cols, rows};
        return art::colour_error(screen, placed);
    }
    art::Cell cell(int c, int r) const { return screen.cell(c + 1, r + 1); }
};

struct Form {
    const char* name;
    ArtOptions options;
};
const Form forms[] = {
    {"16 colours", {16, ArtSymbols::Blocks, false}},
    {"8 colours", {8, ArtSymbols::Blocks, false}},
    {"PC font, dim backgrounds", {16, ArtSymbols::PcFont, true}},
    {"PC font, 8 colours", {8, ArtSymbols::PcFont, true}},
};

bool in_symbols(char32_t ch, ArtSymbols s) {
    if (ch == ' ' || ch == 0x2588) return true;
    if (s == ArtSymbols::PcFont) return ch == 0x2580 || ch == 0x2584 || ch == 0x258C || ch == 0x2590;
    return art::block_covers(ch, 0, 0) >= 0;
}

// Checks every cell's symbol and colour numbers against the form.
void expect_within_form(const Drawn& d, const ArtOptions& o) {
    int wrong = 0;
    for (int r = 0; r < d.rows; ++r)
        for (int c = 0; c < d.cols; ++c) {
            const art::Cell cell = d.cell(c, r);
            const bool blank = cell.ch == ' ';
            const bool ok = in_symbols(cell.ch, o.symbols) && cell.fg_index < o.colors &&
                            (cell.fg_index >= 0 || (blank && cell.fg_index == -2)) && cell.bg_index >= 0 &&
                            cell.bg_index < (o.dim_backgrounds ? 8 : o.colors);
            if (!ok && wrong++ < 3)
                ADD_FAILURE() << "cell " << c << "," << r << " U+" << std::hex << unsigned(cell.ch) << std::dec << " fg "
                              << cell.fg_index << " bg " << cell.bg_index;
        }
    // Nothing beyond the cells asked for.
    for (int r = 0; r < d.rows; ++r) EXPECT_EQ(d.screen.cell(d.cols + 1, r + 1).ch, 0u) << "row " << r;
}

// Cells of the palette's own colours, one a cell, come out as exactly
// those colours, the bright ones too where the form has them (as the
// foreground of a full block where backgrounds are dim).
TEST(PaletteArt, ThePalettesOwnColoursComeOutExactly) {
    for (const Form& f : forms) {
        SCOPED_TRACE(f.name);
        const int n = f.options.colors;
        const Drawn d(16, 3, [&](int x, int y) { return ART_PALETTE[(x / 8 + 5 * (y / 8)) % n]; }, f.options);
        expect_within_form(d, f.options);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 16; ++c) {
                const art::Cell cell = d.cell(c, r);
                const int want = (c + 5 * r) % n;
                const bool as_fg = cell.ch == 0x2588;
                EXPECT_TRUE(cell.ch == ' ' || as_fg) << c << "," << r;
                EXPECT_EQ(as_fg ? cell.fg_index : cell.bg_index, want) << c << "," << r;
            }
        const art::Error e = d.error();
        EXPECT_EQ(e.cells, 48);
        EXPECT_LT(e.mean, 0.01);
    }
}

// Two palette colours split along a symbol's edge: the symbol that has
// that edge, each part in its colour.
TEST(PaletteArt, EdgesBetweenTwoColoursKeepTheirPlace) {
    const struct {
        const char* name;
        std::function<bool(int x, int y)> first;  // within a cell
        bool pc_font;                             // a shape the PC font has
    } edges[] = {
        {"upper half", [](int, int y) { return y < 4; }, true},
        {"left half", [](int x, int) { return x < 4; }, true},
        {"lower three eighths", [](int, int y) { return y >= 5; }, false},
        {"left eighth", [](int x, int) { return x < 1; }, false},
        {"upper right quadrant", [](int x, int y) { return x >= 4 && y < 4; }, false},
        {"diagonal quadrants", [](int x, int y) { return (x < 4) != (y < 4); }, false},
    };
    // Pairs of colours: dark and bright, two dim ones, bright and dim, two
    // bright ones (which dim backgrounds cannot show together).
    const int pairs[][2] = {{0, 15}, {1, 6}, {14, 4}, {9, 12}};
    for (const Form& f : forms)
        for (const auto& edge : edges) {
            if (f.options.symbols == ArtSymbols::PcFont && !edge.pc_font) continue;
            SCOPED_TRACE(std::string(f.name) + ", " + edge.name);
            const int n_pairs = f.options.dim_backgrounds ? 3 : 4;
            const Drawn d(n_pairs, 1,
                          [&](int x, int y) {
                              const int* p = pairs[x / 8];
                              return ART_PALETTE[(edge.first(x % 8, y) ? p[0] : p[1]) % f.options.colors];
                          },
                          f.options);
            expect_within_form(d, f.options);
            const art::Error e = d.error();
            EXPECT_EQ(e.cells, n_pairs);
            EXPECT_LT(e.mean, 0.01);
            EXPECT_LT(e.worst_part, 0.01) << "a part in a colour not its own";
            for (int c = 0; c < n_pairs; ++c) {
                const char32_t ch = d.cell(c, 0).ch;
                EXPECT_TRUE(ch != ' ' && ch != 0x2588) << "cell " << c << " solid";
            }
        }
}

// A flat colour between the palette's colours: the cells mix two of them
// in the shares that come nearest it, well nearer than any one colour
// (exactly where one mix makes it).
TEST(PaletteArt, ColoursBetweenThePalettesAreMixed) {
    const struct {
        uint32_t colour;
        int colors;
        bool exact;  // one mix makes it
    } cases[] = {
        {0x808080, 16, true},  // grey: half 0x404040, half 0xc0c0c0
        {0x383800, 8, true},   // half 0x707000 on black
        {0x208040, 16, false}, {0xff8000, 16, false}, {0x604060, 8, false}, {0x406080, 8, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.colour);
        ArtOptions o;
        o.colors = k.colors;
        const Drawn d(12, 6, [&](int, int) { return k.colour; }, o);
        expect_within_form(d, o);
        const art::Rgb want{double(k.colour >> 16), double(k.colour >> 8 & 255), double(k.colour & 255)};
        double nearest = 1e9;
        for (int i = 0; i < k.colors; ++i) nearest = std::min(nearest, art::distance(art::palette_colour(i), want));
        ASSERT_GT(nearest, 30);
        const art::Error e = d.error();
        EXPECT_EQ(e.cells, 72);
        EXPECT_LT(e.mean, k.exact ? 0.5 : 0.65 * nearest) << "the nearest colour is " << nearest << " away";
    }
}

// A picture of noise (every pixel its own colour) in every form: only the
// form's symbols and colours; the cells, mixing two colours each, less
// than half as far from the means under them as the nearest palette
// colours are (the nearest colour of each part misses by more); and every
// row standing on its own: drawn after a reset, it looks the same.
TEST(PaletteArt, NoiseInEveryForm) {
    uint32_t seed = 11;
    std::vector<uint32_t> noise(40 * 8 * 12 * 8);
    for (uint32_t& v : noise) v = (seed = seed * 1103515245u + 12345u) >> 8 & 0xFFFFFF;
    const Pixel pixel = [&](int x, int y) { return noise[static_cast<size_t>(y) * 320 + x]; };
    for (const Form& f : forms) {
        SCOPED_TRACE(f.name);
        const Drawn d(40, 12, pixel, f.options);
        expect_within_form(d, f.options);
        const Drawn alone(40, 12, pixel, f.options, true);
        for (int r = 0; r < 12; ++r)
            for (int c = 0; c < 40; ++c) {
                const art::Cell a = d.cell(c, r), b = alone.cell(c, r);
                ASSERT_TRUE(a.ch == b.ch && a.fg_index == b.fg_index && a.bg_index == b.bg_index)
                    << "cell " << c << "," << r << " differs after a reset";
            }
        // How far the means are from their nearest palette colours.
        double nearest_sum = 0;
        for (int r = 0; r < 12; ++r)
            for (int c = 0; c < 40; ++c) {
                art::Rgb mean;
                const art::Placed placed{&d.rgb, 320, 96, 0, 0, 40, 12};
                ASSERT_TRUE(art::mean_under(placed, c, r, ' ', -1, &mean));
                double nearest = 1e9;
                for (int i = 0; i < f.options.colors; ++i)
                    nearest = std::min(nearest, art::distance(art::palette_colour(i), mean));
                nearest_sum += nearest;
            }
        const art::Error e = d.error();
        EXPECT_EQ(e.cells, 480);
        EXPECT_LT(e.mean, 0.45 * nearest_sum / 480);
    }
}

TEST(PaletteArt, NoCellsNothingSent) {
    const uint8_t px[3] = {1, 2, 3};
    EXPECT_EQ(palette_art(px, 0, 5, ArtOptions{}), "");
    EXPECT_EQ(palette_art(px, 5, 0, ArtOptions{}), "");
}

}  // namespace
