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

// The terminal's own row of a PC row.
int screen_row(Ctx& x, int r) { return x.g.oy + trow(x, r); }

// The lowest row that a line feed moves the cursor to without scrolling:
// the bottom of the scroll region in force, else the terminal's last row.
int feed_bottom(Ctx& x) { return x.s.region.top >= 0 ? screen_row(x, x.s.region.bottom) : x.g.rows - 1; }

std::string expanded(const char* cap) {
    std::string s;
    term_put(&s, cap);
    return s;
}

// Blanks over the cells of row r from column `from` up to `to`, where each
// shows a blank that the pen held draws alike: a way right that changes
// nothing. False where one does not.
bool blanks_over(Ctx& x, int r, int from, int to, std::string* way) {
    if (x.s.pen == PEN_DEFAULT) return false;
    for (int c = from; c < to; ++c) {
        const Cell& shown = x.s.cells[r * PC_TEXT_COLS + c];
        if (shown.attr == PEN_DEFAULT || !pc_blank_glyph(shown.ch) || !blanks_look_alike(x.s.style, x.s.pen, shown.attr))
            return false;
    }
    way->append(static_cast<size_t>(to - from), ' ');
    return true;
}

// Moves the cursor by the shortest way the terminal offers: cup, or from
// where the cursor is known to be a line down, a carriage return and a
// move right, or blanks written over blanks.
void move_to(Ctx& x, int r, int c) {
    TermScreen::Cursor& cur = x.s.cursor;
    if (cur.r == r && cur.c == c) return;
    std::string best = expanded(tiparm(x.caps.cup, screen_row(x, r), x.g.ox + c));
    const int from = cur.r >= 0 ? screen_row(x, cur.r) : -1, to = screen_row(x, r);
    std::string way;
    bool near = from == to;
    if (from >= 0 && to == from + 1 && x.caps.cud1 && from != feed_bottom(x) && from < x.g.rows - 1) {
        way = expanded(x.caps.cud1);
        near = true;
    }
    if (near && c != cur.c) {
        std::string across = "\r";
        if (x.g.ox + c > 0) across = x.caps.cuf ? across + expanded(tiparm(x.caps.cuf, x.g.ox + c)) : best;
        std::string over = "\r";
        if (x.g.ox == 0 && blanks_over(x, r, 0, c, &over) && over.size() < across.size()) across = over;
        if (c > cur.c) {
            std::string right;
            if (x.caps.cuf) right = expanded(tiparm(x.caps.cuf, c - cur.c));
            std::string spaces;
            if (blanks_over(x, r, cur.c, c, &spaces) && (right.empty() || spaces.size() < right.size())) right = spaces;
            if (!right.empty() && right.size() < across.size()) across = right;
        }
        way += across;
    }
    x.out += near && way.size() < best.size() ? way : best;
    cur.r = r;
    cur.c = c;
}

// ------------------------------------------------------------ text frames

constexpr uint8_t FULL_BLOCK = 0xDB;

bool looks_same(Ctx& x, const Cell& a, const Cell& b) {
    if (pc_blank_glyph(a.ch) && pc_blank_glyph(b.ch)) return blanks_look_alike(x.s.style, a.attr, b.attr);
    return a.ch == b.ch && a.attr == b.attr;
}

constexpr uint8_t LOWER_HALF = 0xDC, LEFT_HALF = 0xDD, RIGHT_HALF = 0xDE, UPPER_HALF = 0xDF;

