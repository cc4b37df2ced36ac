// Character art in 16 or 8 colours. A cell's symbol divides its 8x8
// pixels into a foreground and a background part; for the colours i (fg)
// and j (bg) of a symbol covering n of the 64 pixels, with a = n / 64:
//
//   shape(i, j) = what each pixel misses of its part's colour, squared,
//                 on average over the cell;
//   mix(i, j)   = |a c_i + (1 - a) c_j - mean|^2, how far the cell seen
//                 from afar is from the pixels' mean.
//
// Each cell takes the symbol and pair with the least shape + MIX_WEIGHT
// mix: the shape keeps edges where they are, the mix gets colours between
// the palette's ones. Both are sums of a part that depends on i alone, one
// that depends on j alone and a multiple of c_i . c_j, so every pair costs
// a few additions. What the chosen cell still misses of its mean is
// carried to the cells right of and below it (Floyd and Steinberg's
// shares), in part.
#include "platform/terminal/palette_art.h"

#include <algorithm>
#include <array>
#include <vector>

const uint32_t ART_PALETTE[16] = {0x000000, 0x800000, 0x007000, 0x707000, 0x000070, 0x700070, 0x007070, 0xc0c0c0,
                                  0x404040, 0xff0000, 0x00ff00, 0xffff00, 0x0000ff, 0xff00ff, 0x00ffff, 0xffffff};

