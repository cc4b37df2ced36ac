/*
 * Turns the bytes of ANSI art into a grid of coloured cells in two stages, with an AnsiToken
 * passed between them. ansi_read takes one token per call from the bytes, and ansi_screen_apply
 * acts on it by moving the cursor, changing the pen or drawing a cell. Each stage's record needs
 * its start function first. The pen lasts from token to token and becomes an attribute byte only
 * when a character is drawn, so a colour change leaves earlier cells alone.
 */
#include "tools/ansi.h"

#include <algorithm>

#include "platform/ansi_colors.h"

void ansi_reader_start(AnsiReader* r, const uint8_t* data, size_t size) {
    // The bytes are not copied, so they must outlive the reader.
    r->data = data;
    r->size = size;
    r->pos = 0;
    r->line = 1;
    r->line_start = 0;
}

int ansi_read(AnsiReader* r, AnsiToken* t, ToolError* err) {
    if (r->pos >= r->size || r->data[r->pos] == 0x1A) return 0;
    const uint8_t* data = r->data;
    const size_t size = r->size;
    size_t i = r->pos;
    uint8_t b = data[i];
    t->line = r->line;
    t->column = static_cast<int>(i - r->line_start) + 1;
    t->count = 0;
    t->marker = 0;
    t->final = 0;
    t->ch = b;
    switch (b) {
    case '\r': t->kind = AnsiKind::CarriageReturn; break;
    case '\n':
        t->kind = AnsiKind::LineFeed;
        ++r->line;
        r->line_start = i + 1;
        break;
    case '\t': t->kind = AnsiKind::Tab; break;
    case 0x1B: break;
    default: t->kind = AnsiKind::Char; break;
    }
    if (b != 0x1B) {
        r->pos = i + 1;
        return 1;
    }
    // ESC [ marker? parameters final
    if (i + 1 >= size || data[i + 1] != '[') {
        // r->pos still points at the escape character, so another call after an error reports the
        // same one.
        tool_error(err, t->line, t->column, "escape character not followed by '['");
        return -1;
    }
    t->kind = AnsiKind::Sequence;
    size_t j = i + 2;
    if (j < size && (data[j] == '?' || data[j] == '=')) t->marker = data[j++];
    int value = -1;  // -1: no digits yet
    for (; j < size; ++j) {
        uint8_t c = data[j];
        if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value) * 10 + (c - '0');
            // Capping after each digit keeps a long run of digits from overflowing value.
            if (value > ANSI_PARAM_MAX) value = ANSI_PARAM_MAX;
        } else if (c == ';') {
            if (t->count < ANSI_MAX_PARAMS) t->params[t->count++] = value;
            value = -1;
        } else {
            break;
        }
    }
    if (j >= size || data[j] < 0x40 || data[j] > 0x7E) {
        tool_error(err, t->line, t->column, "escape sequence without its final letter");
        return -1;
    }
    // The last parameter has no semicolon behind it, so it is stored here. 1;;31 yields 1, -1, 31;
    // a sequence without parameters keeps count at 0.
    if ((value >= 0 || t->count > 0) && t->count < ANSI_MAX_PARAMS) t->params[t->count++] = value;
    t->final = data[j];
    r->pos = j + 1;
    return 1;
}

void ansi_screen_start(AnsiScreen* s, int width) {
    *s = AnsiScreen();
    // width must be at least 1, since wrapping and cell indexes depend on it.
    s->width = width;
}

uint8_t ansi_pen_attribute(const AnsiPen& pen) {
    int f = pen.fg | (pen.bold ? 8 : 0);
    int k = pen.bg;
    if (pen.reverse) {
        // Bold brightens the colour that ends up in front: fg 4 and bg 1 with bold and reverse
        // give 0x49.
        f = pen.bg | (pen.bold ? 8 : 0);
        k = pen.fg;
    }
    if (pen.conceal) f = k;
    return static_cast<uint8_t>(f | (k << 4) | (pen.blink ? 0x80 : 0));
}

