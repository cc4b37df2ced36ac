// The terminal's drawing as a function: a snapshot of the PC and a
// terminal description in, the bytes for the terminal out. Each case draws
// a first frame (whatever it takes), then changes the PC's screen and
// checks the bytes of the second frame exactly: what a change costs.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "platform/terminal/draw.h"

namespace {

// xterm's capabilities, as its terminfo entry spells them.
TermCaps xterm_caps() {
    TermCaps c;
    c.cup = "\x1b[%i%p1%d;%p2%dH";
    c.clear = "\x1b[H\x1b[2J";
    c.civis = "\x1b[?25l";
    c.cnorm = "\x1b[?12l\x1b[?25h";
    c.csr = "\x1b[%i%p1%d;%p2%dr";
    c.ind = "\n";
    c.ri = "\x1bM";
    c.ech = "\x1b[%p1%dX";
    c.cuf = "\x1b[%p1%dC";
    c.set_style = "\x1b[%p1%d q";
    c.bce = true;
    c.xenl = true;
    return c;
}

// A terminal that can do no more than place its cursor and clear.
TermCaps plain_caps() {
    TermCaps c;
    c.cup = "\x1b[%i%p1%d;%p2%dH";
    c.clear = "\x1b[H\x1b[2J";
    return c;
}

// The PC's screen of a case: text cells, cursor, mode.
struct Pc {
    uint8_t text[PC_TEXT_CELLS * 2];
    uint8_t frame[64000] = {};
    uint8_t dac[768] = {};
    uint8_t row = 0, col = 0, start = 0x20, end = 0;  // the cursor, hidden
    Pc() {
        for (int i = 0; i < PC_TEXT_CELLS; ++i) {
            text[2 * i] = ' ';
            text[2 * i + 1] = 0x07;
        }
    }
    void put(int row_, int col_, const char* s, uint8_t attr = 0x07) {
        for (int i = 0; s[i]; ++i) {
            text[2 * (row_ * PC_TEXT_COLS + col_ + i)] = static_cast<uint8_t>(s[i]);
            text[2 * (row_ * PC_TEXT_COLS + col_ + i) + 1] = attr;
        }
    }
    void fill_row(int r, uint8_t ch, uint8_t attr) {
        for (int c = 0; c < PC_TEXT_COLS; ++c) {
            text[2 * (r * PC_TEXT_COLS + c)] = ch;
            text[2 * (r * PC_TEXT_COLS + c) + 1] = attr;
        }
    }
    PcSnapshot snapshot() const {
        return PcSnapshot{3, text, row, col, start, end, !(start & 0x20) && start <= end, frame, dac, PC_CHANGED_ALL};
    }
};

// Rows with text of their own, so that a moved block is recognisable.
void numbered_rows(Pc& pc) {
    for (int r = 0; r < PC_TEXT_ROWS; ++r) {
        char line[32];
        std::snprintf(line, sizeof line, "row %02d of the screen", r);
        pc.put(r, 0, line);
    }
}

struct Case {
    const char* name;
    TermCaps caps;
    ColorMode colours;
    int cols, rows;
    std::function<void(Pc&)> first;   // the screen before
    std::function<void(Pc&)> second;  // what changes
    std::string want;                 // the bytes of the second frame
};

std::string shown(const std::string& s) {
    std::string o;
    for (unsigned char c : s) {
        if (c == 0x1b) {
            o += "\\e";
        } else if (c < 0x20) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02x", c);
            o += b;
        } else {
            o.push_back(static_cast<char>(c));
        }
    }
    return o;
}

const auto nothing = [](Pc&) {};

