// Window records, drawing, the save slots and the writers.
#include <cstdlib>

#include "tests/textwin/textwin_fixture.h"

namespace {

using WindowTest = TextwinTest;

// The frame lies outside the interior: right is left + width + 1 and bottom is top + height + 1. A
// left of 0 asks for centring, (78 - width) / 2 + 1, so width 40 gives 20 and width 39 also gives
// 20. With top 0 as well, left stays 0.
TEST_F(WindowTest, InitStoresTheGeometryAndCentres) {
    struct Case {
        int16_t left, top, width, height, fg, bg;
        int16_t e_left, e_right, e_bottom, e_attr;
    } cases[] = {
        {0, 10, 40, 5, 0, 7, 20, 61, 16, 0x70},  // centred: interior columns 21-60
        {0, 10, 39, 5, 0, 7, 20, 60, 16, 0x70},
        {0, 1, 80, 1, 0, 7, 0, 81, 3, 0x70},     // (78 - 80) / 2 + 1 = 0
        {0, 0, 40, 5, 14, 1, 0, 41, 6, 0x1E},    // top 0: not centred
        {5, 3, 10, 2, 15, 4, 5, 16, 6, 0x4F},
    };
    for (const Case& c : cases) {
        // Passing null makes win_init allocate the record, which the caller then has to free.
        Window* w = win_init(nullptr, c.left, c.top, c.width, c.height, c.fg, c.bg);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->left, c.e_left);
        EXPECT_EQ(w->top, c.top);
        EXPECT_EQ(w->width, c.width);
        EXPECT_EQ(w->height, c.height);
        EXPECT_EQ(w->right, c.e_right);
        EXPECT_EQ(w->bottom, c.e_bottom);
        EXPECT_EQ(w->fg, c.fg);
        EXPECT_EQ(w->bg, c.bg);
        // Slot 0 means that no saved background is held; win_open with saving gives a slot from 1
        // up.
        EXPECT_EQ(w->slot, 0);
        // The write position starts on the frame corner until a writer moves it.
        EXPECT_EQ(w->pos, cell_index(c.e_left, c.top));
        EXPECT_EQ(w->attr, c.e_attr);
        std::free(w);
    }
}

// The screen window's frame lies just off the screen, at columns 0 and 81 and rows 0 and 26, which
// makes its interior the full 80 by 25.
TEST_F(WindowTest, ScreenWindowIsReadyBeforeMain) {
    ASSERT_NE(screen_window, nullptr);
    const Window& s = *screen_window;
    EXPECT_EQ(s.left, 0);
    EXPECT_EQ(s.top, 0);
    EXPECT_EQ(s.width, 80);
    EXPECT_EQ(s.height, 25);
    EXPECT_EQ(s.right, 81);
    EXPECT_EQ(s.bottom, 26);
    EXPECT_EQ(s.fg, 0);
    EXPECT_EQ(s.bg, 1);
    EXPECT_EQ(s.slot, 0);
    EXPECT_EQ(s.attr, 0x10);
    // Its window coordinates are screen coordinates.
    Window copy = s;
    // Goes through a copy because win_putc moves pos in the record it is given.
    win_putc(&copy, 'Q', 7, 9);
    EXPECT_EQ(char_at(7, 9), 'Q');
    EXPECT_EQ(attr_at(7, 9), 0x10);
}

