// Colour-coded text.
#include "tests/textwin/textwin_fixture.h"

namespace {

using CodedTest = TextwinTest;

// One expected screen cell: the character shown and its attribute byte, which is the background
// times 16 plus the foreground, so light green 10 on blue 1 would be 0x1A.
struct Shown {
    char ch;
    uint8_t attr;
};

// Each code sets the foreground for the characters after it, while the background stays the
// window's. "|14T" on background 1 gives 1 * 16 + 14 = 0x1E. "|16" adds 128 instead, so on
// background 7 it gives 112 + 128 = 0xF0.
TEST_F(CodedTest, CodesSwitchTheColourOfWhatFollows) {
    struct Case {
        const char* text;
        int16_t fg, bg;
        std::vector<Shown> shown;  // from window column 1 on
    } cases[] = {
        {"ESC", 0, 7, {{'E', 0x70}, {'S', 0x70}, {'C', 0x70}}},
        {"|04ESC", 0, 7, {{'E', 0x74}, {'S', 0x74}, {'C', 0x74}}},
        {"|04a|00b", 0, 7, {{'a', 0x74}, {'b', 0x70}}},
        {"|16ab", 0, 7, {{'a', 0xF0}, {'b', 0xF0}}},  // 16 stands for the blink bit
        {"|14T|12Q", 0, 1, {{'T', 0x1E}, {'Q', 0x1C}}},
        {"|7 x", 0, 1, {{'x', 0x17}}},                // a 7 followed by a blank is 7
        {"| 9x", 0, 1, {{'x', 0x19}}},                // leading blank skipped
        {"|abx", 3, 1, {{'x', 0x10}}},                // no digits: 0
        {"|20x", 0, 2, {{'x', 0x34}}},                // above 16: combined unchanged
        {"||05z", 0, 1, {{'5', 0x10}, {'z', 0x10}}},  // a code is always three bytes
        {"a|", 14, 1, {{'a', 0x1E}}},                 // an incomplete code ends the string
        {"a|1", 14, 1, {{'a', 0x1E}}},
    };
    for (const Case& c : cases) {
        fill_pattern();
        Cells before = snapshot();
        Window w;
        // The frame corner is at screen (10, 5), so window (1, 1) is screen (11, 6), where the
        // checks below read.
        win_init(&w, 10, 5, 30, 3, c.fg, c.bg);
        Window saved = w;
        win_puts_coded(&w, c.text, 1, 1);
        for (size_t k = 0; k < c.shown.size(); ++k) {
            EXPECT_EQ(char_at(11 + static_cast<int>(k), 6), static_cast<uint8_t>(c.shown[k].ch)) << c.text;
            EXPECT_EQ(attr_at(11 + static_cast<int>(k), 6), c.shown[k].attr) << c.text << " " << k;
        }
        // Codes must take no cells: "|04ESC" is six bytes but may change only three cells.
        EXPECT_EQ(changed_cells(before, snapshot()).size(), c.shown.size()) << c.text;
        EXPECT_EQ(w.pos, cell_index(static_cast<int16_t>(11 + c.shown.size()), 6)) << c.text;
        // A code's colour lasts for the call only; the record must come back with the colours it
        // had.
        EXPECT_EQ(w.fg, saved.fg);
        EXPECT_EQ(w.bg, saved.bg);
        EXPECT_EQ(w.attr, saved.attr);
    }
}

TEST_F(CodedTest, EachCallStartsInTheWindowsForeground) {
    Window w;
    win_init(&w, 0, 0, 80, 25, 14, 1);
    win_puts_coded(&w, "|12a", 1, 1);
    win_puts_coded(&w, "b", 1, 2);
    EXPECT_EQ(attr_at(1, 1), 0x1C);
    EXPECT_EQ(attr_at(1, 2), 0x1E);
}

// The expected column is (width - shown) / 2 + 1, with code bytes left out of the count. For the
// first case that is (40 - 14) / 2 + 1 = 14; counting all 20 bytes would give 11.
TEST_F(CodedTest, CentringCountsVisibleCharacters) {
    struct Case {
        const char* text;
        int16_t width;
        int first_col;  // window column of the first character
    } cases[] = {
        {"|01abcdefg|02hijklmn", 40, 14},  // 20 bytes, two codes: 14 shown
        {"abcd", 10, 4},
        {"|14Thanks for choosing |12Q|15O|09R|07/|11Dawnquill!", 80, 24},  // 34 shown
        {"ab|1", 10, 5},  // the incomplete code shows nothing
    };
    for (const Case& c : cases) {
        fill_pattern();
        Cells before = snapshot();
        Window w;
        win_init(&w, 0, 0, c.width, 3, 0, 7);
        win_puts_coded(&w, c.text, 0, 1);
        std::vector<int> changed = changed_cells(before, snapshot());
        ASSERT_FALSE(changed.empty()) << c.text;
        // changed_cells lists cells in ascending order, so the front one is where the text begins.
        EXPECT_EQ(changed.front(), cell_index(static_cast<int16_t>(c.first_col), 1)) << c.text;
    }
}

TEST_F(CodedTest, TheThanksLine) {
    // A copy, so that the new background does not reach the shared screen window.
    Window w = *screen_window;
    // With background 0 the attribute byte equals the foreground, which lets the table below hold
    // plain colour numbers.
    win_set_background(&w, 0);
    win_puts_coded(&w, "|14Thanks for choosing |12Q|15O|09R|07/|11Dawnquill!", 1, 1);
    EXPECT_EQ(headless_row(1).substr(0, 34), "Thanks for choosing QOR/Dawnquill!");
    const uint8_t expected[] = {14, 12, 15, 9, 7, 11};
    // The first text has 20 characters, so Q falls on column 21 and each later colour change is
    // one column on.
    const int cols[] = {1, 21, 22, 23, 24, 25};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(attr_at(cols[k], 1), expected[k]) << cols[k];
    EXPECT_EQ(attr_at(34, 1), 11);
}

}  // namespace