// A block glyph without colours. Its parts show the paper where their
// colour is the paper's and reverse video where it is any other: parts of
// one look make a blank in that look; parts of both make a cell in reverse
// video whose glyph covers the paper's part. Where the font has no such
// glyph the cell still shows reverse video, an edge of what it borders,
// never a blank of the paper. A blinking block keeps its glyph, on which
// alone the blink shows.
Cell mono_block(const ColorStyle& style, Cell c) {
    if ((c.attr & 0x80) && !style.intensity) return c;
    const bool fg = (c.attr & 15) != style.paper, bg = ((c.attr >> 4) & (style.intensity ? 15 : 7)) != style.paper;
    bool first, second;    // whether the upper (left) and the lower (right) part stand out
    bool stacked = false;  // upper and lower parts, not left and right
    switch (c.ch) {
        case FULL_BLOCK: first = second = fg; break;
        case UPPER_HALF: first = fg, second = bg, stacked = true; break;
        case LOWER_HALF: first = bg, second = fg, stacked = true; break;
        case LEFT_HALF: first = fg, second = bg; break;
        case RIGHT_HALF: first = bg, second = fg; break;
        default: return c;
    }
    const uint8_t reverse = static_cast<uint8_t>((style.paper == 0 ? 7 : 0) << 4);
    if (first == second) return Cell{0x20, first ? reverse : static_cast<uint8_t>(style.paper << 4)};
    if (stacked) return Cell{first ? LOWER_HALF : UPPER_HALF, reverse};
    return Cell{first ? RIGHT_HALF : LEFT_HALF, reverse};
}

// A cell of video memory. Without colours a blank shows only its
// background (its foreground would underline or embolden nothing), and a
// block glyph its parts as mono_block draws them.
Cell video_cell(Ctx& x, const uint8_t* mem, int i) {
    Cell c{mem[2 * i], mem[2 * i + 1]};
    if (x.s.style.mode != ColorMode::Mono) return c;
    c = mono_block(x.s.style, c);
    if (pc_blank_glyph(c.ch)) c.attr = blank_pen(x.s.style, c.attr);
    return c;
}

bool row_matches(Ctx& x, const uint8_t* mem, int new_row, int old_row) {
    for (int c = 0; c < PC_TEXT_COLS; ++c)
        if (!looks_same(x, video_cell(x, mem, new_row * PC_TEXT_COLS + c), x.s.cells[old_row * PC_TEXT_COLS + c]))
            return false;
    return true;
}

// Whether an erase paints in the pen's background: the terminal says so
// (bce) and the pens have colours (without them a background is reverse
// video, which an erase does not keep).
bool erase_in_pen(Ctx& x) { return x.caps.bce && x.s.style.mode != ColorMode::Mono; }

// Whether the 80 columns are the terminal's whole width, so that what
// reaches the end of a terminal line stays inside them.
bool spans_width(Ctx& x) { return x.g.ox == 0 && x.g.cols == PC_TEXT_COLS; }

// Whether blanks of this attribute may be erased: in a pen of their
// background, or where they look as the terminal's own blanks do (without
// colours, on the paper), in the terminal's own colours. `to_end`: up to
// the end of the terminal's line.
bool can_erase(Ctx& x, int attr, bool to_end) {
    if (erase_in_pen(x) && pen_erases(x.s.style, attr) && (!to_end || spans_width(x))) return true;
    return blanks_look_alike(x.s.style, PEN_DEFAULT, attr);
}

// Sets the pen that erases blanks of this attribute as they look.
void pen_for_erase(Ctx& x, int attr, bool to_end) {
    if (!erase_in_pen(x) || (to_end && !spans_width(x)))
        set_pen(x, PEN_DEFAULT);
    else if (x.s.pen == PEN_DEFAULT || !blanks_look_alike(x.s.style, x.s.pen, attr))
        set_pen(x, blank_pen(x.s.style, attr));
}

// The pen that the rows a scroll uncovers are erased with: the one held
// where its background is the one most of their cells have, else the
// first pen those rows are drawn with in that background.
int uncovered_pen(Ctx& x, const uint8_t* mem, int first, int rows) {
    const int backgrounds = x.s.style.intensity ? 16 : 8;
    int count[16] = {}, first_pen[16], first_blank[16];
    for (int b = 0; b < 16; ++b) first_pen[b] = first_blank[b] = -1;
    for (int i = first * PC_TEXT_COLS; i < (first + rows) * PC_TEXT_COLS; ++i) {
        const Cell cell = video_cell(x, mem, i);
        const int bg = (cell.attr >> 4) & (backgrounds - 1);
        ++count[bg];
        int& slot = pc_blank_glyph(cell.ch) ? first_blank[bg] : first_pen[bg];
        if (slot < 0 && cell.ch != FULL_BLOCK) slot = pc_blank_glyph(cell.ch) ? blank_pen(x.s.style, cell.attr) : cell.attr;
    }
    int best = 0;
    for (int b = 1; b < backgrounds; ++b)
        if (count[b] > count[best]) best = b;
    const int held = x.s.pen;
    if (held != PEN_DEFAULT && blanks_look_alike(x.s.style, held, best << 4)) return held;
    if (first_pen[best] >= 0) return first_pen[best];
    return first_blank[best] >= 0 ? first_blank[best] : best << 4;
}