TEST_F(WindowTest, OpenDrawsEdgesAndInteriorAndCloseRestoresEveryCell) {
    fill_pattern();
    Cells before = snapshot();
    Window w;
    win_init(&w, 0, 10, 40, 5, 0, 7);
    // The 1 asks for the cells beneath to be saved in a slot, which win_close needs to put them
    // back.
    win_open(&w, 1);
    EXPECT_EQ(w.slot, 1);
    for (int col = 21; col <= 60; ++col) {
        EXPECT_EQ(char_at(col, 10), 0xDF);
        // Both edges keep the window's background 7: the top one is drawn in 15, giving 0x7F, and
        // the bottom one in 8, giving 0x78.
        EXPECT_EQ(attr_at(col, 10), 0x7F);
        EXPECT_EQ(char_at(col, 16), 0xDC);
        EXPECT_EQ(attr_at(col, 16), 0x78);
        for (int row = 11; row <= 15; ++row) {
            EXPECT_EQ(char_at(col, row), 0x20);
            EXPECT_EQ(attr_at(col, row), 0x70);
        }
    }
    // Corners and frame columns keep what was there.
    for (int row = 10; row <= 16; ++row) {
        for (int col : {20, 61}) {
            int cell = (row - 1) * 80 + col - 1;
            EXPECT_EQ(char_at(col, row), before[2 * cell]) << col << "," << row;
            EXPECT_EQ(attr_at(col, row), before[2 * cell + 1]) << col << "," << row;
        }
    }
    std::vector<int> changed = changed_cells(before, snapshot());
    // 40 interior columns by 7 rows, the 5 interior rows and the two edges: 280 cells.
    EXPECT_EQ(changed.size(), 40u * 7u);

    win_close(&w);
    EXPECT_EQ(w.slot, 0);
    EXPECT_EQ(snapshot(), before);
}

// With 0 as the second argument the window is drawn but takes no slot, so closing it leaves the
// drawing on screen.
TEST_F(WindowTest, DrawOnlySavesNothing) {
    fill_pattern();
    Window w;
    win_init(&w, 0, 1, 80, 1, 0, 7);
    win_open(&w, 0);
    EXPECT_EQ(w.slot, 0);
    Cells drawn = snapshot();
    EXPECT_EQ(char_at(1, 1), 0xDF);
    EXPECT_EQ(char_at(80, 3), 0xDC);
    win_close(&w);  // holds no slot: nothing to put back
    EXPECT_EQ(snapshot(), drawn);
}

// There are six save slots, given out from 1 up. When none is free win_open ends the program with
// status 255, and the record that asked keeps slot 0.
TEST_F(WindowTest, SixPopUpsTakeSlotsOneToSixAndASeventhIsFatal) {
    fill_pattern();
    Window w[7];
    for (int k = 0; k < 6; ++k) {
        // The boxes are 10 columns apart and do not overlap, so only the number of slots is being
        // tested.
        win_init(&w[k], static_cast<int16_t>(2 + 10 * k), 2, 5, 2, 0, 7);
        win_open(&w[k], 1);
        EXPECT_EQ(w[k].slot, k + 1);
    }
    win_init(&w[6], 2, 15, 5, 2, 0, 7);
    int status = exit_status_of([&] { win_open(&w[6], 1); });
    EXPECT_EQ(status, 255);
    EXPECT_EQ(headless_console(), "ERROR: Unknown error!");
    EXPECT_EQ(headless_row(1).substr(0, 21), "ERROR: Unknown error!");
    EXPECT_EQ(w[6].slot, 0);
    // The slots outlast the records, so they are given back here before the array goes out of
    // scope.
    for (int k = 5; k >= 0; --k) win_close(&w[k]);
}

TEST_F(WindowTest, ClosedSlotsAreTakenAgainLowestFirst) {
    Window a, b, c;
    win_init(&a, 2, 2, 5, 2, 0, 7);
    win_init(&b, 12, 2, 5, 2, 0, 7);
    win_init(&c, 22, 2, 5, 2, 0, 7);
    win_open(&a, 1);
    win_open(&b, 1);
    win_close(&a);
    // a had slot 1 and b still holds 2, so c must get the freed 1 and not 3.
    win_open(&c, 1);
    EXPECT_EQ(c.slot, 1);
    win_close(&c);
    win_close(&b);
    // All free again: six more open without a fatal end.
    Window w[6];
    // If any slot had stayed taken, the sixth open would find none and end the program.
    for (int k = 0; k < 6; ++k) {
        win_init(&w[k], static_cast<int16_t>(2 + 10 * k), 2, 5, 2, 0, 7);
        win_open(&w[k], 1);
    }
    EXPECT_EQ(w[5].slot, 6);
    for (int k = 5; k >= 0; --k) win_close(&w[k]);
}

