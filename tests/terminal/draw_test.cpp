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
    // %i adds one to both parameters, so cells counted from 0 are sent counted from 1: row 2,
    // column 5 goes out as \e[3;6H.
    c.cup = "\x1b[%i%p1%d;%p2%dH";
    c.clear = "\x1b[H\x1b[2J";
    c.civis = "\x1b[?25l";
    c.cnorm = "\x1b[?12l\x1b[?25h";
    c.csr = "\x1b[%i%p1%d;%p2%dr";
    c.ind = "\n";
    c.ri = "\x1bM";
    c.indn = "\x1b[%p1%dS";
    c.rin = "\x1b[%p1%dT";
    c.ech = "\x1b[%p1%dX";
    c.el = "\x1b[K";
    // Prints the character once, then asks for one repeat fewer than the count: a run of ten is
    // the glyph and \e[9b.
    c.rep = "%p1%c\x1b[%p2%{1}%-%db";
    c.cuf = "\x1b[%p1%dC";
    c.cud1 = "\n";
    c.set_style = "\x1b[%p1%d q";
    // Erased cells take the pen's background, so blanks in a colour may be erased rather than
    // written.
    c.bce = true;
    c.xenl = true;
    return c;
}

// A terminal that can do no more than place its cursor and clear.
TermCaps plain_caps() {
    // What is not set here stays as TermCaps leaves it. With no civis the cursor can't be hidden,
    // which is why cases with this terminal end with a move to \e[25;80H.
    TermCaps c;
    c.cup = "\x1b[%i%p1%d;%p2%dH";
    c.clear = "\x1b[H\x1b[2J";
    return c;
}

// xterm's, but a terminal whose erase leaves the terminal's own background
// (no bce).
TermCaps no_bce_caps() {
    // A copy with one field changed, so that a difference in the bytes can only come from that
    // field.
    TermCaps c = xterm_caps();
    c.bce = false;
    return c;
}

// xterm's without a repeat.
TermCaps no_rep_caps() {
    TermCaps c = xterm_caps();
    // A null string is a capability the terminal lacks; the run of ten is then expected written
    // out in full.
    c.rep = nullptr;
    return c;
}

// A scroll region, but no parameterised scroll (as a VT100).
TermCaps vt100_caps() {
    // Built on the plain terminal, so indn, rin, rep and civis stay unset: a scroll of five has to
    // be five line feeds, and the cursor is parked at the end.
    TermCaps c = plain_caps();
    c.csr = "\x1b[%i%p1%d;%p2%dr";
    c.ind = "\n";
    c.ri = "\x1bM";
    c.el = "\x1b[K";
    c.cud1 = "\n";
    c.xenl = true;
    return c;
}

// The PC's screen of a case: text cells, cursor, mode.
struct Pc {
    // Character and attribute alternate, row by row: the cell at row r, column c starts at byte 2
    // * (r * PC_TEXT_COLS + c).
    uint8_t text[PC_TEXT_CELLS * 2];
    uint8_t frame[64000] = {};
    uint8_t dac[768] = {};
    uint8_t row = 0, col = 0, start = 0x20, end = 0;  // the cursor, hidden
    // The text array has no initialiser of its own, so it is filled here with grey on black
    // blanks. That is the first screen of the cases that begin with `nothing`.
    Pc() {
        for (int i = 0; i < PC_TEXT_CELLS; ++i) {
            text[2 * i] = ' ';
            text[2 * i + 1] = 0x07;
        }
    }
    // Writes s from the given cell on, one attribute for the whole string. Nothing is clipped or
    // wrapped: the caller keeps the string inside its row, as a longer one would run on into the
    // next. A zero byte ends it, so character 0 can't be placed this way.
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
        // The cursor counts as shown when bit 5 of start is clear and start is not past end: 6 and
        // 7 show it, the initial 0x20 and 0 do not. Everything is reported as changed in each
        // snapshot, so the drawing has to find by itself what differs from the last frame. The
        // arrays are this object's own, so it must outlive the snapshot.
        return PcSnapshot{3, text, row, col, start, end, !(start & 0x20) && start <= end, frame, dac, PC_CHANGED_ALL};
    }
};

