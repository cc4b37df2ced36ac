// Character art read back: the bytes a picture sent go through a real
// terminal emulator (libvterm, in the process), and each cell's character
// and colours are set against the picture's pixels that the cell covers.
// Shared by the unit tests and the benchmark.
#pragma once

#include <vterm.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace art {

struct Rgb {
    double r = 0, g = 0, b = 0;
};

inline double distance(const Rgb& a, const Rgb& b) {
    return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b));
}

// The palette that libchafa draws for (this emulator's own cube differs):
// its middle way through the terminals' 16 colours, then xterm's 6x6x6
// cube and grey ramp.
inline Rgb palette_colour(int index) {
    static const int basic[16] = {0x000000, 0x800000, 0x007000, 0x707000, 0x000070, 0x700070, 0x007070, 0xc0c0c0,
                                  0x404040, 0xff0000, 0x00ff00, 0xffff00, 0x0000ff, 0xff00ff, 0x00ffff, 0xffffff};
    int v;
    if (index < 16) {
        v = basic[index];
    } else if (index >= 232) {
        int g = 8 + 10 * (index - 232);
        v = g << 16 | g << 8 | g;
    } else {
        static const int level[6] = {0, 95, 135, 175, 215, 255};
        int i = index - 16;
        v = level[i / 36] << 16 | level[i / 6 % 6] << 8 | level[i % 6];
    }
    return Rgb{double(v >> 16 & 255), double(v >> 8 & 255), double(v & 255)};
}

struct Cell {
    char32_t ch = 0;  // 0 for a cell nothing was written to
    Rgb fg, bg;
    int fg_index = -1, bg_index = -1;  // palette indexes, -1 for direct colours, -2 the default
};