TEST_F(WindowTest, OpeningAnOpenWindowAgainKeepsItsFirstBackground) {
    fill_pattern();
    Cells before = snapshot();
    Window w;
    win_init(&w, 30, 5, 10, 3, 0, 7);
    win_open(&w, 1);
    win_puts(&w, "changed", 1, 1);
    // The box is now on screen with its text. Saving a second time would store the box itself, and
    // the close would then put that back in place of the pattern.
    win_open(&w, 1);
    EXPECT_EQ(w.slot, 1);
    win_close(&w);
    EXPECT_EQ(snapshot(), before);
}

// Window (col, row) is screen (left + col, top + row). Each write leaves pos on the cell after it,
// and column 0 carries on from there.
TEST_F(WindowTest, PutcPositionRules) {
    Window w;
    win_init(&w, 10, 5, 20, 5, 14, 1);
    win_putc(&w, 'a', 3, 2);  // window (3, 2) is screen (13, 7)
    EXPECT_EQ(char_at(13, 7), 'a');
    EXPECT_EQ(attr_at(13, 7), 0x1E);
    EXPECT_EQ(w.pos, cell_index(14, 7));
    win_putc(&w, 'b', 0, 4);  // column 0: at pos, the row is ignored
    EXPECT_EQ(char_at(14, 7), 'b');
    EXPECT_EQ(w.pos, cell_index(15, 7));
    // The interior ends at window column 20, so column 21 is on the right frame, screen column 10
    // + 21 = 31.
    win_putc(&w, 'c', 21, 1);  // past the interior: no clipping, linear cells
    EXPECT_EQ(char_at(31, 6), 'c');
    // 10 + 71 is screen column 81 of row 6, the same cell as column 1 of row 7.
    win_putc(&w, 'd', 71, 1);  // past column 80: column 1 of the next row
    EXPECT_EQ(char_at(1, 7), 'd');
}

// The colours given apply to this one character: 12 on 0 is 0x0C in the cell, while the record
// keeps 0x1E. Only pos moves on.
TEST_F(WindowTest, PutcColorLeavesTheRecordsColours) {
    Window w;
    win_init(&w, 10, 5, 20, 5, 14, 1);
    win_putc_color(&w, 'x', 2, 1, 12, 0);
    EXPECT_EQ(char_at(12, 6), 'x');
    EXPECT_EQ(attr_at(12, 6), 0x0C);
    EXPECT_EQ(w.attr, 0x1E);
    EXPECT_EQ(w.fg, 14);
    EXPECT_EQ(w.pos, cell_index(13, 6));
}

// A length of 0 stands for the full interior width, here 20 cells. Only attributes change;
// characters and pos are left alone.
TEST_F(WindowTest, Highlight) {
    struct Case {
        int16_t len;
        int cells;
    } cases[] = {{0, 20}, {3, 3}};
    for (const Case& c : cases) {
        fill_pattern();
        // Prepares 30 cells of row 6, ten more than the interior holds, so that a highlight
        // running too far would show as extra changes.
        for (int col = 11; col <= 40; ++col) pc_text_store(5 * 80 + col - 1, 'h', 0x8F);
        Window w;
        win_init(&w, 10, 5, 20, 5, 14, 1);
        w.pos = 1234;
        Cells before = snapshot();
        win_highlight(&w, 1, 1, 1, c.len);
        std::vector<int> changed = changed_cells(before, snapshot());
        ASSERT_EQ(static_cast<int>(changed.size()), c.cells);
        for (int k = 0; k < c.cells; ++k) {
            EXPECT_EQ(changed[k], cell_index(11, 6) + k);
            // The foreground 15 comes from the cell and not from the window, whose own is 14;
            // blink bit and old background are both replaced.
            EXPECT_EQ(attr_at(11 + k, 6), 0x1F);  // blinking white on black -> white on blue
            EXPECT_EQ(char_at(11 + k, 6), 'h');
        }
        EXPECT_EQ(w.pos, 1234);
    }
}