// Scrolls the region in force by k lines: the parameterised form where it
// is shorter than the single one repeated.
void put_scroll(Ctx& x, const char* one, const char* many, int k) {
    std::string repeated, once;
    if (one)
        for (int i = 0; i < k; ++i) repeated += expanded(one);
    if (many) once = expanded(tiparm(many, k));
    x.out += !one || (many && once.size() < repeated.size()) ? once : repeated;
}

// A scroll of the rows top to bottom by k rows (up where k > 0), k 0 for none.
struct Scroll {
    int k = 0, top = 0, bottom = 0;
};

// Finds a block of rows that moved up or down by any number of rows, for
// the terminal to move, so that only the rows it uncovers are drawn.
Scroll find_scroll(Ctx& x, const uint8_t* mem) {
    const bool up = x.caps.ind || x.caps.indn, down = x.caps.ri || x.caps.rin;
    if (!x.caps.csr || (!up && !down)) return Scroll{};
    // match[r][o]: the snapshot's row r looks as the terminal's row o does.
    bool match[PC_TEXT_ROWS][PC_TEXT_ROWS];
    for (int r = 0; r < PC_TEXT_ROWS; ++r)
        for (int o = 0; o < PC_TEXT_ROWS; ++o) match[r][o] = row_matches(x, mem, r, o);
    int best_gain = 2, best_k = 0, best_start = 0, best_len = 0;
    for (int d = 1; d < PC_TEXT_ROWS; ++d) {
        for (int k : {d, -d}) {
            if (k > 0 ? !up : !down) continue;
            const int end = k > 0 ? PC_TEXT_ROWS - k : PC_TEXT_ROWS;
            int r = k > 0 ? 0 : -k;
            while (r < end) {
                int start = r, gain = 0;
                while (r < end && match[r][r + k]) {
                    if (!match[r][r]) ++gain;
                    ++r;
                }
                if (gain > best_gain) {
                    best_gain = gain;
                    best_k = k;
                    best_start = start;
                    best_len = r - start;
                }
                if (r == start) ++r;
            }
        }
    }
    if (best_k == 0) return Scroll{};
    const int k = best_k > 0 ? best_k : -best_k;
    Scroll sc{best_k, best_k > 0 ? best_start : best_start - k,
              best_k > 0 ? best_start + best_len - 1 + k : best_start + best_len - 1};
    if (x.s.dropped >= sc.top && x.s.dropped <= sc.bottom) return Scroll{};  // not one block on the terminal
    return sc;
}