namespace {

// How much the mix counts against the shape (both in squared RGB units).
constexpr float MIX_WEIGHT = 1.0f;
// The share of a cell's miss that goes on to the cells after it.
constexpr float CARRIED = 0.25f;

struct Vec {
    float r = 0, g = 0, b = 0;
};
Vec operator+(Vec a, Vec b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Vec operator-(Vec a, Vec b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
Vec operator*(float k, Vec a) { return {k * a.r, k * a.g, k * a.b}; }
float dot(Vec a, Vec b) { return a.r * b.r + a.g * b.g + a.b * b.b; }

// A symbol's foreground part, by rows from the bottom, columns from the
// left or quadrants (bit 0 upper left, 1 upper right, 2 lower left, 3 lower
// right); the symbol, and the one of the opposite shape (0 for none).
struct Shape {
    enum Kind { LowerRows, LeftColumns, Quadrants } kind;
    int count;  // rows, columns, or the quadrants' bits
    char32_t ch, opposite;
};

constexpr Shape BLOCK_SHAPES[] = {
    {Shape::LowerRows, 1, 0x2581, 0},      {Shape::LowerRows, 2, 0x2582, 0},
    {Shape::LowerRows, 3, 0x2583, 0},      {Shape::LowerRows, 4, 0x2584, 0x2580},
    {Shape::LowerRows, 5, 0x2585, 0},      {Shape::LowerRows, 6, 0x2586, 0},
    {Shape::LowerRows, 7, 0x2587, 0x2594}, {Shape::LeftColumns, 1, 0x258F, 0},
    {Shape::LeftColumns, 2, 0x258E, 0},    {Shape::LeftColumns, 3, 0x258D, 0},
    {Shape::LeftColumns, 4, 0x258C, 0x2590}, {Shape::LeftColumns, 5, 0x258B, 0},
    {Shape::LeftColumns, 6, 0x258A, 0},    {Shape::LeftColumns, 7, 0x2589, 0x2595},
    {Shape::Quadrants, 1, 0x2598, 0x259F}, {Shape::Quadrants, 2, 0x259D, 0x2599},
    {Shape::Quadrants, 4, 0x2596, 0x259C}, {Shape::Quadrants, 8, 0x2597, 0x259B},
    {Shape::Quadrants, 9, 0x259A, 0x259E},
};
constexpr Shape PC_SHAPES[] = {{Shape::LowerRows, 4, 0x2584, 0x2580}, {Shape::LeftColumns, 4, 0x258C, 0x2590}};

constexpr char32_t SPACE = 0x20, FULL = 0x2588;

struct Choice {
    char32_t ch = SPACE, opposite = 0;
    int fg = 0, bg = 0;
    bool solid = true;
    int covered = 64;  // the foreground's pixels
};

void put_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else {  // the block symbols are all below U+10000
        out.push_back(static_cast<char>(0xE0 | c >> 12));
        out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// SGR for the colours; -1 leaves one as it is.
void sgr(std::string& out, int fg, int bg) {
    out += "\x1b[";
    if (fg >= 0) out += std::to_string(fg < 8 ? 30 + fg : 82 + fg);
    if (fg >= 0 && bg >= 0) out += ';';
    if (bg >= 0) out += std::to_string(bg < 8 ? 40 + bg : 92 + bg);
    out += 'm';
}

// Appends the cell, changing as few colours as it can: a solid cell is a
// space in the background or a full block in the foreground, and a symbol
// with the other shape takes the colours the other way round.
void emit(std::string& out, const Choice& c, int& fg, int& bg, bool dim_backgrounds) {
    char32_t ch;
    int want_fg, want_bg;
    if (c.solid) {
        const bool space = c.bg == bg || (c.fg != fg && !(dim_backgrounds && c.bg >= 8));
        ch = space ? SPACE : FULL;
        want_fg = space ? fg : c.fg;
        want_bg = space ? c.bg : bg;
    } else {
        // (A bright background must go round: the choice made sure it can.)
        const bool turn = (dim_backgrounds && c.bg >= 8) ||
                          (c.opposite && (!dim_backgrounds || c.fg < 8) &&
                           (c.fg == bg) + (c.bg == fg) > (c.fg == fg) + (c.bg == bg));
        ch = turn ? c.opposite : c.ch;
        want_fg = turn ? c.bg : c.fg;
        want_bg = turn ? c.fg : c.bg;
    }
    if (want_fg != fg || want_bg != bg) sgr(out, want_fg != fg ? want_fg : -1, want_bg != bg ? want_bg : -1);
    fg = want_fg;
    bg = want_bg;
    put_utf8(out, ch);
}

}  // namespace

std::string palette_art(const uint8_t* rgb, int cols, int rows, const ArtOptions& options) {
    std::string out;
    if (cols <= 0 || rows <= 0) return out;
    const int n = options.colors >= 16 ? 16 : 8;
    const int n_bg = options.dim_backgrounds ? std::min(n, 8) : n;
    std::array<Vec, 16> pal;
    std::array<float, 16> pal2;
    std::array<std::array<float, 16>, 16> gram;
    for (int i = 0; i < 16; ++i) {
        pal[i] = Vec{float(ART_PALETTE[i] >> 16 & 255), float(ART_PALETTE[i] >> 8 & 255), float(ART_PALETTE[i] & 255)};
        pal2[i] = dot(pal[i], pal[i]);
    }
    // The pairs that cannot be: the same colour twice, a colour beyond the
    // form's, a bright background (where backgrounds are dim) unless the
    // symbol of the other shape can take the pair the other way round.
    constexpr float NEVER = 1e30f;
    float barred_fixed[16][16], barred_turning[16][16];
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j) {
            const bool never = i == j || i >= n || j >= n;
            barred_fixed[i][j] = never || j >= n_bg ? NEVER : 0;
            barred_turning[i][j] = never || (j >= n_bg && i >= n_bg) ? NEVER : 0;
        }
    std::array<float, 16> least_gram;  // c_i . c_j at its least over the other colours j
    for (int i = 0; i < 16; ++i) {
        least_gram[i] = 1e30f;
        for (int j = 0; j < 16; ++j) {
            gram[i][j] = dot(pal[i], pal[j]);
            if (j != i && j < n) least_gram[i] = std::min(least_gram[i], gram[i][j]);
        }
    }
    const Shape* shapes = options.symbols == ArtSymbols::PcFont ? PC_SHAPES : BLOCK_SHAPES;
    const int n_shapes = options.symbols == ArtSymbols::PcFont ? int(std::size(PC_SHAPES)) : int(std::size(BLOCK_SHAPES));

    // What earlier cells missed, for this row and the next.
    std::vector<Vec> carry(static_cast<size_t>(cols) + 2), next(static_cast<size_t>(cols) + 2);
    const size_t stride = static_cast<size_t>(cols) * 8 * 3;
    for (int r = 0; r < rows; ++r) {
        int fg = 0, bg = 0;
        std::fill(next.begin(), next.end(), Vec{});
        for (int c = 0; c < cols; ++c) {
            // The cell's rows, columns and quadrants summed.
            Vec row_sum[8], col_sum[8], quad[4], all;
            for (int y = 0; y < 8; ++y) {
                const uint8_t* p = rgb + (static_cast<size_t>(r) * 8 + y) * stride + static_cast<size_t>(c) * 24;
                for (int x = 0; x < 8; ++x, p += 3) {
                    const Vec v{float(p[0]), float(p[1]), float(p[2])};
                    row_sum[y] = row_sum[y] + v;
                    col_sum[x] = col_sum[x] + v;
                    Vec& q = quad[(y >= 4) * 2 + (x >= 4)];
                    q = q + v;
                }
            }
            for (const Vec& v : row_sum) all = all + v;
            // The mean this cell aims at, with what it carries, kept within
            // the colours; the pixels moved with it.
            Vec want = (1.0f / 64) * all + carry[static_cast<size_t>(c) + 1];
            want = Vec{std::clamp(want.r, 0.0f, 255.0f), std::clamp(want.g, 0.0f, 255.0f), std::clamp(want.b, 0.0f, 255.0f)};
            const Vec shift = want - (1.0f / 64) * all;
            all = 64.0f * want;
            float pal_want[16], pal_all[16];
            for (int i = 0; i < n; ++i) {
                pal_want[i] = dot(pal[i], want);
                pal_all[i] = dot(pal[i], all);
            }

            Choice best;
            float best_cost = 0;
            // Solid: a = 1.
            for (int i = 0; i < n; ++i) {
                const float cost = pal2[i] - pal_all[i] / 32 + MIX_WEIGHT * (pal2[i] - 2 * pal_want[i]);
                if (i == 0 || cost < best_cost) {
                    best_cost = cost;
                    best.fg = best.bg = i;
                }
            }
            for (int s = 0; s < n_shapes; ++s) {
                const Shape& sh = shapes[s];
                Vec part;
                int covered;
                if (sh.kind == Shape::LowerRows) {
                    for (int y = 8 - sh.count; y < 8; ++y) part = part + row_sum[y];
                    covered = 8 * sh.count;
                } else if (sh.kind == Shape::LeftColumns) {
                    for (int x = 0; x < sh.count; ++x) part = part + col_sum[x];
                    covered = 8 * sh.count;
                } else {
                    covered = 0;
                    for (int k = 0; k < 4; ++k)
                        if (sh.count >> k & 1) {
                            part = part + quad[k];
                            covered += 16;
                        }
                }
                part = part + float(covered) * shift;
                const float a = covered / 64.0f, b = 1 - a;
                float fg_cost[16], bg_cost[16] = {};
                for (int i = 0; i < n; ++i) {
                    const float on_part = dot(pal[i], part);
                    fg_cost[i] = (covered * pal2[i] - 2 * on_part) / 64 + MIX_WEIGHT * (a * a * pal2[i] - 2 * a * pal_want[i]);
                    bg_cost[i] = ((64 - covered) * pal2[i] - 2 * (pal_all[i] - on_part)) / 64 +
                                 MIX_WEIGHT * (b * b * pal2[i] - 2 * b * pal_want[i]);
                }
                const float cross = 2 * MIX_WEIGHT * a * b;
                const float least_bg = *std::min_element(bg_cost, bg_cost + n);
                // No pair of this shape can do better (c_i . c_j >= 0).
                if (*std::min_element(fg_cost, fg_cost + n) + least_bg >= best_cost) continue;
                const auto& barred = sh.opposite ? barred_turning : barred_fixed;
                for (int i = 0; i < n; ++i) {
                    // No pair with this foreground can do better.
                    if (fg_cost[i] + least_bg + cross * least_gram[i] >= best_cost) continue;
                    float cost[16];
                    for (int j = 0; j < 16; ++j) cost[j] = bg_cost[j] + cross * gram[i][j] + barred[i][j];
                    float least = cost[0];
                    for (int j = 1; j < 16; ++j) least = std::min(least, cost[j]);
                    if (fg_cost[i] + least < best_cost) {
                        best_cost = fg_cost[i] + least;
                        const int j_best = static_cast<int>(std::find(cost, cost + 16, least) - cost);
                        best = Choice{sh.ch, sh.opposite, i, j_best, false, covered};
                    }
                }
            }
            if (best.solid) best = Choice{SPACE, 0, best.fg, best.fg, true, 64};
            if (c == 0) {
                // Both colours at the start of each row, ones the cell can
                // take either way.
                fg = best.fg;
                bg = best.bg;
                if (best.bg >= n_bg) {
                    if (best.solid)
                        bg = 0;
                    else
                        std::swap(fg, bg);
                }
                sgr(out, fg, bg);
            }
            emit(out, best, fg, bg, options.dim_backgrounds);

            // What it missed, carried on.
            const float a = best.covered / 64.0f;
            const Vec miss = CARRIED * (want - (a * pal[best.fg] + (1 - a) * pal[best.bg]));
            const size_t k = static_cast<size_t>(c) + 1;
            carry[k + 1] = carry[k + 1] + (7.0f / 16) * miss;
            next[k - 1] = next[k - 1] + (3.0f / 16) * miss;
            next[k] = next[k] + (5.0f / 16) * miss;
            next[k + 1] = next[k + 1] + (1.0f / 16) * miss;
        }
        std::swap(carry, next);
        if (r + 1 < rows) out.push_back('\n');
    }
    return out;
}