// The size is the total number of cells, text included, so "ab" in 5 gets three fill characters.
// It never cuts the text.
TEST_F(WindowTest, PutsPadded) {
    struct Case {
        const char* text;
        int16_t col, size;
        // 0 selects the library's win_fill_char, which the fixture sets to 0xB0.
        uint8_t fill;
        std::string shown;  // from the column on
        int cells;          // cells written
    } cases[] = {
        {"ab", 1, 5, 0, "ab\xB0\xB0\xB0", 5},
        {"abcdefg", 1, 5, 0, "abcdefg", 7},  // whole and unpadded
        {"ab", 3, 5, ' ', "ab   ", 5},
        {"", 2, 3, 0, "\xB0\xB0\xB0", 3},
        {"abcd", 0, 6, '.', "abcd..", 6},  // centred at (10 - 4) / 2 + 1 = 4
    };
    for (const Case& c : cases) {
        fill_pattern();
        Cells before = snapshot();
        Window w;
        win_init(&w, 10, 5, 10, 3, 14, 1);
        win_puts_padded(&w, c.text, c.col, 1, c.size, c.fill);
        // Centring goes by the text alone and not by the padded size: with size 6, "abcd" still
        // starts at 4 and the two dots follow it.
        int col = c.col ? c.col : 4;
        EXPECT_EQ(chars_at(10 + col, 6, static_cast<int>(c.shown.size())), c.shown) << c.text;
        std::vector<int> changed = changed_cells(before, snapshot());
        EXPECT_EQ(static_cast<int>(changed.size()), c.cells) << c.text;
        for (int cell : changed) EXPECT_EQ(pc_text_attr(cell), 0x1E);
    }
}

TEST_F(WindowTest, PutsCentresAndRunsOnPastTheFrame) {
    Window w;
    win_init(&w, 10, 5, 10, 3, 14, 1);
    EXPECT_EQ(win_center_col(&w, "abcd"), 4);
    // (10 - 3) / 2 is 3 in whole numbers, plus 1.
    EXPECT_EQ(win_center_col(&w, "abc"), 4);  // rounded down
    win_puts(&w, "abcd", 0, 2);
    EXPECT_EQ(chars_at(14, 7, 4), "abcd");
    // Twelve characters in a window ten wide: the last two land on the frame column and the one
    // beyond it, since nothing is clipped.
    win_puts(&w, "0123456789AB", 1, 3);
    EXPECT_EQ(chars_at(11, 8, 12), "0123456789AB");
    // Column 0 centres here too: (10 - 2) / 2 + 1 = 5, which is screen column 15.
    win_puts_color(&w, "xy", 0, 1, 4, 7);
    EXPECT_EQ(chars_at(15, 6, 2), "xy");
    EXPECT_EQ(attr_at(15, 6), 0x74);
    EXPECT_EQ(w.attr, 0x1E);
}

TEST_F(WindowTest, ClearBlanksTheInteriorOnly) {
    fill_pattern();
    Cells before = snapshot();
    Window w;
    win_init(&w, 10, 5, 4, 2, 0, 3);
    win_clear(&w);
    std::vector<int> changed = changed_cells(before, snapshot());
    // 4 columns by 2 rows; the edges in rows 5 and 8 are not drawn by a clear.
    ASSERT_EQ(changed.size(), 8u);
    for (int row = 6; row <= 7; ++row)
        for (int col = 11; col <= 14; ++col) {
            EXPECT_EQ(char_at(col, row), 0x20);
            EXPECT_EQ(attr_at(col, row), 0x30);
        }
}

TEST_F(WindowTest, SetBackgroundKeepsTheForeground) {
    // A copy, so that the shared screen window keeps its background 1 for other tests.
    Window w = *screen_window;
    win_set_background(&w, 0);
    EXPECT_EQ(w.attr, 0x00);
    EXPECT_EQ(win_get_bg(&w), 0);
    Window v;
    win_init(&v, 1, 1, 5, 1, 14, 1);
    win_set_background(&v, 4);
    // Only the upper half changes: 0x1E becomes 4 * 16 + 14 = 0x4E, and the write below must
    // already use it.
    EXPECT_EQ(v.attr, 0x4E);
    EXPECT_EQ(win_get_fg(&v), 14);
    win_putc(&v, 'z', 1, 1);
    EXPECT_EQ(attr_at(2, 2), 0x4E);
}

}  // namespace