// Lets the terminal move the block.
void apply_scroll(Ctx& x, const uint8_t* mem, const Scroll& sc) {
    const int best_k = sc.k, top = sc.top, bottom = sc.bottom, k = best_k > 0 ? best_k : -best_k;
    if (x.s.region.top != top || x.s.region.bottom != bottom) {
        put(x, tiparm(x.caps.csr, screen_row(x, top), screen_row(x, bottom)));
        x.s.region.top = top;
        x.s.region.bottom = bottom;
        x.s.cursor.r = x.s.cursor.c = -1;
    }
    // Uncovered rows take the pen's background: the one they are drawn
    // with where the terminal erases in it and nothing beside the 80
    // columns takes it, else the terminal's own colours.
    const int first_uncovered = best_k > 0 ? bottom - k + 1 : top;
    const int pen = erase_in_pen(x) && spans_width(x) ? uncovered_pen(x, mem, first_uncovered, k) : PEN_DEFAULT;
    set_pen(x, pen_erases(x.s.style, pen) ? pen : PEN_DEFAULT);  // an underline is not erased with
    Cell uncovered = x.s.pen == PEN_DEFAULT ? Cell{0x20, PEN_DEFAULT} : Cell{0x20, x.s.pen};
    Cell* cells = x.s.cells;
    const size_t moved = sizeof(Cell) * PC_TEXT_COLS * (bottom - top + 1 - k);
    if (best_k > 0) {
        if (x.s.cursor.r != bottom) move_to(x, bottom, 0);  // any column of the bottom row will do
        put_scroll(x, x.caps.ind, x.caps.indn, k);
        std::memmove(&cells[top * PC_TEXT_COLS], &cells[(top + k) * PC_TEXT_COLS], moved);
    } else {
        if (x.s.cursor.r != top) move_to(x, top, 0);  // any column of the top row
        put_scroll(x, x.caps.ri, x.caps.rin, k);
        std::memmove(&cells[(top + k) * PC_TEXT_COLS], &cells[top * PC_TEXT_COLS], moved);
    }
    for (int i = first_uncovered * PC_TEXT_COLS; i < (first_uncovered + k) * PC_TEXT_COLS; ++i) cells[i] = uncovered;
}

// Writes one cell at the cursor; returns where its glyph starts in the
// output (after any change of pen).
size_t draw_cell(Ctx& x, const Cell& cell, Cell& shown) {
    if (pc_blank_glyph(cell.ch) && x.s.pen != PEN_DEFAULT && blanks_look_alike(x.s.style, x.s.pen, cell.attr)) {
        x.out.push_back(' ');
        shown = Cell{0x20, x.s.pen};
        return x.out.size() - 1;
    }
    // A full block as a blank of its colour: blocks side by side and row
    // under row then join without the seams that some fonts leave.
    int solid = cell.ch == FULL_BLOCK ? solid_pen(x.s.style, cell.attr) : -1;
    set_pen(x, solid >= 0 ? solid : cell.attr);
    const size_t at = x.out.size();
    if (solid >= 0)
        x.out.push_back(' ');
    else
        glyph_append(x.out, cell.ch);
    shown = cell;
    return at;
}

// The glyph just written, `more` times again, as the terminal's repeat
// (rep) where that is shorter. rep takes the character itself: it is
// expanded with a stand-in, which must be its first byte, and the glyph
// written in its place.
bool repeat_glyph(Ctx& x, size_t glyph_at, int more) {
    if (!x.caps.rep) return false;
    constexpr char STAND_IN = 'X';
    const std::string e = expanded(tiparm(x.caps.rep, STAND_IN, more + 1));
    if (e.empty() || e[0] != STAND_IN || e.find(STAND_IN, 1) != std::string::npos) return false;
    if (e.size() - 1 >= (x.out.size() - glyph_at) * static_cast<size_t>(more)) return false;
    x.out.append(e, 1, std::string::npos);
    return true;
}

// Erases from PC column c of row r to the end of the terminal's line, in
// a pen that draws the blank as it looks.
void erase_to_end(Ctx& x, int r, int c, int attr) {
    move_to(x, r, c);
    pen_for_erase(x, attr, true);
    put(x, x.caps.el);
    for (int i = r * PC_TEXT_COLS + c; i < (r + 1) * PC_TEXT_COLS; ++i) x.s.cells[i] = Cell{0x20, x.s.pen};
}

// The terminal's bottom right cell where writing it would scroll the
// screen (no xenl): its glyph is written one column to the left and moved
// into place by inserting a blank before it, over which the cell to its
// left is written. Left as it is without a way to insert.
void draw_last_cell(Ctx& x, const uint8_t* mem, int r) {
    const int last = x.g.cols - 1 - x.g.ox;
    if (last < 1 || last >= PC_TEXT_COLS || (!x.caps.ich1 && !x.caps.ich)) return;
    const int base = r * PC_TEXT_COLS;
    const Cell cell = video_cell(x, mem, base + last), left = video_cell(x, mem, base + last - 1);
    if (looks_same(x, cell, x.s.cells[base + last])) return;
    Cell drawn;
    move_to(x, r, last - 1);
    draw_cell(x, cell, drawn);
    x.s.cursor.c = last;
    move_to(x, r, last - 1);
    // The inserted blank takes the pen's background: the default's, so
    // that nothing is left of it but what is written over it.
    set_pen(x, PEN_DEFAULT);
    put(x, x.caps.ich1 ? x.caps.ich1 : tiparm(x.caps.ich, 1));
    draw_cell(x, left, x.s.cells[base + last - 1]);
    x.s.cells[base + last] = drawn;
    x.s.cursor.c = last;
}

