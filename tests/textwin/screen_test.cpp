// Cells, attributes, the console operations and the fatal-error exit.
#include <cstring>

#include "tests/textwin/textwin_fixture.h"

namespace {

using ScreenTest = TextwinTest;

// The cell is (row - 1) * 80 + col - 1 with no range check, so column 81 is column 1 of the next
// row and column 0 of row 1 is -1. The result is 16 bits wide: row 500 gives 39920, which wraps to
// -25616.
TEST_F(ScreenTest, CellIndex) {
    struct Case {
        int16_t col, row, cell;
    } cases[] = {
        {1, 1, 0},   {80, 25, 1999}, {81, 1, 80},     {1, 2, 80},
        {0, 1, -1},  {0, 0, -81},    {80, 28, 2239},
        {1, 500, static_cast<int16_t>(499 * 80 - 65536)},  // 16-bit wrap-around
    };
    for (const Case& c : cases) EXPECT_EQ(cell_index(c.col, c.row), c.cell) << c.col << "," << c.row;
}

// The attribute is the background times 16 plus the foreground: 14 on 1 is 16 + 14 = 0x1E. A
// foreground of 128 sets the blink bit, so 128 on 1 is 0x90.
TEST_F(ScreenTest, MakeAttr) {
    struct Case {
        int16_t fg, bg, attr;
    } cases[] = {
        {14, 1, 0x1E}, {0, 7, 0x70}, {15, 8, 0x8F}, {128, 1, 0x90},
        {16, 0, 0x10},    // a foreground above 15 spills into the background
        {7, 16, 0x107},   // nothing is masked; only the low byte is ever stored
    };
    for (const Case& c : cases) EXPECT_EQ(make_attr(c.fg, c.bg), c.attr) << c.fg << "," << c.bg;
}

// The buffer has 28 rows of 80, 2240 cells, of which the first 25 rows are visible. cell_index can
// return numbers outside it, such as -81 for (0, 0), so the writers themselves have to drop them.
TEST_F(ScreenTest, CellWritesOutsideTheBufferAreDropped) {
    fill_pattern();
    Cells before = snapshot();
    screen_put(-1, 'X', 0x4F);
    screen_put(2240, 'X', 0x4F);
    screen_put_attr(-81, 0x4F);
    screen_put_attr(2240, 0x4F);
    EXPECT_EQ(snapshot(), before);
    screen_put(2239, 'X', 0x4F);  // the last hidden cell is kept
    EXPECT_EQ(screen_get_char(2239), 'X');
    EXPECT_EQ(screen_get_attr(2239), 0x4F);
    // The library writes straight into the PC's text memory, not into a copy of it.
    EXPECT_EQ(screen_cells, pc_text_memory());
}

TEST_F(ScreenTest, ClearFillsTheVisibleScreenAndHomesTheCursor) {
    fill_pattern();
    Cells before = snapshot();
    // Moves the cursor away from the corner first, so that the check at the end proves that the
    // clear moved it.
    pc_bios_set_cursor_pos(0, 10, 40);
    con_set_attr(0x1E);
    con_clear();
    for (int cell = 0; cell < PC_TEXT_CELLS; ++cell) {
        ASSERT_EQ(pc_text_char(cell), 0x20) << cell;
        ASSERT_EQ(pc_text_attr(cell), 0x1E) << cell;
    }
    Cells after = snapshot();
    // A snapshot holds two bytes per cell, so this offset skips the visible screen; the hidden
    // rows must survive a clear.
    EXPECT_TRUE(std::equal(after.begin() + 2 * PC_TEXT_CELLS, after.end(), before.begin() + 2 * PC_TEXT_CELLS));
    // Starts from values other than 0, so that zeros can only come from the call.
    uint8_t row = 9, col = 9;
    pc_bios_get_cursor_pos(0, &row, &col);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 0);
}