// Rows with text of their own, so that a moved block is recognisable.
void numbered_rows_in(Pc& pc, uint8_t attr) {
    for (int r = 0; r < PC_TEXT_ROWS; ++r) {
        char line[32];
        std::snprintf(line, sizeof line, "row %02d of the screen", r);
        // The fill comes first, since it would wipe the text. The 20 characters of the line leave
        // the rest of the row blank, and only the two digits tell one row from another.
        pc.fill_row(r, ' ', attr);
        pc.put(r, 0, line, attr);
    }
}
void numbered_rows(Pc& pc) { numbered_rows_in(pc, 0x07); }

// Rows first to last of the screen move up by k (down where k < 0), as a
// pager moves its text; the rows uncovered are blank in attr.
void move_rows(Pc& pc, int first, int last, int k, uint8_t attr = 0x07) {
    // The number of rows that survive the move: rows 0 to 24 up by 20 leave 5. k may be no larger
    // than the block is high, or this count turns negative and the size given to memmove makes no
    // sense.
    const int n = last - first + 1 - (k > 0 ? k : -k);
    // The first row of the block. Moving up copies from k rows below it; moving down copies to -k
    // rows below it, so k = -4 takes rows 0-20 to rows 4-24. Source and target can overlap, hence
    // memmove.
    uint8_t* base = pc.text + 2 * PC_TEXT_COLS * first;
    if (k > 0)
        std::memmove(base, base + 2 * PC_TEXT_COLS * k, 2 * PC_TEXT_COLS * n);
    else
        std::memmove(base - 2 * PC_TEXT_COLS * k, base, 2 * PC_TEXT_COLS * n);
    // The uncovered rows still hold their old text after the copy. For rows 0-24 they are 20-24
    // with k = 5, at the bottom, and 0-3 with k = -4, at the top.
    for (int r = k > 0 ? last - k + 1 : first; r <= (k > 0 ? last : first - k - 1); ++r) pc.fill_row(r, ' ', attr);
}

// The pager's screen: text rows in yellow on blue, a status row in black
// on grey at `status_row`.
void pager_screen(Pc& pc, int status_row) {
    // The numbered rows cover the whole screen, the status row's place too, so the status row must
    // be laid over them afterwards. Its digit lands in column 7, where pager_line_down changes it.
    numbered_rows_in(pc, 0x1E);
    pc.fill_row(status_row, ' ', 0x70);
    pc.put(status_row, 0, "status 1", 0x70);
}

// The pager a line on: its text rows move up a row, a new one comes in at
// their bottom, and the status row's count changes.
void pager_line_down(Pc& pc, int status_row) {
    // The text is rows 1-24 under a status row at the top, rows 0-23 above one at the bottom.
    // status_row has to be the first or the last row: one in between would scroll along with the
    // text.
    const int first = status_row == 0 ? 1 : 0, last = status_row == 0 ? PC_TEXT_ROWS - 1 : PC_TEXT_ROWS - 2;
    move_rows(pc, first, last, 1, 0x1E);
    pc.put(last, 0, "new", 0x1E);
    pc.put(status_row, 7, "2", 0x70);
}

// One change and its price. Both functions work on the same Pc, so the second starts from what the
// first left, and only the second frame is compared with `want`, where an empty string means that
// nothing may be sent.
struct Case {
    const char* name;
    TermCaps caps;
    ColorMode colours;
    int cols, rows;
    std::function<void(Pc&)> first;   // the screen before
    std::function<void(Pc&)> second;  // what changes
    std::string want;                 // the bytes of the second frame
};