// The screen after the terminal took `bytes`.
class Screen {
public:
    Screen(int cols, int rows, bool utf8 = true) : cols_(cols), rows_(rows) {
        vt_ = vterm_new(rows, cols);
        vterm_set_utf8(vt_, utf8 ? 1 : 0);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~Screen() { vterm_free(vt_); }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    void write(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

    Cell cell(int col, int row) const {  // from 0
        VTermScreenCell c;
        VTermPos pos{row, col};
        Cell out;
        if (!vterm_screen_get_cell(screen_, pos, &c)) return out;
        out.ch = c.chars[0];
        out.fg_index = VTERM_COLOR_IS_INDEXED(&c.fg) ? c.fg.indexed.idx : -1;
        out.bg_index = VTERM_COLOR_IS_INDEXED(&c.bg) ? c.bg.indexed.idx : -1;
        if (VTERM_COLOR_IS_DEFAULT_FG(&c.fg)) out.fg_index = -2;
        if (VTERM_COLOR_IS_DEFAULT_BG(&c.bg)) out.bg_index = -2;
        vterm_screen_convert_color_to_rgb(screen_, &c.fg);
        vterm_screen_convert_color_to_rgb(screen_, &c.bg);
        out.fg = out.fg_index >= 0 ? palette_colour(out.fg_index)
                                   : Rgb{double(c.fg.rgb.red), double(c.fg.rgb.green), double(c.fg.rgb.blue)};
        out.bg = out.bg_index >= 0 ? palette_colour(out.bg_index)
                                   : Rgb{double(c.bg.rgb.red), double(c.bg.rgb.green), double(c.bg.rgb.blue)};
        if (c.attrs.reverse) {
            std::swap(out.fg, out.bg);
            std::swap(out.fg_index, out.bg_index);
        }
        return out;
    }
    int cols() const { return cols_; }
    int rows() const { return rows_; }

private:
    int cols_, rows_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
};

// Whether the block symbol (or space) covers sub-pixel (x, y) of an 8x8
// cell with its foreground; -1 for a character whose shape depends on the
// font (letters, shades).
inline int block_covers(char32_t ch, int x, int y) {
    switch (ch) {
        case 0:
        case 0x20: return 0;
        case 0x2588: return 1;
        case 0x2580: return y < 4;
        case 0x2594: return y < 1;
        case 0x2590: return x >= 4;
        case 0x2595: return x >= 7;
        case 0x2596: return x < 4 && y >= 4;
        case 0x2597: return x >= 4 && y >= 4;
        case 0x2598: return x < 4 && y < 4;
        case 0x2599: return !(x >= 4 && y < 4);
        case 0x259A: return (x < 4) == (y < 4);
        case 0x259B: return !(x >= 4 && y >= 4);
        case 0x259C: return !(x < 4 && y >= 4);
        case 0x259D: return x >= 4 && y < 4;
        case 0x259E: return (x < 4) != (y < 4);
        case 0x259F: return !(x < 4 && y < 4);
        default: break;
    }
    if (ch >= 0x2581 && ch <= 0x2587) return y >= 8 - static_cast<int>(ch - 0x2580);  // lower eighths
    if (ch >= 0x2589 && ch <= 0x258F) return x < 8 - static_cast<int>(ch - 0x2588);   // left eighths
    return -1;
}

// A picture in terminal cells: `rgb` is image_w x image_h pixels of 8-bit
// RGB laid over the cells from (col, row), cols x rows of them.
struct Placed {
    const std::string* rgb;
    int image_w, image_h;
    int col, row, cols, rows;
};

// The mean of the picture's pixels under a part of cell (c, r) (in screen
// cells): the whole cell, or its foreground (fg 1) or background (fg 0)
// part for a block symbol. False when that part covers nothing.
inline bool mean_under(const Placed& p, int c, int r, char32_t ch, int fg, Rgb* out) {
    int lc = c - p.col, lr = r - p.row;
    double x0 = double(lc) * p.image_w / p.cols, x1 = double(lc + 1) * p.image_w / p.cols;
    double y0 = double(lr) * p.image_h / p.rows, y1 = double(lr + 1) * p.image_h / p.rows;
    Rgb sum;
    long n = 0;
    for (int y = int(y0); y < int(std::ceil(y1)) && y < p.image_h; ++y)
        for (int x = int(x0); x < int(std::ceil(x1)) && x < p.image_w; ++x) {
            if (fg >= 0) {
                int sx = static_cast<int>((x + 0.5 - x0) * 8 / (x1 - x0)), sy = static_cast<int>((y + 0.5 - y0) * 8 / (y1 - y0));
                if (block_covers(ch, std::min(sx, 7), std::min(sy, 7)) != fg) continue;
            }
            const uint8_t* px = reinterpret_cast<const uint8_t*>(p.rgb->data()) + 3 * (static_cast<size_t>(y) * p.image_w + x);
            sum.r += px[0];
            sum.g += px[1];
            sum.b += px[2];
            ++n;
        }
    if (n == 0) return false;
    *out = Rgb{sum.r / n, sum.g / n, sum.b / n};
    return true;
}

// How the cell looks from afar: its colours mixed by the symbol's shape.
// For a character whose shape the font decides, the mix nearest `want`.
inline Rgb cell_mean(const Cell& cell, const Rgb& want) {
    int covered = 0;
    bool known = true;
    for (int y = 0; y < 8 && known; ++y)
        for (int x = 0; x < 8; ++x) {
            int k = block_covers(cell.ch, x, y);
            if (k < 0) {
                known = false;
                break;
            }
            covered += k;
        }
    double t;
    if (known) {
        t = covered / 64.0;
    } else {
        Rgb d{cell.fg.r - cell.bg.r, cell.fg.g - cell.bg.g, cell.fg.b - cell.bg.b};
        double len2 = d.r * d.r + d.g * d.g + d.b * d.b;
        t = len2 > 0 ? ((want.r - cell.bg.r) * d.r + (want.g - cell.bg.g) * d.g + (want.b - cell.bg.b) * d.b) / len2 : 0;
        t = std::fmax(0, std::fmin(1, t));
    }
    return Rgb{cell.bg.r + t * (cell.fg.r - cell.bg.r), cell.bg.g + t * (cell.fg.g - cell.bg.g),
               cell.bg.b + t * (cell.fg.b - cell.bg.b)};
}

struct Error {
    double mean = 0;         // per cell: the cell's look against the mean under it
    double parts = 0;        // per block symbol's part: its colour against the mean under that part
    double worst_part = 0;
    int cells = 0;
};

// Any screen with cell(col, row) (from 0) giving a Cell.
template <typename AnyScreen>
Error colour_error(const AnyScreen& screen, const Placed& p) {
    Error e;
    double parts_sum = 0;
    int parts = 0;
    for (int r = p.row; r < p.row + p.rows; ++r)
        for (int c = p.col; c < p.col + p.cols; ++c) {
            Cell cell = screen.cell(c, r);
            Rgb want;
            if (!mean_under(p, c, r, cell.ch, -1, &want)) continue;
            e.mean += distance(cell_mean(cell, want), want);
            ++e.cells;
            if (block_covers(cell.ch, 0, 0) < 0) continue;
            for (int fg = 0; fg <= 1; ++fg) {
                Rgb part;
                if (!mean_under(p, c, r, cell.ch, fg, &part)) continue;
                double d = distance(fg ? cell.fg : cell.bg, part);
                parts_sum += d;
                ++parts;
                e.worst_part = std::fmax(e.worst_part, d);
            }
        }
    if (e.cells) e.mean /= e.cells;
    if (parts) e.parts = parts_sum / parts;
    return e;
}

// Where a 320x200 picture must be on a terminal of cols x rows cells whose
// cells are `aspect` times as tall as wide: 4:3, as large as fits above the
// last row, centred there. As a raster of 8x8 samples a cell over the whole
// screen, black around the picture; pixel(x, y) gives the picture's colours.
template <typename Pixel>
std::string picture_raster(int cols, int rows, double aspect, Pixel pixel) {
    double wc = cols, hc = cols * 3.0 / (4.0 * aspect);
    if (hc > rows - 1) {
        hc = rows - 1;
        wc = hc * aspect * 4.0 / 3.0;
    }
    double x0 = (cols - wc) / 2, y0 = (rows - 1 - hc) / 2;
    std::string rgb(static_cast<size_t>(cols) * 8 * rows * 8 * 3, '\0');
    for (int y = 0; y < rows * 8; ++y)
        for (int x = 0; x < cols * 8; ++x) {
            double u = (x + 0.5) / 8 - x0, v = (y + 0.5) / 8 - y0;
            if (u < 0 || v < 0 || u >= wc || v >= hc) continue;
            Rgb c = pixel(static_cast<int>(u / wc * 320), static_cast<int>(v / hc * 200));
            char* px = &rgb[3 * (static_cast<size_t>(y) * cols * 8 + x)];
            px[0] = static_cast<char>(c.r + 0.5);
            px[1] = static_cast<char>(c.g + 0.5);
            px[2] = static_cast<char>(c.b + 0.5);
        }
    return rgb;
}

}  // namespace art