// Setting one part keeps the other. A new background also keeps the blink bit: 0x8F with
// background 1 becomes 0x9F. The last case sets both, 0x70 to 0x7E and then to 0x1E.
TEST_F(ScreenTest, AttributeParts) {
    struct Case {
        uint8_t start;
        int16_t fg, bg;  // -1: not set
        uint8_t result;
    } cases[] = {
        {0x07, 15, -1, 0x0F}, {0x17, -1, 4, 0x47}, {0x8F, -1, 1, 0x9F}, {0x70, 14, 1, 0x1E},
    };
    for (const Case& c : cases) {
        con_set_attr(c.start);
        if (c.fg >= 0) con_set_color(c.fg);
        if (c.bg >= 0) con_set_background(c.bg);
        EXPECT_EQ(con_get_attr(), c.result) << int(c.start);
    }
}

TEST_F(ScreenTest, CursorShapeAndPosition) {
    con_cursor(CURSOR_NONE);
    EXPECT_FALSE(pc_cursor_visible());
    con_cursor(CURSOR_NORMAL);
    EXPECT_TRUE(pc_cursor_visible());
    // Console positions count from 1 and the BIOS from 0, so (77, 2) reads back as column 76 of
    // row 1.
    con_goto(77, 2);
    uint8_t row = 0, col = 0;
    pc_bios_get_cursor_pos(0, &row, &col);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(col, 76);
}

// The bell goes out as a BEL byte on the console, which must not be drawn as a character or
// advance the cursor.
TEST_F(ScreenTest, BellTouchesNoCellAndNotTheCursor) {
    fill_pattern();
    pc_bios_set_cursor_shape(6, 7);  // the console is on screen
    con_goto(5, 6);
    Cells before = snapshot();
    con_bell();
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(headless_console(), "\x07");
    uint8_t row = 0, col = 0;
    pc_bios_get_cursor_pos(0, &row, &col);
    EXPECT_EQ(row, 5);
    EXPECT_EQ(col, 4);
}

TEST_F(ScreenTest, PrintfWritesAtTheCursorInTheCurrentAttribute) {
    // The values check the rounding of "%3.0f": 52.5 is an exact tie and goes to the even 52,
    // while 56.6 goes up to 57. Shorter numbers are filled with blanks on the left, so an old
    // third digit would be overwritten.
    struct Case {
        double value;
        const char* shown;
    } cases[] = {{52.5, " 52"}, {9.0, "  9"}, {56.6, " 57"}, {100.0, "100"}};
    for (const Case& c : cases) {
        fill_pattern();
        con_goto(77, 2);
        con_set_attr(0x70);
        con_printf("%3.0f", c.value);
        EXPECT_EQ(chars_at(77, 2, 3), c.shown);
        for (int col = 77; col <= 79; ++col) EXPECT_EQ(attr_at(col, 2), 0x70);
        // The pattern's characters begin at '!', so a blank here could only have been written by
        // the printf.
        EXPECT_NE(char_at(80, 2), 0x20);  // column 80 is not touched
        uint8_t row = 0, ccol = 0;
        pc_bios_get_cursor_pos(0, &row, &ccol);
        EXPECT_EQ(row, 1);
        // Column 79 counted from 0 is screen column 80, the cell right after the three characters.
        EXPECT_EQ(ccol, 79);
    }
}

// From column 79, a and b fill row 3 while c and d land in columns 1 and 2 of row 4. The cursor
// ends on column 3 of row 4, which the BIOS reports as (3, 2).
TEST_F(ScreenTest, PrintfRunsOnIntoTheNextRow) {
    con_goto(79, 3);
    con_set_attr(0x1E);
    con_printf("%s", "abcd");
    EXPECT_EQ(chars_at(79, 3, 4), "abcd");
    EXPECT_EQ(attr_at(2, 4), 0x1E);
    uint8_t row = 0, col = 0;
    pc_bios_get_cursor_pos(0, &row, &col);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(col, 2);
}