// Makes terminal bytes readable in a failure message: escape becomes \e, a line feed \x0a, and the
// rest is passed on, UTF-8 glyphs included. Wanted and sent bytes both go through it.
std::string shown(const std::string& s) {
    std::string o;
    // Unsigned, because where char is signed a UTF-8 byte such as 0xe2 would be negative, fall
    // below 0x20 and be escaped as a control character.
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

// As the first step it leaves the blank screen of a new Pc, as the second the screen already
// drawn.
const auto nothing = [](Pc&) {};

TEST(TerminalDraw, WhatAChangeCosts) {
    // The wanted bytes spell line drawing characters in UTF-8 (0xC9 as e2 95 94), so this has to
    // be set before a case is drawn.
    glyphs_set_utf8(true);
    // Positions in the wanted bytes count from 1 and include the margin of a larger terminal: in
    // 100x31 the margins are (100 - 80) / 2 = 10 columns and (31 - 25) / 2 = 3 rows, so cell 0,0
    // is at \e[4;11H.
    const Case cases[] = {
        {"nothing changed: nothing sent", xterm_caps(), ColorMode::Cube256, 80, 25, numbered_rows, nothing, ""},
        {"one cell: a move and the character", xterm_caps(), ColorMode::Cube256, 80, 25, nothing,
         [](Pc& pc) { pc.put(2, 5, "A"); }, "\x1b[3;6HA"},
        {"two cells close together: one move", xterm_caps(), ColorMode::Cube256, 80, 25, nothing,
         [](Pc& pc) {
             // The two unchanged blanks between A and B are written again: 2 bytes, against 4 for
             // moving right with \e[2C.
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
             // After the copy row 24 still holds its old text, so it is blanked before "new" goes
             // in. The line feed leaves the cursor at the start of that row, and "new" needs no
             // move.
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
             // No cell changes, so the frame consists of the cursor's bytes alone: the move, cnorm
             // and the shape.
             pc.row = 10;
             pc.col = 20;
             pc.start = 6;
             pc.end = 7;
         },
         "\x1b[11;21H\x1b[?12l\x1b[?25h\x1b[3 q"},
        {"at 24 rows the uniform row is left out: rows below it move up", xterm_caps(), ColorMode::Cube256, 80, 24,
         [](Pc& pc) {
             numbered_rows(pc);
             // Row 3 is the only row of one character in one attribute. With it left out, PC row
             // 10 stands on the terminal's tenth row, hence \e[10;1H below.
             pc.fill_row(3, 0xC4, 0x07);
         },
         [](Pc& pc) { pc.put(10, 0, "X"); }, "\x1b[10;1HX"},
        {"five rows up: one scroll of five lines", xterm_caps(), ColorMode::Cube256, 80, 25, numbered_rows,
         [](Pc& pc) { move_rows(pc, 0, 24, 5); }, "\x1b[1;25r\x1b[25;1H\x1b[5S"},
        {"four rows down: one reverse scroll of four lines", xterm_caps(), ColorMode::Cube256, 80, 25, numbered_rows,
         [](Pc& pc) { move_rows(pc, 0, 24, -4); }, "\x1b[1;25r\x1b[1;1H\x1b[4T"},
        {"twenty rows up: the five left are moved, not drawn", xterm_caps(), ColorMode::Cube256, 80, 25,
         numbered_rows, [](Pc& pc) { move_rows(pc, 0, 24, 20); }, "\x1b[1;25r\x1b[25;1H\x1b[20S"},
        {"two rows up: two line feeds are shorter than the scroll of two", xterm_caps(), ColorMode::Cube256, 80, 25,
         numbered_rows, [](Pc& pc) { move_rows(pc, 0, 24, 2); }, "\x1b[1;25r\x1b[25;1H\n\n"},
        {"no parameterised scroll: the line feed repeated", vt100_caps(), ColorMode::Mono, 80, 25, numbered_rows,
         [](Pc& pc) { move_rows(pc, 0, 24, 5); },
         "\x1b[1;25r\x1b[25;1H\n\n\n\n\n\x1b[25;80H"},  // and the cursor, which it cannot hide, parked
        {"after a scroll the new row is drawn in the pen held, the status row after it", xterm_caps(),
         ColorMode::Cube256, 80, 25, [](Pc& pc) { pager_screen(pc, 0); },
         [](Pc& pc) { pager_line_down(pc, 0); },
         "\x1b[2;25r\x1b[25;1H\nnew\x1b[1;8H\x1b[38;5;16;48;5;248m2"},
        {"the status row in the pen held comes before the scroll that changes the pen", xterm_caps(),
         ColorMode::Cube256, 80, 25, [](Pc& pc) { pager_screen(pc, 24); },
         [](Pc& pc) { pager_line_down(pc, 24); },
         "\r\x1b[7C2\x1b[1;24r\x1b[38;5;227;48;5;19m\x1b[24;1H\nnew"},
        {"a line feed at the bottom of the scroll region would scroll: the cursor is placed", xterm_caps(),
         ColorMode::Cube256, 80, 25, numbered_rows,
         [](Pc& pc) {
             // Only rows 0-9 scroll, so the region ends at terminal row 10, where the cursor
             // stands after "new". A line feed there would scroll the region again instead of
             // reaching row 11.
             move_rows(pc, 0, 9, 1);
             pc.put(9, 0, "new");
             pc.put(10, 0, "X", 0x1E);
         },
         "\x1b[1;10r\x1b[10;1H\nnew\x1b[11;1H\x1b[38;5;227;48;5;19mX"},
        {"the next row: a line feed and a carriage return", xterm_caps(), ColorMode::Cube256, 80, 25, nothing,
         [](Pc& pc) {
             // After A the cursor is in column 6 of the same row; line feed and carriage return
             // take 2 bytes, \e[4;1H would take 6.
             pc.put(2, 5, "A");
             pc.put(3, 0, "B");
         },
         "\x1b[3;6HA\n\rB"},
        {"leading blanks in the pen held are written, not skipped", xterm_caps(), ColorMode::Cube256, 80, 25,
         nothing,
         [](Pc& pc) {
             // Reaching B by line feed, carriage return and two blanks takes 4 bytes; \e[4;3H
             // takes 6.
             pc.put(2, 5, "A");
             pc.put(3, 2, "B");
         },
         "\x1b[3;6HA\n\r  B"},
        {"trailing blanks in a colour, with bce: erased to the end of the line", xterm_caps(), ColorMode::Cube256,
         80, 25, [](Pc& pc) { pager_screen(pc, 0); }, [](Pc& pc) { pc.put(3, 2, "                  ", 0x1E); },
         "\x1b[4;3H\x1b[K"},
        {"trailing blanks in a colour, no bce: written", no_bce_caps(), ColorMode::Cube256, 80, 25,
         [](Pc& pc) { pager_screen(pc, 0); }, [](Pc& pc) { pc.put(3, 17, "   ", 0x1E); }, "\x1b[4;18H   "},
        {"trailing blanks beside a centred screen: erased only within it", xterm_caps(), ColorMode::Cube256, 100,
         25, [](Pc& pc) { pager_screen(pc, 0); }, [](Pc& pc) { pc.put(3, 2, "                  ", 0x1E); },
         "\x1b[4;13H\x1b[78X"},
        {"erased from where the cursor stands in the blanks", xterm_caps(), ColorMode::Cube256, 80, 25,
         [](Pc& pc) {
             pager_screen(pc, 0);
             // Replaces the 20 characters of the numbered row. Columns 3-9 are blank before and
             // after, so the next change is only at column 10; the erase still starts at column 3,
             // right behind ABC, which saves a move.
             pc.put(3, 0, "abc       defghij   ", 0x1E);
         },
         [](Pc& pc) { pc.put(3, 0, "ABC                 ", 0x1E); }, "\x1b[4;1HABC\x1b[K"},
        {"a run of one character: written once and repeated", xterm_caps(), ColorMode::Cube256, 80, 25, nothing,
         [](Pc& pc) { pc.put(0, 0, "\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4"); }, "\x1b[1;1H\xe2\x94\x80\x1b[9b"},
        {"a run too short to repeat is written", xterm_caps(), ColorMode::Cube256, 80, 25, nothing,
         [](Pc& pc) { pc.put(0, 0, "==="); }, "\x1b[1;1H==="},
        {"no repeat: the run is written", no_rep_caps(), ColorMode::Cube256, 80, 25, nothing,
         [](Pc& pc) { pc.put(0, 0, "=========="); }, "\x1b[1;1H=========="},
        {"behind the size notice a change sends nothing", xterm_caps(), ColorMode::Cube256, 60, 20, nothing,
         [](Pc& pc) { pc.put(0, 0, "A"); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pc carries a 64000-byte frame, so it is kept off the stack. Each case has a new one and
        // a new TermScreen, so nothing is carried from case to case.
        auto pc = std::make_unique<Pc>();
        auto screen = std::make_unique<TermScreen>();
        screen->style = ColorStyle(c.colours, 0);
        const TermGeometry g = term_geometry(c.cols, c.rows);
        c.first(*pc);
        std::string first;
        // Brings the TermScreen up to date with the first screen, so that the second call has
        // something to compare with. How these bytes look is left open; they must only not be
        // empty.
        term_draw(c.caps, g, pc->snapshot(), screen.get(), &first);
        EXPECT_FALSE(first.empty());
        c.second(*pc);
        // A string of its own, so that the first frame's bytes stay out of the comparison.
        std::string second;
        term_draw(c.caps, g, pc->snapshot(), screen.get(), &second);
        EXPECT_EQ(shown(second), shown(c.want));
    }
}

// At 24 rows: which PC row is left out.
TEST(TerminalDraw, TheRowLeftOutAt24Rows) {
    // Offers two rows that could go, the bevel at 0 and the blank row at 4. It serves as the
    // second screen of one case and as the first of another, where row 4 is then the one left out
    // so far.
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
        // A PC row counted from 0, or -1 where no row can go and the notice takes the screen's
        // place.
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
             // 0x17 has a blue background among black ones, so the row shows something and the
             // bevel goes instead. The 0x0E in the same place above changed only the foreground.
             pc.put(4, 10, " ", 0x17);
         },
         0},
        {"not the cursor's row", numbered_rows,
         [](Pc& pc) {
             numbered_rows(pc);
             pc.fill_row(2, ' ', 0x07);
             pc.fill_row(6, ' ', 0x07);
             // Rows 2 and 6 are equally blank; with the cursor shown in row 2, leaving that row
             // out would lose it.
             pc.row = 2;
             pc.start = 6;
             pc.end = 7;
         },
         6},
        {"the row left out so far, while it carries nothing",
         [](Pc& pc) {
             numbered_rows(pc);
             // Being the only blank row, row 0 is the one left out of the first frame. The second
             // screen has a blank row 12, which would win over the bevel in a fresh choice, yet
             // row 0 has to stay the one.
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
             // The first frame left out row 4, which has text again here, so the choice falls to
             // the bevel.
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
        // A new Pc, so the second function describes the whole screen rather than a change. The
        // TermScreen stays the same, as it carries the row left out so far into the second choice.
        auto next = std::make_unique<Pc>();
        c.second(*next);
        term_draw(xterm_caps(), g, next->snapshot(), screen.get(), &out);
        EXPECT_EQ(screen->dropped, c.want);
        EXPECT_EQ(screen->notice, c.want < 0);
    }
}

// A frame drawn whole after one in colours resets the pen once.
TEST(TerminalDraw, AWholeFrameResetsThePenOnce) {
    auto pc = std::make_unique<Pc>();
    auto screen = std::make_unique<TermScreen>();
    pager_screen(*pc, 0);
    std::string first, whole;
    term_draw(xterm_caps(), term_geometry(80, 25), pc->snapshot(), screen.get(), &first);
    // With the default pen still held, the frame below would say nothing about resetting a
    // coloured one.
    ASSERT_NE(screen->pen, PEN_DEFAULT);
    screen->need_full = true;
    pc->put(5, 5, "A", 0x1E);
    term_draw(xterm_caps(), term_geometry(80, 25), pc->snapshot(), screen.get(), &whole);
    // The reset is 3 bytes, the clear 3 + 4, which makes the 10 compared. A second reset before or
    // inside the clear would push it out of place.
    EXPECT_EQ(shown(whole.substr(0, 10)), shown("\x1b[m\x1b[H\x1b[2J"));
}

TEST(TerminalDraw, ATerminalTooSmallGetsTheNoticeInLinesThatFit) {
    auto pc = std::make_unique<Pc>();
    auto screen = std::make_unique<TermScreen>();
    std::string out;
    term_draw(xterm_caps(), term_geometry(40, 20), pc->snapshot(), screen.get(), &out);
    // The notice is cut after 39 characters, one fewer than the 40 columns, even inside a word,
    // and each line gets its own cursor move.
    EXPECT_EQ(shown(out), shown("\x1b[m\x1b[H\x1b[2J"
                                "\x1b[1;1HThis screen needs a terminal of at leas"
                                "\x1b[2;1Ht 80 columns and 25 rows (now 40x20)."
                                "\x1b[?25l"));
    EXPECT_TRUE(screen->notice);
    // Large enough again: the screen comes back whole.
    std::string back;
    // The screen is otherwise blank, so the A gives the check below a character to find.
    pc->put(0, 0, "A");
    term_draw(xterm_caps(), term_geometry(80, 25), pc->snapshot(), screen.get(), &back);
    EXPECT_FALSE(screen->notice);
    // Without the clear, the notice's text could remain around the cells that are drawn.
    EXPECT_NE(back.find("\x1b[H\x1b[2J"), std::string::npos) << "cleared before it is drawn";
    EXPECT_NE(back.find("A"), std::string::npos);
}

}  // namespace
