// ANSI art in two steps, as a terminal keeps its parser apart from its
// state: the sequence reader cuts the bytes into characters, the few
// control bytes that move the cursor, and whole control sequences with
// their parameters; the screen acts on them (cursor, pen, cells). The art
// reader (tools/art.h) runs one into the other; a reader of other art
// extends either side alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/art.h"
#include "tools/screenpack.h"
#include "tools/tool_error.h"

const int ANSI_MAX_PARAMS = 16;   // parameters kept of a sequence; more are read and dropped
const int ANSI_PARAM_MAX = 9999;  // a larger number counts as this

enum class AnsiKind {
    Char,            // a byte to draw (control bytes other than those below are glyphs)
    CarriageReturn,  // CR
    LineFeed,        // LF
    Tab,             // HT
    Sequence,        // ESC [ parameters final
};

struct AnsiToken {
    AnsiKind kind = AnsiKind::Char;
    uint8_t ch = 0;      // Char: the byte
    uint8_t final = 0;   // Sequence: the final byte ('m', 'H', ...)
    uint8_t marker = 0;  // Sequence: a private marker after the bracket ('?', '='), else 0
    int count = 0;       // Sequence: parameters given
    int params[ANSI_MAX_PARAMS] = {};  // -1 where a parameter is empty (its default holds)
    int line = 1;        // where the token starts: 1-based line and column of the text
    int column = 1;
};

// A parameter, or dflt where it is missing or empty.
inline int ansi_param(const AnsiToken& t, int k, int dflt) {
    return k < t.count && t.params[k] >= 0 ? t.params[k] : dflt;
}

struct AnsiReader {
    const uint8_t* data;
    size_t size;  // the art's bytes (without its SAUCE record)
    size_t pos;
    int line;
    size_t line_start;
};

void ansi_reader_start(AnsiReader* r, const uint8_t* data, size_t size);
// The next token: 1 with *t; 0 at the end of the data or at Ctrl-Z (which
// ends the text); -1 with *err for an escape character not followed by '['
// or a sequence without its final byte.
int ansi_read(AnsiReader* r, AnsiToken* t, ToolError* err);

// The pen that characters are drawn with: PC colours (0-7, bold adds 8).
struct AnsiPen {
    int fg = 7, bg = 0;
    int bold = 0, blink = 0, reverse = 0, conceal = 0;
};

// The canvas of art that is width columns wide and grows downwards as the
// cursor writes (at most ART_MAX_ROWS rows).
struct AnsiScreen {
    int width = 80;
    std::vector<ScreenCell> cells;  // rows * width, cells nothing wrote have written == 0
    int rows = 0;                   // rows with something written
    int row = 0, col = 0;
    int saved_row = 0, saved_col = 0;
    AnsiPen pen;
    // A sequence asked for a bright background (100-107, or a 256-colour or
    // RGB one nearest to a bright colour): the art means bit 7 as that.
    int bright_backgrounds = 0;
};

void ansi_screen_start(AnsiScreen* s, int width);
// Acts on one token: 1, or 0 with *err when a character falls beyond the
// rows that are read.
int ansi_screen_apply(AnsiScreen* s, const AnsiToken& t, ToolError* err);
// The attribute byte that the pen draws with.
uint8_t ansi_pen_attribute(const AnsiPen& pen);
