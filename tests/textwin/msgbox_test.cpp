// The message box.
#include <cstring>

#include "tests/textwin/textwin_fixture.h"

namespace {

using MsgBoxTest = TextwinTest;

// What the box shows while it waits for a key (ms 0), checked cell by cell
// against the screen from before.
TEST_F(MsgBoxTest, PositionsFrameAndColours) {
    struct Case {
        std::string message;
        int16_t col, row, fg, bg;
        int first_col;  // screen column of the first character
    } cases[] = {
        {"  End of Search!  ", 0, 12, 0, 7, 31},
        {"  Printer not ready!  ", 0, 12, 0, 7, 29},
        {"hi", 10, 5, 15, 4, 10},
        {"odd", 0, 3, 0, 7, 38},             // (80 - 3) / 2 = 38
        {std::string(77, 'm'), 0, 12, 0, 7, 2},  // frame column 0: the window centres itself
    };
    for (const Case& c : cases) {
        headless_reset();
        fill_pattern();
        Cells before = snapshot();
        int len = static_cast<int>(c.message.size());
        int last = c.first_col + len - 1;
        bool checked = false;
        headless_set_idle_hook([&] {
            checked = true;
            uint8_t text_attr = static_cast<uint8_t>(make_attr(c.fg, c.bg));
            EXPECT_EQ(chars_at(c.first_col, c.row, len), c.message);
            for (int col = c.first_col; col <= last; ++col) {
                EXPECT_EQ(attr_at(col, c.row), text_attr) << col;
                EXPECT_EQ(char_at(col, c.row - 1), 0xDF) << col;
                EXPECT_EQ(attr_at(col, c.row - 1), make_attr(15, c.bg)) << col;
                EXPECT_EQ(char_at(col, c.row + 1), 0xDC) << col;
                EXPECT_EQ(attr_at(col, c.row + 1), make_attr(8, c.bg)) << col;
            }
            // Only the box's three rows over its columns changed.
            for (int cell : changed_cells(before, snapshot())) {
                int col = cell % 80 + 1, row = cell / 80 + 1;
                EXPECT_TRUE(row >= c.row - 1 && row <= c.row + 1 && col >= c.first_col && col <= last)
                    << "cell " << cell;
            }
            EXPECT_EQ(bell_count(), 1);
            push_keys("k");
        });
        msg_box(c.message.c_str(), c.col, c.row, c.fg, c.bg, 0);
        EXPECT_TRUE(checked) << c.message;
        EXPECT_EQ(snapshot(), before) << c.message;
    }
}

TEST_F(MsgBoxTest, TimedBoxShowsForItsTimeAndRestoresTheScreen) {
    fill_pattern();
    Cells before = snapshot();
    bool shown = false;
    headless_set_wait_hook([&](unsigned wait) {
        if (wait != 1) return;
        shown = chars_at(31, 12, 18) == "  End of Search!  " && attr_at(31, 12) == 0x70;
    });
    msg_box("  End of Search!  ", 0, 12, 0, 7, 1500);
    EXPECT_TRUE(shown);
    EXPECT_EQ(headless_clock_ms(), 1500u);
    EXPECT_EQ(bell_count(), 1);
    EXPECT_EQ(snapshot(), before);
    // The slot is free again: six pop-ups still open.
    Window w[6];
    for (int k = 0; k < 6; ++k) {
        win_init(&w[k], static_cast<int16_t>(2 + 10 * k), 2, 5, 2, 0, 7);
        win_open(&w[k], 1);
    }
    for (int k = 5; k >= 0; --k) win_close(&w[k]);
}

TEST_F(MsgBoxTest, KeysPressedDuringATimedBoxAreReadAfterwards) {
    headless_set_wait_hook([](unsigned wait) {
        if (wait == 1) push_keys("k" + K_DOWN);
    });
    msg_box("  Printer not ready!  ", 0, 12, 0, 7, 1500);
    EXPECT_EQ(headless_clock_ms(), 1500u);
    EXPECT_EQ(con_getkey(), 'k');
    EXPECT_EQ(con_getkey(), 0);
    EXPECT_EQ(con_getkey(), SCAN_DOWN);
}

TEST_F(MsgBoxTest, WaitingForAKeyTakesAnExtendedKeyWhole) {
    bool waited = false;
    headless_set_idle_hook([&] {
        if (waited) return;  // a second wait finds no key: the script ends
        waited = true;
        push_keys(K_DOWN);
    });
    msg_box("  End of Search!  ", 0, 12, 0, 7, 0);
    EXPECT_TRUE(waited);
    EXPECT_EQ(headless_clock_ms(), 0u);
    EXPECT_EQ(con_key_waiting(), 0);  // the scan code went with the key
}

}  // namespace
