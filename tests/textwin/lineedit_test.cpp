// The line editor.
#include <cctype>
#include <cstring>

#include "tests/textwin/textwin_fixture.h"

namespace {

using LineEditTest = TextwinTest;

// These are the frame's corner, not the first interior cell; interior columns and rows count from
// 1.
constexpr int16_t WIN_LEFT = 10, WIN_TOP = 5;
constexpr int16_t FIELD_COL = 5, FIELD_ROW = 2;  // window position of the field
// Window coordinates are added to the frame corner, so the field starts at screen column 10 + 5 =
// 15 and row 5 + 2 = 7.
constexpr int SCREEN_COL = WIN_LEFT + FIELD_COL, SCREEN_ROW = WIN_TOP + FIELD_ROW;

// One run of the editor: the text and keys that go in, and the result, text, cells, cursor and
// bells that must come out.
struct Case {
    const char* name;
    const char* text;  // handed in
    int16_t width;
    // When set, the caller's text is filled with blanks up to width on every way out, Esc
    // included: "ab" in a field of 5 becomes "ab   ". The field itself still shows the fill
    // character.
    int pad;
    std::string keys;
    // 0 after Esc, 1 after Enter or after a leave key such as Down or F1.
    int result;
    // Differs from field when Esc drops the edits: typing "xy" before "abc" leaves "xyabc" on
    // screen but "abc" here.
    const char* out;    // the caller's text afterwards
    const char* field;  // the field's characters afterwards, width cells
    // Counts from 0 at the field's first cell. It may stand one past the text, but never past the
    // last cell: End gives 3 for "abc" and 4 for "abcde" in a field of 5.
    int cursor;         // cursor index at the end
    // A refused move or Backspace rings once. With "ab", three Rights go to 1, then 2, then ring.
    int bells;
};

// Leave keys work only as the very first key; after an edit they are ignored. Typing on the last
// cell replaces it: in "six into five" the cursor stays on index 4 after "abcde", so f overwrites
// e and gives "abcdf". Inserting earlier in a full field pushes the last character out, as "abcd"
// becomes "xabc". Text holding a byte outside the printable range is emptied before editing, and
// stays empty even after Esc.
const Case cases[] = {
    {"type", "", 10, 0, "abc" + K_ENTER, 1, "abc", "abc\xB0\xB0\xB0\xB0\xB0\xB0\xB0", 3, 0},
    {"esc first", "hello", 10, 0, K_ESC, 0, "hello", "hello\xB0\xB0\xB0\xB0\xB0", 0, 0},
    {"enter first", "hello", 10, 0, K_ENTER, 1, "hello", "hello\xB0\xB0\xB0\xB0\xB0", 0, 0},
    {"down first", "abc", 5, 0, K_DOWN, 1, "abc", "abc\xB0\xB0", 0, 0},
    {"up first", "abc", 5, 0, K_UP, 1, "abc", "abc\xB0\xB0", 0, 0},
    {"pgup first", "abc", 5, 0, K_PGUP, 1, "abc", "abc\xB0\xB0", 0, 0},
    {"pgdn first", "abc", 5, 0, K_PGDN, 1, "abc", "abc\xB0\xB0", 0, 0},
    {"f1 first", "abc", 5, 0, K_F1, 1, "abc", "abc\xB0\xB0", 0, 0},
    {"f2 first", "abc", 5, 0, K_F2, 1, "abc", "abc\xB0\xB0", 0, 0},
    {"f6 first", "abc", 5, 0, K_F6, 1, "abc", "abc\xB0\xB0", 0, 0},
    {"leave key later ignored", "", 5, 0, "x" + K_DOWN + K_F1 + "y" + K_ENTER, 1, "xy", "xy\xB0\xB0\xB0", 2, 0},
    {"esc after edits keeps text", "abc", 5, 0, "xy" + K_ESC, 0, "abc", "xyabc", 2, 0},
    {"backspace at start", "ab", 5, 0, K_BS + K_ENTER, 1, "ab", "ab\xB0\xB0\xB0", 0, 1},
    {"left at start", "ab", 5, 0, K_LEFT + K_ENTER, 1, "ab", "ab\xB0\xB0\xB0", 0, 1},
    {"right at end", "ab", 5, 0, K_END + K_RIGHT + K_ENTER, 1, "ab", "ab\xB0\xB0\xB0", 2, 1},
    {"right within", "ab", 5, 0, K_RIGHT + K_RIGHT + K_RIGHT + K_ENTER, 1, "ab", "ab\xB0\xB0\xB0", 2, 1},
    {"six into five", "", 5, 0, "abcdef" + K_ENTER, 1, "abcdf", "abcdf", 4, 0},
    {"end on short text", "abc", 5, 0, K_END + K_ENTER, 1, "abc", "abc\xB0\xB0", 3, 0},
    {"end on full text", "abcde", 5, 0, K_END + K_ENTER, 1, "abcde", "abcde", 4, 0},
    {"right on last cell", "abcde", 5, 0, K_END + K_RIGHT + K_ENTER, 1, "abcde", "abcde", 4, 1},
    {"del at end", "abc", 5, 0, K_END + K_DEL + K_ENTER, 1, "abc", "abc\xB0\xB0", 3, 0},
    {"del in middle", "abcd", 6, 0, K_HOME + K_RIGHT + K_DEL + K_ENTER, 1, "acd", "acd\xB0\xB0\xB0", 1, 0},
    {"backspace in middle", "abcd", 6, 0, K_END + K_LEFT + K_BS + K_ENTER, 1, "abd", "abd\xB0\xB0\xB0", 2, 0},
    {"backspace at end", "abcd", 6, 0, K_END + K_BS + K_BS + "z" + K_ENTER, 1, "abz", "abz\xB0\xB0\xB0", 3, 0},
    {"home", "abcd", 6, 0, K_END + K_HOME + K_ENTER, 1, "abcd", "abcd\xB0\xB0", 0, 0},
    {"insert in middle", "abc", 6, 0, K_RIGHT + "x" + K_ENTER, 1, "axbc", "axbc\xB0\xB0", 2, 0},
    {"insert into full field", "abcd", 4, 0, K_HOME + "x" + K_ENTER, 1, "xabc", "xabc", 1, 0},
    {"end after insert", "abcd", 4, 0, K_HOME + "x" + K_END + K_RIGHT + K_ENTER, 1, "xabc", "xabc", 3, 1},
    {"insert on last cell", "abcd", 4, 0, K_END + "x" + K_ENTER, 1, "abcx", "abcx", 3, 0},
    {"pad after esc", "ab", 5, 1, K_ESC, 0, "ab   ", "ab\xB0\xB0\xB0", 0, 0},
    {"pad after enter", "", 5, 1, "a" + K_ENTER, 1, "a    ", "a\xB0\xB0\xB0\xB0", 1, 0},
    {"pad after leave key", "abc", 5, 1, K_PGDN, 1, "abc  ", "abc\xB0\xB0", 0, 0},
    {"unprintable text emptied", "a\x01" "b", 5, 0, K_ESC, 0, "", "\xB0\xB0\xB0\xB0\xB0", 0, 0},
    {"byte above 126 emptied", "caf\xE9", 5, 0, "x" + K_ESC, 0, "", "x\xB0\xB0\xB0\xB0", 1, 0},
};

// Takes its set-up from TextwinTest, so each case starts with fill character 0xB0 and field
// colours 14 on 4.
class LineEditCases : public TextwinTest, public ::testing::WithParamInterface<Case> {};

TEST_P(LineEditCases, Run) {
    const Case& c = GetParam();
    fill_pattern();
    Window w;
    win_init(&w, WIN_LEFT, WIN_TOP, 40, 5, 0, 7);
    char text[100];
    // Marks the whole buffer so that a write reaching its last byte shows up in the check after
    // the edit.
    std::memset(text, '#', sizeof text);
    std::strcpy(text, c.text);
    Cells before = snapshot();
    // The whole script is queued up front, so it must contain a key that ends the edit; a read
    // with no key left ends the run.
    push_keys(c.keys);

    int result = win_edit_line(&w, text, FIELD_COL, FIELD_ROW, c.width, c.pad);

    EXPECT_EQ(result, c.result);
    EXPECT_STREQ(text, c.out);
    EXPECT_EQ(text[sizeof text - 1], '#');
    // The editor must take the full script and stop exactly at its last key.
    EXPECT_EQ(headless_keys_left(), 0u);
    EXPECT_EQ(chars_at(SCREEN_COL, SCREEN_ROW, c.width), c.field);
    // 0x4E is 4 * 16 + 14, the field colours; the fill cells behind the text must have it too.
    for (int k = 0; k < c.width; ++k) EXPECT_EQ(attr_at(SCREEN_COL + k, SCREEN_ROW), 0x4E) << k;
    // Nothing outside the field's cells changes.
    int first = (SCREEN_ROW - 1) * 80 + SCREEN_COL - 1;
    // Cell numbers count from 0, so the field starts at 6 * 80 + 14 = 494 and a width of 5 allows
    // 494 to 498.
    for (int cell : changed_cells(before, snapshot()))
        EXPECT_TRUE(cell >= first && cell < first + c.width) << "cell " << cell;
    // The BIOS counts rows and columns from 0, the screen coordinates here from 1, hence the - 1
    // in both checks.
    uint8_t row = 0, col = 0;
    pc_bios_get_cursor_pos(0, &row, &col);
    EXPECT_EQ(row, SCREEN_ROW - 1);
    EXPECT_EQ(col, SCREEN_COL - 1 + c.cursor);
    EXPECT_EQ(bell_count(), c.bells);
    // The window writes in its own colours again and the cursor is hidden.
    EXPECT_EQ(w.attr, 0x70);
    EXPECT_FALSE(pc_cursor_visible());
}

INSTANTIATE_TEST_SUITE_P(Keys, LineEditCases, ::testing::ValuesIn(cases), [](const auto& param_info) {
    std::string n = param_info.param.name;
    // GoogleTest does not accept blanks in a parameter name, so "esc first" becomes esc_first.
    // Case names must still be unique after this change.
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

// The state during the edit can only be seen from inside it, so the idle hook, which runs while
// the editor waits for a key, records it.
TEST_F(LineEditTest, CursorShowsAndFieldColoursHoldWhileEditing) {
    // These settings are globals; the fixture's SetUp puts the defaults back for the next test.
    win_field_bg = 1;
    win_fill_char = '-';
    Window w;
    win_init(&w, WIN_LEFT, WIN_TOP, 40, 5, 0, 7);
    char text[33] = "ab";
    bool visible = false;
    int16_t attr_during = 0;
    headless_set_idle_hook([&] {
        visible = pc_cursor_visible();
        attr_during = w.attr;
        // Ends the edit; without a key the wait would never be satisfied.
        push_keys(K_ENTER);
    });
    EXPECT_EQ(win_edit_line(&w, text, FIELD_COL, FIELD_ROW, 4, 0), 1);
    EXPECT_TRUE(visible);
    EXPECT_EQ(attr_during, 0x1E);
    EXPECT_EQ(chars_at(SCREEN_COL, SCREEN_ROW, 4), "ab--");
    EXPECT_EQ(attr_at(SCREEN_COL, SCREEN_ROW), 0x1E);
    EXPECT_EQ(w.attr, 0x70);
    EXPECT_FALSE(pc_cursor_visible());
    // The window's own writes are back in its colours.
    win_putc(&w, 'q', 1, 1);
    EXPECT_EQ(attr_at(WIN_LEFT + 1, WIN_TOP + 1), 0x70);
}

// Fills the field to its full 81 cells, with a buffer that has room for just those and the
// terminator. Home and x push the last a out, End goes to the last cell, y replaces the a there
// and z replaces y. That leaves x, 79 times a, and z.
TEST_F(LineEditTest, LongestTextStaysInItsBuffers) {
    Window w;
    win_init(&w, 0, 0, 80, 25, 0, 7);
    char text[82];
    std::memset(text, 'a', 81);
    text[81] = '\0';
    push_keys(K_HOME + "x" + K_END + "yz" + K_ENTER);
    EXPECT_EQ(win_edit_line(&w, text, 1, 1, 81, 1), 1);
    std::string expected = "x" + std::string(79, 'a') + "z";
    EXPECT_EQ(std::string(text), expected);
}

// The 90 characters are cut to the field's 81. End then stands on the last of them, index 80, and
// c replaces it, which leaves 80 times b before the c.
TEST_F(LineEditTest, TextLongerThanTheWorkingCopyIsCut) {
    Window w;
    win_init(&w, 0, 0, 80, 25, 0, 7);
    char text[100];
    std::memset(text, 'b', 90);
    text[90] = '\0';
    push_keys(K_END + "c" + K_ENTER);
    EXPECT_EQ(win_edit_line(&w, text, 1, 1, 81, 0), 1);
    EXPECT_EQ(std::string(text), std::string(80, 'b') + "c");
    EXPECT_EQ(char_at(1, 2), 'c');  // field cell 81 runs on into row 2
    EXPECT_EQ(char_at(2, 2), 0x20);  // nothing drawn past the 81 cells
}

}  // namespace
