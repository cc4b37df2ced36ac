// The three stored screens: each decodes to exactly the cells of its source
// in the tree and ends with its last byte; the menu and the header screen
// also against the fixed layout the programs rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/common/fv_header_table.h"
#include "embedview/screens.h"
#include "fileview/screens.h"
#include "packscreen/packscreen.h"
#include "tools/screenpack.h"
#include "tests/common/files.h"

namespace {

// 28 rows of 80 cells. The visible 25 rows take cells 0 to 1999; the 240 behind them reveal a
// screen that writes too far down.
const size_t CELLS = 2240;

struct Stored {
    const char* name;
    const uint8_t* data;
    // A pointer to the length, which the tests read through when they run.
    const uint16_t* len;
    const char* source;  // relative to the tree
    // True when a single 0 byte follows the code that closes row 25.
    bool ends_with_zero;
};

// The order matters: the tests for single screens take the menu as entry 0, the closing screen as
// 1 and the header as 2.
const Stored STORED[] = {
    {"menu_screen", menu_screen, &menu_screen_len, "embedview/screens/menu.scr", true},
    {"closing_screen", closing_screen, &closing_screen_len, "embedview/screens/closing.scr", true},
    {"fv_header_screen", fv_header_screen, &fv_header_screen_len, "fileview/screens/header.scr", false},
};

std::string read_tree_file(const char* rel) {
    return read_file(std::string(DOX_TREE) + "/" + rel);
}

// Decodes onto a screen of (ch, attr) cells prepared as given.
std::vector<uint8_t> decode(const Stored& s, uint8_t ch, uint8_t attr) {
    // Two bytes a cell, the character first. Cells that the packed data skips keep the prepared
    // values, so the choice of ch and attr decides whether a skipped cell can be told from a
    // written one.
    std::vector<uint8_t> screen(CELLS * 2);
    for (size_t i = 0; i < CELLS; ++i) {
        screen[2 * i] = ch;
        screen[2 * i + 1] = attr;
    }
    unpack_screen(s.data, screen.data(), *s.len, CELLS);
    return screen;
}

// Columns and rows count from 1. Column 27 of row 13 is cell 12 * 80 + 26 = 986, so its character
// is byte 1972 and its attribute byte 1973.
uint8_t ch_at(const std::vector<uint8_t>& s, int col, int row) { return s[2 * ((row - 1) * 80 + col - 1)]; }
uint8_t attr_at(const std::vector<uint8_t>& s, int col, int row) { return s[2 * ((row - 1) * 80 + col - 1) + 1]; }

// GoogleTest finds this by the argument's namespace and prints the name in place of the raw bytes
// of the struct.
void PrintTo(const Stored& s, std::ostream* os) { *os << s.name; }

class StoredScreen : public ::testing::TestWithParam<Stored> {};

TEST_P(StoredScreen, DecodesToTheCellsOfItsSource) {
    const Stored& s = GetParam();
    std::string text = read_tree_file(s.source);
    ASSERT_FALSE(text.empty()) << s.source;
    // The object is shared by the runs of this test, so the parser has to replace whatever the
    // previous source left in it.
    static ScreenSource src;
    ToolError err{};
    ASSERT_EQ(screen_source_parse(text.data(), text.size(), &src, &err), 1) << err.line << ": " << err.message;

    // 0/0 is a cell no packed screen can write.
    std::vector<uint8_t> got = decode(s, 0, 0);
    for (size_t cell = 0; cell < CELLS; ++cell) {
        uint8_t ch = got[2 * cell];
        uint8_t attr = got[2 * cell + 1];
        // The range test comes first, so src.cells is not indexed at 2000 or beyond. Cells down
        // there, and those the source leaves out, must still hold 0/0.
        if (cell >= 2000 || !src.cells[cell].written) {
            ASSERT_TRUE(ch == 0 && attr == 0) << s.name << ": cell " << cell << " is written";
            continue;
        }
        const ScreenCell& want = src.cells[cell];
        ASSERT_EQ(ch, want.ch) << s.name << ": cell " << cell;
        // The whole upper half of the attribute is compared, so a stray blink bit fails here too.
        ASSERT_EQ(attr >> 4, want.bg) << s.name << ": background of cell " << cell;
        // FG_ANY leaves the foreground open, so the packed data may keep whichever foreground is
        // in force at that cell.
        if (want.fg != FG_ANY) {
            ASSERT_EQ(attr & 15, want.fg) << s.name << ": foreground of cell " << cell;
        }
    }
}

TEST_P(StoredScreen, EndsExactlyWithItsLastByte) {
    const Stored& s = GetParam();
    size_t len = *s.len;
    // The least a screen can have: a foreground code, a background code and 25 row codes. Stopping
    // here also keeps the two reads below inside the data.
    ASSERT_GE(len, 27u);
    EXPECT_EQ(s.data[0], 15);
    EXPECT_TRUE(s.data[1] >= 16 && s.data[1] <= 23);
    size_t i = 0;
    int rows = 0;
    // Steps from code to code without drawing and stops right behind the 25th row code, so i then
    // tells how much data is left over.
    while (i < len && rows < 25) {
        uint8_t b = s.data[i];
        // Code 27 flips blink and 28 to 31 do nothing; stored screens must not contain them.
        ASSERT_FALSE(b >= 27 && b <= 31) << s.name << ": code " << int(b) << " at " << i;
        // Code 25 brings a count byte, 26 a count and a character. Operands have to be stepped
        // over, or a count of 24 would pass for the end of a row.
        size_t size = b == 25 ? 2 : b == 26 ? 3 : 1;
        ASSERT_LE(i + size, len) << s.name << ": code cut off at " << i;
        if (b == 26) {
            ASSERT_GE(s.data[i + 2], 32) << s.name << ": run of a control character at " << i;
        }
        rows += b == 24;
        i += size;
    }
    EXPECT_EQ(rows, 25);
    if (s.ends_with_zero) {
        // Exactly one byte may remain. Read as a code, 0 sets foreground 0 and draws nothing.
        EXPECT_EQ(i, len - 1) << s.name;
        EXPECT_EQ(s.data[len - 1], 0) << s.name;
    } else {
        EXPECT_EQ(i, len) << s.name;
    }
}

// The name becomes part of the test's name, so entries of the table need distinct names made of
// letters, digits and underscores.
std::string stored_name(const ::testing::TestParamInfo<Stored>& param_info) { return param_info.param.name; }

INSTANTIATE_TEST_SUITE_P(All, StoredScreen, ::testing::ValuesIn(STORED), stored_name);

// The menu on a screen cleared to blanks on black, as the menu draws it.
TEST(MenuScreen, TextRowsAndColours) {
    std::vector<uint8_t> s = decode(STORED[0], ' ', 0x07);
    struct Text {
        int row;
        int col;
        const char* text;
        uint8_t attr;
    };
    const Text texts[] = {
        {15, 13, "Do you want to read the documentation with our own viewer,", 0x0F},
        {16, 13, "or create an ASCII file of the DoX in your current dir?", 0x0F},
        {18, 30, "Use our own viewer", 0x0F},
        {19, 31, "Create ASCII DoX", 0x0C},
    };
    std::vector<bool> text_cell(2000, false);
    for (const Text& t : texts) {
        for (int k = 0; t.text[k]; ++k) {
            EXPECT_EQ(ch_at(s, t.col + k, t.row), static_cast<uint8_t>(t.text[k])) << "row " << t.row << " col " << t.col + k;
            EXPECT_EQ(attr_at(s, t.col + k, t.row), t.attr) << "row " << t.row << " col " << t.col + k;
            // Marks the cell, counted from 0, so that the sweep over the remaining cells passes it
            // by.
            text_cell[(t.row - 1) * 80 + t.col + k - 1] = true;
        }
    }
    // The title: spaced capitals in columns 27-55, light red on black.
    EXPECT_NE(ch_at(s, 27, 13), ' ');
    EXPECT_NE(ch_at(s, 55, 13), ' ');
    for (int col = 27; col <= 55; ++col) {
        uint8_t c = ch_at(s, col, 13);
        // Odd distances from column 27 are the gaps between letters: columns 28, 30 and so on to
        // 54. That leaves 15 places for letters.
        if ((col - 27) % 2) {
            EXPECT_EQ(c, ' ') << "title col " << col;
        } else {
            // A blank may stand in a letter's place. A title of nothing but blanks would pass this
            // loop, which is why both end columns are tested before it.
            EXPECT_TRUE(c == ' ' || (c >= 'A' && c <= 'Z')) << "title col " << col;
        }
        EXPECT_EQ(attr_at(s, col, 13), 0x0C) << "title col " << col;
        text_cell[12 * 80 + col - 1] = true;
    }
    // Everything else outside the logo: blanks on black.
    for (int row = 12; row <= 25; ++row) {
        for (int col = 1; col <= 80; ++col) {
            if (text_cell[(row - 1) * 80 + col - 1]) continue;
            EXPECT_EQ(ch_at(s, col, row), ' ') << "row " << row << " col " << col;
            // The foreground of a blank does not show, so the background and blink bits are all
            // that is compared.
            EXPECT_EQ(attr_at(s, col, row) & 0xF0, 0) << "row " << row << " col " << col;
        }
    }
    // The logo: block characters on black in several colours.
    std::vector<int> colours;
    for (int row = 7; row <= 11; ++row) {
        for (int col = 1; col <= 80; ++col) {
            uint8_t c = ch_at(s, col, row);
            uint8_t a = attr_at(s, col, row);
            EXPECT_EQ(a & 0xF0, 0) << "logo row " << row << " col " << col;
            if (c == ' ') continue;
            EXPECT_TRUE((c >= 0xB0 && c <= 0xB2) || (c >= 0xDB && c <= 0xDF)) << "logo row " << row << " col " << col;
            // Collects distinct foregrounds of visible cells; blanks were passed over above, so an
            // unseen colour does not count.
            if (std::find(colours.begin(), colours.end(), a & 15) == colours.end()) colours.push_back(a & 15);
        }
    }
    EXPECT_GE(colours.size(), 3u);
}

TEST(MenuScreen, WritesNoRowOutsideItsLayout) {
    // Starting from 0/0 shows which cells are written at all; on a screen of blanks, a stored
    // blank would go unnoticed.
    std::vector<uint8_t> s = decode(STORED[0], 0, 0);
    const int empty_rows[] = {1, 2, 3, 4, 5, 6, 12, 14, 17, 20, 21, 22, 23, 24, 25};
    for (int row : empty_rows)
        for (int col = 1; col <= 80; ++col) ASSERT_EQ(ch_at(s, col, row), 0) << "row " << row << " col " << col;
    // Rows 18 and 19 stop with their labels.
    EXPECT_EQ(ch_at(s, 48, 18), 0);
    // The label on row 18 has 18 characters, columns 30 to 47, and the one on row 19 has 16,
    // columns 31 to 46. Columns 48 and 47 are the first cells behind them.
    EXPECT_EQ(ch_at(s, 47, 19), 0);
}

TEST(ClosingScreen, FrameAndRows) {
    std::vector<uint8_t> s = decode(STORED[1], 0, 0);
    for (int row = 22; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col) ASSERT_EQ(ch_at(s, col, row), 0) << "row " << row << " col " << col;
    for (int row = 1; row <= 21; ++row) {
        bool any = false;
        // Above ' ' means a visible character: both an untouched cell (0) and a stored blank fail
        // the comparison.
        for (int col = 1; col <= 80; ++col) any = any || ch_at(s, col, row) > ' ';
        EXPECT_TRUE(any) << "row " << row << " shows nothing";
    }
    // Frame sides in columns 9 and 71 from row 8 to 20, edges on rows 7 and 21.
    for (int row = 8; row <= 20; ++row) {
        EXPECT_GT(ch_at(s, 9, row), ' ') << "left side, row " << row;
        EXPECT_GT(ch_at(s, 71, row), ' ') << "right side, row " << row;
        // Right of the frame the cells must be untouched, not merely blank.
        for (int col = 72; col <= 80; ++col) EXPECT_EQ(ch_at(s, col, row), 0) << "row " << row << " col " << col;
    }
    for (int col = 9; col <= 71; ++col) EXPECT_GT(ch_at(s, col, 21), ' ') << "bottom edge, col " << col;
    EXPECT_GT(ch_at(s, 9, 7), ' ');
    // Row 7 is tested at its two corners alone, so what stands between them is left open here.
    EXPECT_GT(ch_at(s, 71, 7), ' ');
    // The list: two columns on rows 12 to 19.
    for (int row = 12; row <= 19; ++row) {
        bool left = false;
        bool right = false;
        // The ranges leave out the frame sides in columns 9 and 71, which would otherwise count as
        // text, and column 40 between the two lists.
        for (int col = 10; col <= 39; ++col) left = left || ch_at(s, col, row) > ' ';
        for (int col = 41; col <= 70; ++col) right = right || ch_at(s, col, row) > ' ';
        EXPECT_TRUE(left && right) << "list row " << row;
    }
    // The signature mark: columns 65-72 of rows 1-5, nothing right of it.
    for (int row = 1; row <= 5; ++row) {
        bool any = false;
        for (int col = 65; col <= 72; ++col) any = any || ch_at(s, col, row) > ' ';
        EXPECT_TRUE(any) << "signature row " << row;
        for (int col = 73; col <= 80; ++col) EXPECT_EQ(ch_at(s, col, row), 0) << "row " << row << " col " << col;
    }
}

// fileview's header, every one of the 2000 cells.
TEST(HeaderScreen, MatchesTheCellTable) {
    std::vector<uint8_t> s = decode(STORED[2], 0, 0);
    // Records the cells that were compared, so that a gap in the table fails at the end instead of
    // passing unnoticed.
    std::vector<bool> seen(2000, false);
    for (const HeaderSpan& sp : kFvHeaderTable) {
        // The loop below indexes the text by column, so a span from column 2 to 5 needs exactly 4
        // characters. A shorter text would be read past its end, hence the stop.
        ASSERT_TRUE(sp.text == nullptr || static_cast<int>(std::strlen(sp.text)) == sp.to - sp.from + 1);
        for (int col = sp.from; col <= sp.to; ++col) {
            // A span without text repeats its fill character over all its columns.
            uint8_t want = sp.text ? static_cast<uint8_t>(sp.text[col - sp.from]) : sp.fill;
            EXPECT_EQ(ch_at(s, col, sp.row), want) << "row " << sp.row << " col " << col;
            EXPECT_EQ(attr_at(s, col, sp.row), sp.attr) << "row " << sp.row << " col " << col;
            seen[(sp.row - 1) * 80 + col - 1] = true;
        }
    }
    for (int row = 7; row <= 22; ++row) {
        for (int col = 1; col <= 80; ++col) {
            EXPECT_EQ(ch_at(s, col, row), ' ') << "row " << row << " col " << col;
            EXPECT_EQ(attr_at(s, col, row), 0x18) << "row " << row << " col " << col;
            seen[(row - 1) * 80 + col - 1] = true;
        }
    }
    // The credit line: 78 characters from column 2, red on light grey.
    EXPECT_GT(ch_at(s, 2, 24), ' ');
    EXPECT_GT(ch_at(s, 79, 24), ' ');
    for (int col = 2; col <= 79; ++col) {
        // Blanks are allowed inside the line, while its first and last columns must show
        // something. The wording itself is not compared.
        EXPECT_GE(ch_at(s, col, 24), ' ') << "credit col " << col;
        EXPECT_EQ(attr_at(s, col, 24), 0x74) << "credit col " << col;
        seen[23 * 80 + col - 1] = true;
    }
    for (int cell = 0; cell < 2000; ++cell) ASSERT_TRUE(seen[cell]) << "cell " << cell << " not in the table";
}

}  // namespace