void draw_row(Ctx& x, const uint8_t* mem, int r) {
    const int base = r * PC_TEXT_COLS;
    // Where the row's trailing blanks of one look begin: what differs
    // there is erased to the end of the line.
    int tail = PC_TEXT_COLS;
    const Cell last_cell = video_cell(x, mem, base + PC_TEXT_COLS - 1);
    if (x.caps.el && pc_blank_glyph(last_cell.ch) && can_erase(x, last_cell.attr, true)) {
        tail = PC_TEXT_COLS - 1;
        while (tail > 0) {
            const Cell before = video_cell(x, mem, base + tail - 1);
            if (!pc_blank_glyph(before.ch) || !blanks_look_alike(x.s.style, before.attr, last_cell.attr)) break;
            --tail;
        }
    }
    const bool bottom_row = screen_row(x, r) == x.g.rows - 1;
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
            if (i >= tail) {
                // Erased when that is shorter than writing what differs
                // (or where the last cell cannot be written), from where
                // the cursor stands in the blanks already.
                int differing = 0;
                for (int j = i; j < PC_TEXT_COLS; ++j)
                    if (!looks_same(x, video_cell(x, mem, base + j), x.s.cells[base + j])) ++differing;
                if (differing >= 3 || (bottom_row && !x.caps.xenl)) {
                    const TermScreen::Cursor& cur = x.s.cursor;
                    erase_to_end(x, r, cur.r == r && cur.c >= tail && cur.c < i ? cur.c : i, cell.attr);
                    return;
                }
            }
            // A run of blanks in one background is erased, not written.
            if (pc_blank_glyph(cell.ch) && x.caps.ech && can_erase(x, cell.attr, false)) {
                int n = 1;
                for (; i + n < PC_TEXT_COLS; ++n) {
                    const Cell next = video_cell(x, mem, base + i + n);
                    if (!pc_blank_glyph(next.ch) || !blanks_look_alike(x.s.style, next.attr, cell.attr)) break;
                }
                if (n >= 6) {
                    move_to(x, r, i);
                    pen_for_erase(x, cell.attr, false);
                    put(x, tiparm(x.caps.ech, n));
                    for (int j = 0; j < n; ++j) x.s.cells[base + i + j] = Cell{0x20, x.s.pen};
                    i += n;
                    continue;
                }
            }
            // Writing the terminal's bottom right cell would scroll it.
            const int writable = bottom_row && !x.caps.xenl && x.g.ox + PC_TEXT_COLS >= x.g.cols ? x.g.cols - 1 - x.g.ox
                                                                                                : PC_TEXT_COLS;
            if (i >= writable) {
                ++i;
                continue;
            }
            // A run of one character in one attribute.
            int n = 1;
            while (i + n <= last && i + n < writable) {
                const Cell next = video_cell(x, mem, base + i + n);
                if (next.ch != cell.ch || next.attr != cell.attr) break;
                ++n;
            }
            move_to(x, r, i);
            Cell* shown = &x.s.cells[base + i];
            const size_t glyph_at = draw_cell(x, cell, shown[0]);
            if (n > 1 && !repeat_glyph(x, glyph_at, n - 1)) {
                const std::string glyph = x.out.substr(glyph_at);
                for (int j = 1; j < n; ++j) x.out += glyph;
            }
            for (int j = 1; j < n; ++j) shown[j] = shown[0];
            x.s.cursor.c += n;
            if (x.g.ox + x.s.cursor.c >= x.g.cols) x.s.cursor.r = x.s.cursor.c = -1;
            i += n;
        }
        c = last + 1;
    }
    if (bottom_row && !x.caps.xenl && x.g.ox + PC_TEXT_COLS >= x.g.cols) draw_last_cell(x, mem, r);
}

