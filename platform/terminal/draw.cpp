// The frame diff and drawing of the terminal device (see draw.h).
#include "platform/terminal/draw.h"

#include <cstdio>
#include <cstring>

// terminfo; its header defines a macro for every capability name.
#include <curses.h>
#include <term.h>

#include "platform/terminal/graphics.h"

namespace {

using Cell = TermCell;

// What one drawing works on.
struct Ctx {
    const TermCaps& caps;
    const TermGeometry& g;
    const PcSnapshot& snap;
    TermScreen& s;
    std::string& out;
};

// Where tputs sends its bytes.
std::string* tputs_target = nullptr;

int tputs_char(int c) {
    tputs_target->push_back(static_cast<char>(c));
    return c;
}

void put(Ctx& x, const char* s) { term_put(&x.out, s); }

void set_pen(Ctx& x, int p) {
    if (p == x.s.pen) return;
    sgr_change(x.out, x.s.style, x.s.pen, p);
    x.s.pen = p;
}

void reset_region(Ctx& x) {
    if (x.s.region.top < 0) return;
    if (x.caps.csr) put(x, tiparm(x.caps.csr, 0, x.g.rows - 1));
    x.s.region = TermScreen::Region{};
    x.s.cursor.r = x.s.cursor.c = -1;
}

// The terminal row (from the area's top) of a PC row, past the row left out.
int trow(Ctx& x, int r) { return x.s.dropped >= 0 && r > x.s.dropped ? r - 1 : r; }

void move_to(Ctx& x, int r, int c) {
    TermScreen::Cursor& cur = x.s.cursor;
    if (cur.r == r && cur.c == c) return;
    if (cur.r == r && c == 0 && x.g.ox == 0) {
        x.out.push_back('\r');
    } else if (cur.r == r && c > cur.c && x.caps.cuf) {
        put(x, tiparm(x.caps.cuf, c - cur.c));
    } else {
        put(x, tiparm(x.caps.cup, x.g.oy + trow(x, r), x.g.ox + c));
    }
    cur.r = r;
    cur.c = c;
}

// ------------------------------------------------------------ text frames

constexpr uint8_t FULL_BLOCK = 0xDB;

bool looks_same(Ctx& x, const Cell& a, const Cell& b) {
    if (a.attr == PEN_DEFAULT || b.attr == PEN_DEFAULT) return a.attr == b.attr && a.ch == b.ch;
    if (pc_blank_glyph(a.ch) && pc_blank_glyph(b.ch)) return blanks_look_alike(x.s.style, a.attr, b.attr);
    return a.ch == b.ch && a.attr == b.attr;
}

// A cell of video memory. Without colours a blank shows only its
// background: its foreground would underline or embolden nothing.
Cell video_cell(Ctx& x, const uint8_t* mem, int i) {
    Cell c{mem[2 * i], mem[2 * i + 1]};
    if (x.s.style.mode == ColorMode::Mono && pc_blank_glyph(c.ch)) c.attr &= 0x70;
    return c;
}

bool row_matches(Ctx& x, const uint8_t* mem, int new_row, int old_row) {
    for (int c = 0; c < PC_TEXT_COLS; ++c)
        if (!looks_same(x, video_cell(x, mem, new_row * PC_TEXT_COLS + c), x.s.cells[old_row * PC_TEXT_COLS + c]))
            return false;
    return true;
}

// Finds a block of rows that moved up or down and lets the terminal move
// it, so that only the rows it uncovers are drawn.
void scroll_moved_block(Ctx& x, const uint8_t* mem) {
    if (!x.caps.csr || !x.caps.ind || !x.caps.ri) return;
    bool same[PC_TEXT_ROWS];
    for (int r = 0; r < PC_TEXT_ROWS; ++r) same[r] = row_matches(x, mem, r, r);
    int best_gain = 2, best_k = 0, best_start = 0, best_len = 0;
    for (int k : {1, -1, 2, -2, 3, -3}) {
        int r = 0;
        while (r < PC_TEXT_ROWS) {
            int start = r, gain = 0;
            while (r < PC_TEXT_ROWS && r + k >= 0 && r + k < PC_TEXT_ROWS && row_matches(x, mem, r, r + k)) {
                if (!same[r]) ++gain;
                ++r;
            }
            if (r > start && gain > best_gain) {
                best_gain = gain;
                best_k = k;
                best_start = start;
                best_len = r - start;
            }
            if (r == start) ++r;
        }
    }
    if (best_k == 0) return;
    int k = best_k > 0 ? best_k : -best_k;
    int top = best_k > 0 ? best_start : best_start - k;
    int bottom = best_k > 0 ? best_start + best_len - 1 + k : best_start + best_len - 1;
    int dropped = x.s.dropped;
    if (dropped >= top && dropped <= bottom) return;  // the region is not one block on the terminal
    if (x.s.region.top != top || x.s.region.bottom != bottom) {
        put(x, tiparm(x.caps.csr, x.g.oy + trow(x, top), x.g.oy + trow(x, bottom)));
        x.s.region.top = top;
        x.s.region.bottom = bottom;
        x.s.cursor.r = x.s.cursor.c = -1;
    }
    // Uncovered rows take the pen's background; beside a centred screen
    // they must stay in the terminal's own colours, and without colours a
    // background is only reverse video, which erasing does not keep.
    if (x.g.ox > 0 || !x.caps.bce || x.s.style.mode == ColorMode::Mono) set_pen(x, PEN_DEFAULT);
    Cell uncovered = x.s.pen == PEN_DEFAULT ? Cell{0x20, PEN_DEFAULT} : Cell{0x20, x.s.pen};
    Cell* cells = x.s.cells;
    const size_t moved = sizeof(Cell) * PC_TEXT_COLS * (bottom - top + 1 - k);
    if (best_k > 0) {
        if (x.s.cursor.r != bottom) move_to(x, bottom, 0);  // any column of the bottom row will do
        for (int i = 0; i < k; ++i) put(x, x.caps.ind);
        std::memmove(&cells[top * PC_TEXT_COLS], &cells[(top + k) * PC_TEXT_COLS], moved);
        for (int i = (bottom - k + 1) * PC_TEXT_COLS; i < (bottom + 1) * PC_TEXT_COLS; ++i) cells[i] = uncovered;
    } else {
        move_to(x, top, 0);
        for (int i = 0; i < k; ++i) put(x, x.caps.ri);
        std::memmove(&cells[(top + k) * PC_TEXT_COLS], &cells[top * PC_TEXT_COLS], moved);
        for (int i = top * PC_TEXT_COLS; i < (top + k) * PC_TEXT_COLS; ++i) cells[i] = uncovered;
    }
}

// Writes one cell at the cursor.
void draw_cell(Ctx& x, const Cell& cell, Cell& shown) {
    if (pc_blank_glyph(cell.ch) && x.s.pen != PEN_DEFAULT && blanks_look_alike(x.s.style, x.s.pen, cell.attr)) {
        x.out.push_back(' ');
        shown = Cell{0x20, x.s.pen};
        return;
    }
    // A full block as a blank of its colour: blocks side by side and row
    // under row then join without the seams that some fonts leave.
    int solid = cell.ch == FULL_BLOCK ? solid_pen(x.s.style, cell.attr) : -1;
    if (solid >= 0) {
        set_pen(x, solid);
        x.out.push_back(' ');
    } else {
        set_pen(x, cell.attr);
        glyph_append(x.out, cell.ch);
    }
    shown = cell;
}

void draw_row(Ctx& x, const uint8_t* mem, int r) {
    const int base = r * PC_TEXT_COLS;
    int c = 0;
    while (c < PC_TEXT_COLS) {
        if (looks_same(x, video_cell(x, mem, base + c), x.s.cells[base + c])) {
            ++c;
            continue;
        }
        int last = c;
        for (int e = c + 1; e < PC_TEXT_COLS && e - last <= 4; ++e)
            if (!looks_same(x, video_cell(x, mem, base + e), x.s.cells[base + e])) last = e;
        for (int i = c; i <= last;) {
            Cell cell = video_cell(x, mem, base + i);
            // A run of blanks in one background is erased, not written.
            if (pc_blank_glyph(cell.ch) && x.caps.ech && x.caps.bce && x.s.style.mode != ColorMode::Mono) {
                int n = 1;
                while (i + n < PC_TEXT_COLS && pc_blank_glyph(mem[2 * (base + i + n)]) &&
                       blanks_look_alike(x.s.style, mem[2 * (base + i + n) + 1], cell.attr))
                    ++n;
                if (n >= 6) {
                    move_to(x, r, i);
                    if (x.s.pen == PEN_DEFAULT || !blanks_look_alike(x.s.style, x.s.pen, cell.attr)) set_pen(x, cell.attr & 0x7F);
                    put(x, tiparm(x.caps.ech, n));
                    for (int j = 0; j < n; ++j) x.s.cells[base + i + j] = Cell{0x20, x.s.pen};
                    i += n;
                    continue;
                }
            }
            bool bottom_right = x.g.oy + trow(x, r) == x.g.rows - 1 && x.g.ox + i == x.g.cols - 1;
            if (bottom_right && !x.caps.xenl) {  // writing there would scroll the terminal
                ++i;
                continue;
            }
            move_to(x, r, i);
            draw_cell(x, cell, x.s.cells[base + i]);
            ++x.s.cursor.c;
            if (x.g.ox + x.s.cursor.c >= x.g.cols) x.s.cursor.r = x.s.cursor.c = -1;
            ++i;
        }
        c = last + 1;
    }
}

void full_clear(Ctx& x) {
    reset_region(x);
    set_pen(x, PEN_DEFAULT);
    x.out += "\x1b[m";
    put(x, x.caps.clear);
    x.s.cursor.r = x.s.cursor.c = -1;
    for (auto& cell : x.s.cells) cell = Cell{0x20, PEN_DEFAULT};
}

void show_size_notice(Ctx& x) {
    full_clear(x);
    char msg[160];
    std::snprintf(msg, sizeof msg, "This screen needs a terminal of at least %d columns and %d rows (now %dx%d).",
                  PC_TEXT_COLS, PC_TEXT_ROWS, x.g.cols, x.g.rows);
    // Cut the notice into lines that fit.
    std::string text = msg;
    int width = x.g.cols > 1 ? x.g.cols - 1 : 1;
    int row = 0;
    while (!text.empty() && row < x.g.rows) {
        std::string line = text.substr(0, static_cast<size_t>(width));
        text.erase(0, line.size());
        put(x, tiparm(x.caps.cup, row++, 0));
        x.out += line;
    }
    put(x, x.caps.civis);
    x.s.cursor.state = 0;
}

// Whether a row carries nothing: blanks in one background (a blank row),
// or one character in one attribute (a uniform row, such as a bevel).
bool row_blank(const uint8_t* row) {
    for (int c = 0; c < PC_TEXT_COLS; ++c)
        if (!pc_blank_glyph(row[2 * c]) || (row[2 * c + 1] & 0xF0) != (row[1] & 0xF0)) return false;
    return true;
}
bool row_uniform(const uint8_t* row) {
    for (int c = 1; c < PC_TEXT_COLS; ++c)
        if (row[2 * c] != row[0] || row[2 * c + 1] != row[1]) return false;
    return true;
}

// The row that a terminal of 24 rows leaves out, never the cursor's: the
// row left out so far while it still carries nothing (so that the screen
// does not jump as blank lines scroll past), else the topmost blank row,
// else the topmost uniform row (a bevel is part of the picture, a blank
// row is not); -1 for none.
int row_to_leave_out(const uint8_t* mem, int cursor_row, int previous) {
    auto row = [&](int r) { return mem + 2 * r * PC_TEXT_COLS; };
    if (previous >= 0 && previous != cursor_row && (row_blank(row(previous)) || row_uniform(row(previous))))
        return previous;
    for (bool (*carries_nothing)(const uint8_t*) : {row_blank, row_uniform})
        for (int r = 0; r < PC_TEXT_ROWS; ++r)
            if (r != cursor_row && carries_nothing(row(r))) return r;
    return -1;
}

// The cursor's shape as the terminal's Ss takes it: the PC's cursor
// blinks, a block when it covers most of the cell's scan lines, an
// underline otherwise.
int cursor_style_of(const PcSnapshot& snap) {
    return (snap.cursor_end & 0x1F) - (snap.cursor_start & 0x1F) >= 4 ? 1 : 3;
}

// A terminal that cannot hide its cursor (a VT100) gets it parked where
// it hides no glyph: the last blank cell of the screen.
void park_cursor(Ctx& x) {
    for (int r = PC_TEXT_ROWS - 1; r >= 0; --r) {
        if (r == x.s.dropped) continue;
        for (int c = PC_TEXT_COLS - 1; c >= 0; --c)
            if (pc_blank_glyph(x.s.cells[r * PC_TEXT_COLS + c].ch)) {
                move_to(x, r, c);
                return;
            }
    }
}

void show_cursor(Ctx& x) {
    if (!x.snap.cursor_shown) {
        if (!x.caps.civis) {
            park_cursor(x);
        } else if (x.s.cursor.state != 0) {
            put(x, x.caps.civis);
        }
        x.s.cursor.state = 0;
        return;
    }
    move_to(x, x.snap.cursor_row, x.snap.cursor_col);
    bool shown_now = x.s.cursor.state != 1;
    if (shown_now) {
        put(x, x.caps.cnorm);
        x.s.cursor.state = 1;
    }
    // After cnorm, which may stop the blinking (xterm's does): the shape
    // and its blinking come last.
    int shape = cursor_style_of(x.snap);
    if (x.caps.set_style && (shape != x.s.cursor_style || shown_now)) {
        put(x, tiparm(x.caps.set_style, shape));
        x.s.cursor_style = shape;
    }
}

// Returns false when the frame cannot be shown (the size notice shows).
bool present_text(Ctx& x) {
    const uint8_t* mem = x.snap.text;
    const int crow = x.snap.cursor_row, ccol = x.snap.cursor_col;
    const bool visible = x.snap.cursor_shown;
    int cursor_key = visible ? crow * PC_TEXT_COLS + ccol : -2;
    if (!x.s.need_full && cursor_key == x.s.presented_cursor &&
        std::memcmp(mem, x.s.presented_mem, sizeof x.s.presented_mem) == 0)
        return !x.s.notice;
    std::memcpy(x.s.presented_mem, mem, sizeof x.s.presented_mem);
    x.s.presented_cursor = cursor_key;
    int dropped = -1;
    if (x.g.short_row) {
        dropped = row_to_leave_out(mem, visible ? crow : -1, x.s.dropped);
        if (dropped < 0) return false;
    }
    if (dropped != x.s.dropped) {
        x.s.dropped = dropped;
        x.s.need_full = true;
    }
    if (x.s.style.mode == ColorMode::Mono) {
        int paper = paper_of(mem, PC_TEXT_CELLS);
        if (paper != x.s.style.paper) {
            x.s.style.paper = paper;
            x.s.need_full = true;
        }
    }
    if (x.s.need_full) {
        full_clear(x);
        x.s.need_full = false;
    }
    scroll_moved_block(x, mem);
    for (int r = 0; r < PC_TEXT_ROWS; ++r)
        if (r != dropped) draw_row(x, mem, r);
    show_cursor(x);
    return true;
}

void present_graphics(Ctx& x) {
    if (x.s.need_full) {
        full_clear(x);
        x.s.need_full = false;
        graphics_invalidate();
    }
    graphics_present(x.out);
    x.s.pen = PEN_DEFAULT;
    x.s.cursor.r = x.s.cursor.c = -1;
    if (x.s.cursor.state != 0 && x.caps.civis) {
        put(x, x.caps.civis);
        x.s.cursor.state = 0;
    }
}


}  // namespace