// Source and destination share all but one row, once moving up and once moving down. A copy that
// ran in the wrong direction would read rows it had already overwritten, so every cell is compared
// with the screen from before.
TEST_F(ScreenTest, MoveBlockCopiesOverlappingRowsIntact) {
    struct Case {
        int16_t top, bottom, dest_top;
        int kept_row;  // a row outside the destination that keeps its content
    } cases[] = {{5, 25, 4, 25}, {4, 24, 5, 4}};
    for (const Case& c : cases) {
        fill_pattern();
        Cells before = snapshot();
        con_move_block(1, c.top, 80, c.bottom, 1, c.dest_top);
        Cells after = snapshot();
        for (int r = c.top; r <= c.bottom; ++r) {
            int dr = r - c.top + c.dest_top;
            for (int col = 1; col <= 80; ++col) {
                // Byte offsets into the snapshots: the character is at twice the cell number and
                // its attribute follows.
                int from = 2 * ((r - 1) * 80 + col - 1), to = 2 * ((dr - 1) * 80 + col - 1);
                ASSERT_EQ(after[to], before[from]) << r << "," << col;
                ASSERT_EQ(after[to + 1], before[from + 1]) << r << "," << col;
            }
        }
        // Byte offset of the kept row; row 25 starts at 2 * 24 * 80 = 3840 and is 160 bytes long.
        // This row is in the source only, so it must stay as it was.
        int k = 2 * (c.kept_row - 1) * 80;
        EXPECT_TRUE(std::equal(after.begin() + k, after.begin() + k + 160, before.begin() + k));
        EXPECT_TRUE(std::equal(after.begin(), after.begin() + 2 * 80 * 3, before.begin()));  // rows 1-3
    }
}

TEST_F(ScreenTest, MoveBlockOfPartOfARowLeavesTheRestAlone) {
    fill_pattern();
    Cells before = snapshot();
    // Columns 10-12 land on 11-13, so columns 11 and 12 are both source and destination.
    con_move_block(10, 2, 12, 3, 11, 2);  // three columns one step right, two rows
    std::vector<int> changed = changed_cells(before, snapshot());
    for (int cell : changed) {
        int col = cell % 80 + 1, row = cell / 80 + 1;
        EXPECT_TRUE(row >= 2 && row <= 3 && col >= 11 && col <= 13) << cell;
    }
    // The index is that of (10, 2), the first source cell; the next check uses (12, 3), the last
    // one.
    EXPECT_EQ(char_at(11, 2), before[2 * (1 * 80 + 9)]);
    EXPECT_EQ(char_at(13, 3), before[2 * (2 * 80 + 11)]);
}

// A block that does not fit is refused as a whole, not clipped: six rows placed at row 21 would
// end at row 26, and not even the five that fit are moved. Column 0 and a reversed range are
// refused too.
TEST_F(ScreenTest, MoveBlockOffTheScreenMovesNothing) {
    fill_pattern();
    Cells before = snapshot();
    con_move_block(1, 20, 80, 25, 1, 21);  // the destination would reach row 26
    con_move_block(0, 1, 5, 1, 1, 2);
    con_move_block(5, 5, 4, 5, 1, 1);  // right before left
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ScreenTest, DelayAndKeysGoThroughThePc) {
    headless_push_text("a");
    headless_push_ext(SCAN_UP);
    con_delay(250);
    EXPECT_EQ(headless_clock_ms(), 250u);
    EXPECT_NE(con_key_waiting(), 0);
    EXPECT_EQ(con_getkey(), 'a');
    // An extended key takes two reads, first 0 and then its scan code.
    EXPECT_EQ(con_getkey(), 0);
    EXPECT_NE(con_key_waiting(), 0);  // the scan code still waits
    EXPECT_EQ(con_getkey(), SCAN_UP);
    EXPECT_EQ(con_key_waiting(), 0);
}

TEST_F(ScreenTest, FatalErrorClearsShowsTheMessageAndEndsWith255) {
    fill_pattern();
    // The cursor starts hidden and in mid-screen, so the exit has to show it again and bring the
    // message to the top row by itself.
    con_cursor(CURSOR_NONE);
    con_goto(40, 12);
    con_set_attr(0x07);
    // The headless PC reports the end of the program as an exception, so the test can go on and
    // look at the screen left behind.
    int status = exit_status_of([] { fatal_error("ERROR: Not enuff memory!"); });
    EXPECT_EQ(status, 255);
    EXPECT_EQ(headless_console(), "ERROR: Not enuff memory!");
    std::string expected = "ERROR: Not enuff memory!";
    // headless_row returns all 80 columns, so the message is filled up with blanks before
    // comparing.
    expected.resize(80, ' ');
    EXPECT_EQ(headless_row(1), expected);
    for (int row = 2; row <= 25; ++row) EXPECT_EQ(headless_row(row), std::string(80, ' ')) << row;
    EXPECT_TRUE(pc_cursor_visible());
}

}  // namespace