TEST(TerminalDraw, WhatAChangeCosts) {
    glyphs_set_utf8(true);
    const Case cases[] = {
        {"nothing changed: nothing sent", xterm_caps(), ColorMode::Cube256, 80, 25, numbered_rows, nothing, ""},
        {"one cell: a move and the character", xterm_caps(), ColorMode::Cube256, 80, 25, nothing,
         [](Pc& pc) { pc.put(2, 5, "A"); }, "\x1b[3;6HA"},
        {"two cells close together: one move", xterm_caps(), ColorMode::Cube256, 80, 25, nothing,
         [](Pc& pc) {
             pc.put(2, 5, "A");
             pc.put(2, 8, "B");
         },
         "\x1b[3;6HA  B"},
        {"a cell in another colour: the pen changes", xterm_caps(), ColorMode::Cube256, 80, 25, nothing,
         [](Pc& pc) { pc.put(2, 5, "A", 0x1E); }, "\x1b[3;6H\x1b[38;5;227;48;5;19mA"},
        {"centred in a larger terminal", xterm_caps(), ColorMode::Cube256, 100, 31, nothing,
         [](Pc& pc) { pc.put(0, 0, "A"); }, "\x1b[4;11HA"},
        {"code page 437 glyphs in UTF-8", xterm_caps(), ColorMode::Cube256, 80, 25, nothing,
         [](Pc& pc) { pc.put(0, 0, "\xc9\xcd\xbb"); }, "\x1b[1;1H\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97"},
        {"the text scrolled up a row: the terminal scrolls", xterm_caps(), ColorMode::Cube256, 80, 25,
         numbered_rows,
         [](Pc& pc) {
             std::memmove(pc.text, pc.text + 2 * PC_TEXT_COLS, 2 * (PC_TEXT_CELLS - PC_TEXT_COLS));
             pc.fill_row(24, ' ', 0x07);
             pc.put(24, 0, "new");
         },
         "\x1b[1;25r\x1b[25;1H\nnew"},
        {"without a scroll region: the rows are drawn; without cursor hiding the cursor is parked on the last "
         "blank cell",
         plain_caps(), ColorMode::Cube256, 80, 3 + 22, nothing, [](Pc& pc) { pc.put(1, 0, "B"); },
         "\x1b[2;1HB\x1b[25;80H"},
        {"without cursor hiding: parked on a blank cell, not on a glyph", plain_caps(), ColorMode::Cube256, 80, 25,
         nothing, [](Pc& pc) { pc.fill_row(23, 'x', 0x07); },
         "\x1b[24;1H" + std::string(80, 'x') + "\x1b[25;80H"},
        {"the cursor shown: moved there, shown, its shape set", xterm_caps(), ColorMode::Cube256, 80, 25, nothing,
         [](Pc& pc) {
             pc.row = 10;
             pc.col = 20;
             pc.start = 6;
             pc.end = 7;
         },
         "\x1b[11;21H\x1b[?12l\x1b[?25h\x1b[3 q"},
        {"at 24 rows the uniform row is left out: rows below it move up", xterm_caps(), ColorMode::Cube256, 80, 24,
         [](Pc& pc) {
             numbered_rows(pc);
             pc.fill_row(3, 0xC4, 0x07);
         },
         [](Pc& pc) { pc.put(10, 0, "X"); }, "\x1b[10;1HX"},
        {"behind the size notice a change sends nothing", xterm_caps(), ColorMode::Cube256, 60, 20, nothing,
         [](Pc& pc) { pc.put(0, 0, "A"); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto pc = std::make_unique<Pc>();
        auto screen = std::make_unique<TermScreen>();
        screen->style = ColorStyle(c.colours, 0);
        const TermGeometry g = term_geometry(c.cols, c.rows);
        c.first(*pc);
        std::string first;
        term_draw(c.caps, g, pc->snapshot(), screen.get(), &first);
        EXPECT_FALSE(first.empty());
        c.second(*pc);
        std::string second;
        term_draw(c.caps, g, pc->snapshot(), screen.get(), &second);
        EXPECT_EQ(shown(second), shown(c.want));
    }
}

// At 24 rows: which PC row is left out.
TEST(TerminalDraw, TheRowLeftOutAt24Rows) {
    const auto bevel_and_blank = [](Pc& pc) {
        numbered_rows(pc);
        pc.fill_row(0, 0xDF, 0x7F);  // a bevel of upper half blocks
        pc.fill_row(4, ' ', 0x07);
        pc.put(4, 10, " ", 0x0E);    // another foreground: still blanks in one colour
    };
    const struct {
        const char* name;
        std::function<void(Pc&)> first;   // the first frame
        std::function<void(Pc&)> second;  // the screen whose row is asked for
        int want;
    } cases[] = {
        {"a blank row before a bevel above it", numbered_rows, bevel_and_blank, 4},
        {"only a bevel: the bevel", numbered_rows,
         [](Pc& pc) {
             numbered_rows(pc);
             pc.fill_row(0, 0xDF, 0x7F);
         },
         0},
        {"blanks in two colours are no blank row", numbered_rows,
         [](Pc& pc) {
             numbered_rows(pc);
             pc.fill_row(0, 0xDF, 0x7F);
             pc.fill_row(4, ' ', 0x07);
             pc.put(4, 10, " ", 0x17);
         },
         0},
        {"not the cursor's row", numbered_rows,
         [](Pc& pc) {
             numbered_rows(pc);
             pc.fill_row(2, ' ', 0x07);
             pc.fill_row(6, ' ', 0x07);
             pc.row = 2;
             pc.start = 6;
             pc.end = 7;
         },
         6},
        {"the row left out so far, while it carries nothing",
         [](Pc& pc) {
             numbered_rows(pc);
             pc.fill_row(0, ' ', 0x07);
         },
         [](Pc& pc) {
             numbered_rows(pc);
             pc.fill_row(0, 0xDF, 0x7F);
             pc.fill_row(12, ' ', 0x17);  // an empty line of text scrolling past
         },
         0},
        {"that row now carries text: another", bevel_and_blank,
         [](Pc& pc) {
             numbered_rows(pc);
             pc.fill_row(0, 0xDF, 0x7F);
         },
         0},
        {"every row carries something: none, the notice", numbered_rows, numbered_rows, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto pc = std::make_unique<Pc>();
        auto screen = std::make_unique<TermScreen>();
        const TermGeometry g = term_geometry(80, 24);
        std::string out;
        c.first(*pc);
        term_draw(xterm_caps(), g, pc->snapshot(), screen.get(), &out);
        auto next = std::make_unique<Pc>();
        c.second(*next);
        term_draw(xterm_caps(), g, next->snapshot(), screen.get(), &out);
        EXPECT_EQ(screen->dropped, c.want);
        EXPECT_EQ(screen->notice, c.want < 0);
    }
}

TEST(TerminalDraw, ATerminalTooSmallGetsTheNoticeInLinesThatFit) {
    auto pc = std::make_unique<Pc>();
    auto screen = std::make_unique<TermScreen>();
    std::string out;
    term_draw(xterm_caps(), term_geometry(40, 20), pc->snapshot(), screen.get(), &out);
    EXPECT_EQ(shown(out), shown("\x1b[m\x1b[H\x1b[2J"
                                "\x1b[1;1HThis screen needs a terminal of at leas"
                                "\x1b[2;1Ht 80 columns and 25 rows (now 40x20)."
                                "\x1b[?25l"));
    EXPECT_TRUE(screen->notice);
    // Large enough again: the screen comes back whole.
    std::string back;
    pc->put(0, 0, "A");
    term_draw(xterm_caps(), term_geometry(80, 25), pc->snapshot(), screen.get(), &back);
    EXPECT_FALSE(screen->notice);
    EXPECT_NE(back.find("\x1b[H\x1b[2J"), std::string::npos) << "cleared before it is drawn";
    EXPECT_NE(back.find("A"), std::string::npos);
}

}  // namespace