void term_put(std::string* out, const char* s) {
    if (!s) return;
    tputs_target = out;
    tputs(s, 1, tputs_char);
    tputs_target = nullptr;
}

TermGeometry term_geometry(int cols, int rows) {
    TermGeometry g;
    g.cols = cols > 0 ? cols : 80;
    g.rows = rows > 0 ? rows : 25;
    g.too_small = g.cols < PC_TEXT_COLS || g.rows < PC_TEXT_ROWS - 1;
    g.short_row = !g.too_small && g.rows == PC_TEXT_ROWS - 1;
    g.ox = g.too_small ? 0 : (g.cols - PC_TEXT_COLS) / 2;
    g.oy = g.too_small || g.short_row ? 0 : (g.rows - PC_TEXT_ROWS) / 2;
    return g;
}

void term_draw(const TermCaps& caps, const TermGeometry& g, const PcSnapshot& snap, TermScreen* s, std::string* out) {
    Ctx x{caps, g, snap, *s, *out};
    if (s->notice) s->need_full = true;  // a frame that shows replaces the notice whole
    if (snap.mode != s->mode) {
        if (s->mode == 0x13) graphics_leave(*out);
        s->mode = snap.mode;
        s->need_full = true;
    }
    bool shown = false;
    if (!g.too_small) {
        if (snap.mode == 0x13) {
            present_graphics(x);
            shown = true;
        } else {
            shown = present_text(x);
        }
    }
    if (!shown && !s->notice) {
        show_size_notice(x);
        s->dropped = -1;
    }
    s->notice = !shown;
}

void term_draw_reset(TermScreen* s) {
    s->need_full = true;
    s->cursor = TermScreen::Cursor{};
    s->region = TermScreen::Region{};
    s->pen = PEN_DEFAULT;
}