namespace {

// col must be below width, or the index falls into the next row. The pointer holds only until the
// next resize.
ScreenCell* cell_at(AnsiScreen* s, int row, int col) {
    size_t need = static_cast<size_t>(row + 1) * s->width;
    if (s->cells.size() < need) s->cells.resize(need, ScreenCell{});
    return &s->cells[static_cast<size_t>(row) * s->width + col];
}

void select_graphic_rendition(AnsiScreen* s, const AnsiToken& t) {
    AnsiPen* pen = &s->pen;
    int count = t.count == 0 ? 1 : t.count;  // ESC [ m is ESC [ 0 m
    for (int k = 0; k < count; ++k) {
        // An empty parameter counts as 0 and resets the pen, so 1;;31 ends without bold.
        int p = ansi_param(t, k, 0);
        if (p == 0) {
            *pen = AnsiPen();
        } else if (p == 1) {
            pen->bold = 1;
        } else if (p == 5 || p == 6) {
            pen->blink = 1;
        } else if (p == 7) {
            pen->reverse = 1;
        } else if (p == 8) {
            pen->conceal = 1;
        } else if (p == 22) {
            pen->bold = 0;
        } else if (p == 25) {
            pen->blink = 0;
        } else if (p == 27) {
            pen->reverse = 0;
        } else if (p == 28) {
            pen->conceal = 0;
        } else if (p >= 30 && p <= 37) {
            pen->fg = ansi_to_pc(p - 30);
        } else if (p == 39) {
            pen->fg = 7;
        } else if (p >= 40 && p <= 47) {
            pen->bg = ansi_to_pc(p - 40);
        } else if (p == 49) {
            pen->bg = 0;
        } else if (p >= 90 && p <= 97) {
            // The bright bit sits in fg itself, so a later 22 does not remove it.
            pen->fg = 8 | ansi_to_pc(p - 90);
        } else if (p >= 100 && p <= 107) {
            pen->bg = 8 | ansi_to_pc(p - 100);  // a bright background: the attribute's bit 7
            s->bright_backgrounds = 1;
        } else if (p == 38 || p == 48) {
            // 38;5;N and 38;2;R;G;B (48 for the background), to the nearest
            // of the PC's 16 colours; their numbers are no attributes.
            int form = ansi_param(t, k + 1, -1);
            int colour = -1;
            if (form == 5 && k + 2 < count) {
                colour = pc_colour_of_256(std::min(ansi_param(t, k + 2, 0), 255));
                // In 38;5;196;1 this moves k to the 196, and the loop's own step then reaches the
                // 1, read as bold.
                k += 2;
            } else if (form == 2 && k + 4 < count) {
                auto level = [&](int i) { return std::min(ansi_param(t, k + i, 0), 255); };
                colour = pc_nearest_colour(level(2), level(3), level(4));
                k += 4;
            } else {
                k = count;  // a form not known: the rest of the sequence is its data
            }
            if (colour >= 0 && p == 38) pen->fg = colour;
            if (colour >= 0 && p == 48) pen->bg = colour;
            if (colour >= 8 && p == 48) s->bright_backgrounds = 1;
        }
    }
}

void control_sequence(AnsiScreen* s, const AnsiToken& t) {
    if (t.marker) return;  // modes such as ESC [ ? 7 h change nothing drawn
    int n = ansi_param(t, 0, 1);
    switch (t.final) {
    case 'A': s->row = s->row - n < 0 ? 0 : s->row - n; break;
    // The cursor may rest on ART_MAX_ROWS, one below the last row; only drawing there is an error.
    case 'B': s->row = s->row + n < ART_MAX_ROWS ? s->row + n : ART_MAX_ROWS; break;
    case 'C': s->col = s->col + n < 10000 ? s->col + n : 10000; break;
    case 'D': s->col = s->col - n < 0 ? 0 : s->col - n; break;
    case 'H':
    case 'f':
        // Positions in the sequence count from 1: 5;10 gives row 4, column 9.
        s->row = ansi_param(t, 0, 1) - 1;
        s->col = ansi_param(t, 1, 1) - 1;
        if (s->row < 0) s->row = 0;
        if (s->col < 0) s->col = 0;
        if (s->col >= s->width) s->col = s->width - 1;
        break;
    case 's':
        s->saved_row = s->row;
        s->saved_col = s->col;
        break;
    case 'u':
        s->row = s->saved_row;
        s->col = s->saved_col;
        break;
    case 'J':
        // Only parameter 2 clears; the pen and the saved position stay.
        if (ansi_param(t, 0, 0) == 2) {
            s->cells.clear();
            s->rows = 0;
            s->row = s->col = 0;
        }
        break;
    case 'K':
        // Rows below the last one drawn have nothing to erase, and skipping them keeps the grid
        // from growing.
        if (ansi_param(t, 0, 0) == 0 && s->row < s->rows) {
            for (int c = s->col; c < s->width; ++c) *cell_at(s, s->row, c) = ScreenCell{};
        }
        break;
    case 'm': select_graphic_rendition(s, t); break;
    default: break;  // other sequences draw nothing
    }
}

}  // namespace

int ansi_screen_apply(AnsiScreen* s, const AnsiToken& t, ToolError* err) {
    switch (t.kind) {
    case AnsiKind::CarriageReturn: s->col = 0; return 1;
    case AnsiKind::LineFeed:
        if (s->row < ART_MAX_ROWS) ++s->row;
        s->col = 0;
        return 1;
    // Column 10 goes to 16. The stop may lie past the last column; the next character then wraps.
    case AnsiKind::Tab: s->col = (s->col / 8 + 1) * 8; return 1;
    case AnsiKind::Sequence: control_sequence(s, t); return 1;
    case AnsiKind::Char: break;
    }
    // Drawing wraps at once, so only a tab or a cursor sequence leaves the column this far right.
    // The row check comes after, as this wrap can reach ART_MAX_ROWS.
    if (s->col >= s->width) {
        s->col = 0;
        ++s->row;
    }
    if (s->row >= ART_MAX_ROWS) {
        tool_error(err, t.line, t.column, "art taller than %d rows", ART_MAX_ROWS);
        return 0;
    }
    ScreenCell* c = cell_at(s, s->row, s->col);
    uint8_t attr = ansi_pen_attribute(s->pen);
    *c = ScreenCell{};
    c->written = 1;
    c->ch = t.ch;
    c->fg = static_cast<int8_t>(attr & 0x0F);
    c->bg = static_cast<int8_t>((attr >> 4) & 7);
    // Bit 7 is kept apart from bg: 0x9E gives fg 14, bg 1, blink 1. bright_backgrounds records
    // that the art means it as a bright background.
    c->blink = static_cast<uint8_t>(attr >> 7);
    // Line feeds after the last drawn character add no rows.
    if (s->row + 1 > s->rows) s->rows = s->row + 1;
    // The cursor goes on to the next row at once after the last column.
    if (++s->col == s->width) {
        // A full row followed by CR LF therefore leaves an empty row below it.
        s->col = 0;
        if (s->row < ART_MAX_ROWS) ++s->row;
    }
    return 1;
}
