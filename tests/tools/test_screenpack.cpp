// The screen packer: source form, packing rules and its own check.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tools/screenpack.h"

namespace {

// Checks the screen packer from source text to packed bytes and on to the generated C++ source.
// source() writes a complete screen with 25 character rows and 25 colour rows,
// screen_source_parse() reads it into `src`, and screen_pack() or screen_verify() then works from
// `src`. The tests share that one object, so each must parse its own text before it packs or
// verifies. Expected bytes are put together with cat() and rows_end(), and two tables drive the
// parameterized tests for packing and for faulty sources.
struct Row {
    std::string chars;
    std::string colours;
};

// A screen source with the given directives and rows (1-based); the other
// rows are empty.
std::string source(const std::string& head, const std::map<int, Row>& rows) {
    std::string t = head + "\nchars\n";
    // All 25 rows are written in both blocks whatever the map holds; a key outside 1 to 25 is
    // silently left out.
    for (int r = 1; r <= 25; ++r) {
        auto it = rows.find(r);
        t += "|" + (it == rows.end() ? std::string() : it->second.chars) + "|\n";
    }
    t += "colours\n";
    for (int r = 1; r <= 25; ++r) {
        auto it = rows.find(r);
        t += "|" + (it == rows.end() ? std::string() : it->second.colours) + "|\n";
    }
    return t;
}

ScreenSource src;  // 8 KB: kept off the stack

// Code 24 ends a row, and each row from from_row to 25 needs one: rows_end(1) gives 25 codes and
// rows_end(25) gives one. The argument must not exceed 26.
std::vector<uint8_t> rows_end(int from_row) { return std::vector<uint8_t>(26 - from_row, 24); }

std::vector<uint8_t> cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Packing {
    const char* name;
    std::string text;
    std::vector<uint8_t> bytes;
};

// A star as foreground means any foreground and fits blanks only. PACKINGS is built from this
// string, so the definition has to stay above it.
const std::string KEYS = "colour W 15 0\ncolour R 12 0\ncolour b 7 1\ncolour _ * 0\ncolour - * 1\n";

// The first two bytes are the start colours: foreground 15, and 16 plus the background of the
// first written cell. Later codes below 16 change the foreground and 16 plus n the background.
// Code 25 with n stands for n + 1 blanks, so five give 25, 4; code 26 with n and a character
// repeats it n + 1 times, so 80 dashes give 26, 79. Blanks become a run from two on, other
// characters from four on. A colour row shorter than its characters goes on with its last key.
const Packing PACKINGS[] = {
    {"nothing written", source(KEYS, {}), cat({15, 16}, rows_end(1))},
    {"one row of text", source(KEYS, {{1, {"ab", "W"}}}), cat({15, 16, 'a', 'b'}, rows_end(1))},
    {"end foreground after the last row", source(KEYS + "end-foreground 0", {{2, {"x", "W"}}}),
     cat(cat({15, 16, 24, 'x'}, rows_end(2)), {0})},
    {"leading blanks as a run", source(KEYS, {{3, {"     Hi", "_____W"}}}),
     cat(cat({15, 16, 24, 24, 25, 4, 'H', 'i'}, rows_end(3)), {})},
    {"one blank stays a character", source(KEYS, {{1, {"a b", "W"}}}), cat({15, 16, 'a', ' ', 'b'}, rows_end(1))},
    {"two blanks are a run", source(KEYS, {{1, {"a  b", "W"}}}), cat({15, 16, 'a', 25, 1, 'b'}, rows_end(1))},
    {"four block characters are a run", source(KEYS, {{1, {"\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88", "R"}}}),
     cat({15, 16, 12, 26, 3, 0xDB}, rows_end(1))},
    {"three stay characters", source(KEYS, {{1, {"===", "R"}}}), cat({15, 16, 12, '=', '=', '='}, rows_end(1))},
    {"a full row of one character", source(KEYS, {{1, {std::string(80, '-'), "W"}}}),
     cat({15, 16, 26, 79, '-'}, rows_end(1))},
    {"only the background changes", source(KEYS, {{1, {"a b", "W-W"}}}),
     cat({15, 16, 'a', 17, ' ', 16, 'b'}, rows_end(1))},
    {"only the foreground changes", source(KEYS, {{1, {"ab", "WR"}}}), cat({15, 16, 'a', 12, 'b'}, rows_end(1))},
    {"start background from the first cell", source(KEYS, {{2, {"xy", "b"}}}),
     cat({15, 17, 24, 7, 'x', 'y'}, rows_end(2))},
    {"blanks of any foreground keep the current one", source(KEYS, {{1, {"R  a", "R__W"}}}),
     cat({15, 16, 12, 'R', 25, 1, 15, 'a'}, rows_end(1))},
    {"blanks of a fixed foreground", source(KEYS, {{1, {"a   ", "WRRR"}}}),
     cat({15, 16, 'a', 12, 25, 2}, rows_end(1))},
};

void PrintTo(const Packing& p, std::ostream* os) { *os << p.name; }

class ScreenPacking : public ::testing::TestWithParam<Packing> {};

TEST_P(ScreenPacking, GivesTheBytes) {
    const Packing& p = GetParam();
    ToolError err{};
    // ASSERT stops the test here, because packing after a failed parse would work on a source that
    // was not read completely.
    ASSERT_EQ(screen_source_parse(p.text.data(), p.text.size(), &src, &err), 1) << err.line << ": " << err.message;
    std::vector<uint8_t> out;
    ASSERT_EQ(screen_pack(&src, &out, &err), 1) << err.message;
    EXPECT_EQ(out, p.bytes);
}

INSTANTIATE_TEST_SUITE_P(Rules, ScreenPacking, ::testing::ValuesIn(PACKINGS));

// `line` counts from 1 in the whole text, directives included, and `says` is a part of the
// message.
struct BadSource {
    const char* name;
    std::string text;
    int line;
    const char* says;
};

// Line 1 names the key, line 2 is "chars", rows 1-25 are lines 3-27, line 28
// is "colours" and the colour rows are lines 29-53.
const std::string ONE_KEY = "colour W 15 0";

std::string without_closing_bar() {
    std::string t = source(ONE_KEY, {{1, {"ab", "W"}}});
    return t.replace(t.find("|ab|"), 4, "|ab");
}

std::string empty_rows() {
    std::string rows;
    for (int i = 0; i < 25; ++i) rows += "||\n";
    return rows;
}

const BadSource BAD_SOURCES[] = {
    {"undefined key", source(ONE_KEY, {{1, {"ab", "WX"}}}), 29, "'X' is not defined"},
    {"row longer than 80", source(ONE_KEY, {{1, {std::string(81, 'a'), "W"}}}), 3, "longer than 80"},
    {"colours longer than characters", source(ONE_KEY, {{1, {"a", "WW"}}}), 29, "longer than its character row"},
    {"characters without colours", source(ONE_KEY, {{4, {"a", ""}}}), 32, "no colours"},
    {"any foreground on a character", source("colour _ * 0", {{1, {"a", "_"}}}), 29, "not blank"},
    {"character below 32", source(ONE_KEY, {{1, {"\xE2\x98\xBA", "W"}}}), 3, "below 32"},
    {"no code page 437 form", source(ONE_KEY, {{1, {"\xE2\x82\xAC", "W"}}}), 3, "U+20AC"},
    {"unknown directive", "size 80\n" + source(ONE_KEY, {}), 1, "unknown line"},
    {"foreground out of range", source("colour W 16 0", {}), 1, "foreground"},
    {"background out of range", source("colour W 1 8", {}), 1, "background"},
    {"key defined twice", source("colour W 1 0\ncolour W 2 0", {}), 2, "twice"},
    {"missing rows", "colour W 1 0\nchars\n||\ncolours\n", 4, "expected a row line"},
    {"no colours block", "chars\n" + empty_rows(), 26, "25 rows"},
    {"row line without its closing bar", without_closing_bar(), 3, "row line"},
};

void PrintTo(const BadSource& b, std::ostream* os) { *os << b.name; }

class ScreenSourceFault : public ::testing::TestWithParam<BadSource> {};

TEST_P(ScreenSourceFault, IsRefusedWithItsLine) {
    const BadSource& b = GetParam();
    ToolError err{};
    EXPECT_EQ(screen_source_parse(b.text.data(), b.text.size(), &src, &err), 0);
    EXPECT_EQ(err.line, b.line) << err.message;
    EXPECT_NE(std::string(err.message).find(b.says), std::string::npos) << err.message;
}

INSTANTIATE_TEST_SUITE_P(Faults, ScreenSourceFault, ::testing::ValuesIn(BAD_SOURCES));

// The check that the packer runs on its own output refuses data that does
// not match the source or breaks a layout rule.
TEST(ScreenVerify, RefusesDataThatDiffersFromTheSource) {
    std::string text = source(KEYS + "end-foreground 0", {{1, {"ab", "W"}}});
    ToolError err{};
    ASSERT_EQ(screen_source_parse(text.data(), text.size(), &src, &err), 1);
    const std::vector<uint8_t> good = cat(cat({15, 16, 'a', 'b'}, rows_end(1)), {0});
    // The correct data has to pass first; otherwise the refusals below could all come from a fault
    // in the source or in the common part.
    ASSERT_EQ(screen_verify(&src, good.data(), good.size(), &err), 1) << err.message;

    struct Bad {
        const char* name;
        std::vector<uint8_t> data;
    };
    // Each entry differs from the good data in one respect. In the last one the additional 24 and
    // rows_end(2) still make 25 row codes, so the count of rows is not what gets it refused.
    const Bad bad[] = {
        {"a cell more", cat(cat({15, 16, 'a', 'b', 'c'}, rows_end(1)), {0})},
        {"a cell less", cat(cat({15, 16, 'a'}, rows_end(1)), {0})},
        {"another colour", cat(cat({15, 16, 'a', 14, 'b'}, rows_end(1)), {0})},
        {"a blink code", cat(cat({15, 16, 27, 27, 'a', 'b'}, rows_end(1)), {0})},
        {"an ignored code", cat(cat({15, 16, 28, 'a', 'b'}, rows_end(1)), {0})},
        {"a row code missing", cat(cat({15, 16, 'a', 'b'}, rows_end(2)), {0})},
        {"no end foreground", cat({15, 16, 'a', 'b'}, rows_end(1))},
        {"a byte after the end", cat(cat({15, 16, 'a', 'b'}, rows_end(1)), {0, 0})},
        {"no start colours", cat(cat({'a', 'b'}, rows_end(1)), {0})},
        {"a run of a control character", cat(cat({15, 16, 'a', 'b', 24, 26, 3, 7}, rows_end(2)), {0})},
    };
    for (const Bad& b : bad) {
        EXPECT_EQ(screen_verify(&src, b.data.data(), b.data.size(), &err), 0) << b.name;
    }
}

TEST(ScreenVerify, RefusesCellsBeyondTheScreen) {
    // Row 25 full; data that runs one cell on into the hidden rows.
    std::string text = source(KEYS, {{25, {std::string(80, 'x'), "W"}}});
    ToolError err{};
    ASSERT_EQ(screen_source_parse(text.data(), text.size(), &src, &err), 1);
    // The 24 codes of rows_end(2) lead to row 25. A run with count 80 covers 81 cells, one more
    // than the row holds, so the last falls on row 26 column 1.
    std::vector<uint8_t> data = cat(cat({15, 16}, rows_end(2)), {26, 80, 'x', 24});
    EXPECT_EQ(screen_verify(&src, data.data(), data.size(), &err), 0);
    EXPECT_NE(std::string(err.message).find("row 26 column 1"), std::string::npos) << err.message;
    // The data ends in 26, 80, 'x', 24, so the third byte from the end is the run's count. With 79
    // the run covers exactly 80 cells and the same data is accepted.
    data[data.size() - 3] = 79;
    EXPECT_EQ(screen_verify(&src, data.data(), data.size(), &err), 1) << err.message;
}

TEST(ScreenSourceCpp, DefinesTheArrayAndItsLength) {
    std::string cpp = screen_source_cpp({15, 16, 0xAB}, "demo_screen", "demo.scr");
    EXPECT_NE(cpp.find("const uint8_t demo_screen[3] = {\n    0x0f, 0x10, 0xab,\n};"), std::string::npos) << cpp;
    EXPECT_NE(cpp.find("const uint16_t demo_screen_len = 3;"), std::string::npos) << cpp;
    // A const object at namespace scope has internal linkage in C++, so without the extern
    // declaration other source files could not link to the array.
    EXPECT_NE(cpp.find("extern const uint8_t demo_screen[];"), std::string::npos) << cpp;
}

}  // namespace