// The first cell of row r that the terminal does not show yet, or -1.
int first_differing(Ctx& x, const uint8_t* mem, int r) {
    for (int c = 0; c < PC_TEXT_COLS; ++c)
        if (!looks_same(x, video_cell(x, mem, r * PC_TEXT_COLS + c), x.s.cells[r * PC_TEXT_COLS + c])) return c;
    return -1;
}

// Whether the pen held draws the cell as it is, with no change.
bool held_pen_draws(Ctx& x, const Cell& cell) {
    if (x.s.pen == PEN_DEFAULT) return false;
    if (pc_blank_glyph(cell.ch)) return blanks_look_alike(x.s.style, x.s.pen, cell.attr);
    const int solid = cell.ch == FULL_BLOCK ? solid_pen(x.s.style, cell.attr) : -1;
    return x.s.pen == (solid >= 0 ? solid : cell.attr);
}

// Draws the rows that changed from row `from` to row `to`, top to bottom,
// but a row that starts in the pen the terminal holds before one that
// would change it: two rows in two colours cost one change of pen, not
// two. With `held_only` only the rows that start in the pen held, while
// there are any.
void draw_rows(Ctx& x, const uint8_t* mem, int from, int to, bool held_only) {
    int start[PC_TEXT_ROWS];
    for (int r = 0; r < PC_TEXT_ROWS; ++r)
        start[r] = r < from || r > to || r == x.s.dropped ? -1 : first_differing(x, mem, r);
    for (;;) {
        int pick = -1;
        for (int r = 0; r < PC_TEXT_ROWS; ++r) {
            if (start[r] < 0) continue;
            if (held_pen_draws(x, video_cell(x, mem, r * PC_TEXT_COLS + start[r]))) {
                pick = r;
                break;
            }
            if (pick < 0 && !held_only) pick = r;
        }
        if (pick < 0) return;
        draw_row(x, mem, pick);
        start[pick] = -1;
    }
}

void full_clear(Ctx& x) {
    reset_region(x);
    x.out += "\x1b[m";
    x.s.pen = PEN_DEFAULT;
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
// it hides nothing: the last blank cell of the screen that looks as the
// terminal's own blanks do (a cursor over a bar in reverse video or in a
// colour would cut a hole into it), else the last blank cell.
void park_cursor(Ctx& x) {
    for (bool plain_only : {true, false})
        for (int r = PC_TEXT_ROWS - 1; r >= 0; --r) {
            if (r == x.s.dropped) continue;
            for (int c = PC_TEXT_COLS - 1; c >= 0; --c) {
                const Cell& shown = x.s.cells[r * PC_TEXT_COLS + c];
                if (!pc_blank_glyph(shown.ch)) continue;
                if (plain_only && shown.attr != PEN_DEFAULT && !blanks_look_alike(x.s.style, PEN_DEFAULT, shown.attr))
                    continue;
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
    if (x.snap.intensity != x.s.style.intensity) {
        x.s.style.intensity = x.snap.intensity;
        x.s.need_full = true;
    }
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
        int paper = paper_of(mem, PC_TEXT_CELLS, x.s.style.intensity);
        if (paper != x.s.style.paper) {
            x.s.style.paper = paper;
            x.s.need_full = true;
        }
    }
    if (x.s.need_full) {
        full_clear(x);
        x.s.need_full = false;
    }
    const Scroll sc = find_scroll(x, mem);
    if (sc.k != 0) {
        // The scroll may change the pen for the rows it uncovers: the rows
        // beside it that start in the pen held come first.
        draw_rows(x, mem, 0, sc.top - 1, true);
        draw_rows(x, mem, sc.bottom + 1, PC_TEXT_ROWS - 1, true);
        apply_scroll(x, mem, sc);
    }
    draw_rows(x, mem, 0, PC_TEXT_ROWS - 1, false);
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
