// The packed screen decoder: codes, runs, rows, attributes and bounds.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "packscreen/packscreen.h"

namespace {

// A cell that still holds this pair counts as untouched, so the expected runs must not draw
// character 1.
const uint8_t MARK_CH = 0x01;    // what the screen holds before decoding
const uint8_t MARK_ATTR = 0x5A;

// A stretch of count equal cells starting at index cell, counted from 0 over the whole screen
// rather than within a row.
struct CellRun {
    size_t cell;
    size_t count;
    uint8_t ch;
    uint8_t attr;
};

struct Case {
    const char* name;
    std::vector<uint8_t> data;
    std::vector<CellRun> expect;  // later runs overwrite earlier ones
};

std::vector<uint8_t> marked_screen(size_t cells) {
    std::vector<uint8_t> s(cells * 2);
    for (size_t i = 0; i < cells; ++i) {
        s[2 * i] = MARK_CH;
        s[2 * i + 1] = MARK_ATTR;
    }
    return s;
}

// Decoding starts with attribute 0, and a count byte holds the run length less one. In the blink
// case, 12, 17 and 27 build 0x0C, 0x1C, 0x9C; 3 makes it 0x93, 20 gives 0xC3, and the second 27
// clears blink to 0x43. Code 24 counts from the start of the current row, not from the write
// position: after 90 cells from row 0 it goes back to cell 80.
const Case CASES[] = {
    {"length 0 writes nothing", {}, {}},
    {"25 255 writes 256 blanks", {25, 255}, {{0, 256, ' ', 0}}},
    {"25 0 writes one blank", {25, 0}, {{0, 1, ' ', 0}}},
    {"26 2 65 writes three A", {26, 2, 65}, {{0, 3, 'A', 0}}},
    {"26 0 7 writes character 7", {26, 0, 7}, {{0, 1, 7, 0}}},
    {"26 stores control values as characters", {26, 1, 24, 26, 0, 0}, {{0, 2, 24, 0}, {2, 1, 0, 0}}},
    {"a character byte is one cell", {'a', 255, 32}, {{0, 1, 'a', 0}, {1, 1, 255, 0}, {2, 1, ' ', 0}}},
    {"fg, bg, blink, fg, bg, blink",
     {12, 17, 27, 'a', 3, 'b', 20, 'c', 27, 'd'},
     {{0, 1, 'a', 0x9C}, {1, 1, 'b', 0x93}, {2, 1, 'c', 0xC3}, {3, 1, 'd', 0x43}}},
    {"background keeps foreground and blink", {27, 5, 18, 'x'}, {{0, 1, 'x', 0xA5}}},
    {"foreground keeps background and blink", {27, 22, 9, 'x'}, {{0, 1, 'x', 0xE9}}},
    {"two codes 24 leave a row untouched", {'a', 24, 24, 'b'}, {{0, 1, 'a', 0}, {160, 1, 'b', 0}}},
    {"code 24 goes to the next row start behind the write position",
     {26, 89, 'x', 24, 'y', 'z'},
     {{0, 90, 'x', 0}, {80, 1, 'y', 0}, {81, 1, 'z', 0}}},
    {"code 24 from the middle of a row", {'a', 'b', 24, 'c'}, {{0, 2, 'a', 0}, {1, 1, 'b', 0}, {80, 1, 'c', 0}}},
    {"28 to 31 change nothing", {14, 28, 29, 30, 31, 'a', 28}, {{0, 1, 'a', 0x0E}}},
    {"the attribute before a run covers it and stays",
     {14, 17, 25, 2, 'a', 26, 1, 'b'},
     {{0, 3, ' ', 0x1E}, {3, 1, 'a', 0x1E}, {4, 2, 'b', 0x1E}}},
    {"runs move the write position", {25, 1, 'a', 26, 2, 'b', 'c'}, {{0, 2, ' ', 0}, {2, 1, 'a', 0}, {3, 3, 'b', 0}, {6, 1, 'c', 0}}},
    {"a count byte cut off ends decoding", {'a', 25}, {{0, 1, 'a', 0}}},
    {"a run without its character ends decoding", {'a', 26, 5}, {{0, 1, 'a', 0}}},
    {"a run without its operands ends decoding", {'a', 26}, {{0, 1, 'a', 0}}},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class UnpackCase : public ::testing::TestWithParam<Case> {};

TEST_P(UnpackCase, WritesExactlyTheExpectedCells) {
    const Case& c = GetParam();
    std::vector<uint8_t> want = marked_screen(2240);
    // Runs are applied in list order. Where a case moves back, as from cell 90 to 80, the later
    // run has to win just as it does on the screen.
    for (const CellRun& r : c.expect) {
        for (size_t k = 0; k < r.count; ++k) {
            want[2 * (r.cell + k)] = r.ch;
            want[2 * (r.cell + k) + 1] = r.attr;
        }
    }
    // The data sits in a buffer of exactly its own length.
    std::unique_ptr<uint8_t[]> src(new uint8_t[c.data.size() + 1]);
    std::copy(c.data.begin(), c.data.end(), src.get());
    std::vector<uint8_t> got = marked_screen(2240);
    // The cell limit is left to the function's default here; the bounds tests pass their own.
    unpack_screen(src.get(), got.data(), static_cast<uint16_t>(c.data.size()));
    // All cells are compared, so a write outside the expected runs fails as well as a missing one.
    for (size_t cell = 0; cell < 2240; ++cell) {
        ASSERT_EQ(got[2 * cell], want[2 * cell]) << "character of cell " << cell;
        ASSERT_EQ(got[2 * cell + 1], want[2 * cell + 1]) << "attribute of cell " << cell;
    }
}

std::string case_name(const ::testing::TestParamInfo<Case>& param_info) {
    std::string n;
    // Test names may not hold blanks or commas, so "25 0 writes one blank" becomes
    // 25_0_writes_one_blank. Two case names that differ in punctuation alone would collide. The
    // cast is needed because isalnum is undefined for negative values.
    for (const char* p = param_info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(Codes, UnpackCase, ::testing::ValuesIn(CASES), case_name);

TEST(UnpackBounds, NeverReadsPastLength) {
    // Each data set ends inside a run; the byte after the length would draw
    // cells if it were read.
    const std::vector<uint8_t> cut[] = {{'a', 25}, {'a', 26}, {'a', 26, 7}};
    for (const auto& data : cut) {
        std::vector<uint8_t> padded = data;
        // Two bytes are added because code 26 takes two operands. Read by mistake, 'Z' (90) behind
        // code 25 would draw 91 blanks, and behind 26 7 it would draw eight Z.
        padded.push_back('Z');
        padded.push_back('Z');
        std::vector<uint8_t> got = marked_screen(2240);
        // Exactly `length` bytes on the heap, so a read beyond shows under
        // AddressSanitizer as well.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[data.size()]);
        std::copy(data.begin(), data.end(), exact.get());
        unpack_screen(exact.get(), got.data(), static_cast<uint16_t>(data.size()));
        // Both calls draw on the same screen. A correct pass touches cell 0 alone, so a stray cell
        // from either one is still there for the checks below.
        unpack_screen(padded.data(), got.data(), static_cast<uint16_t>(data.size()));
        EXPECT_EQ(got[0], 'a');
        for (size_t cell = 1; cell < 2240; ++cell) ASSERT_EQ(got[2 * cell], MARK_CH) << "cell " << cell;
    }
}

TEST(UnpackBounds, NeverWritesAtOrPastDestCells) {
    struct Bound {
        std::vector<uint8_t> data;
        size_t dest_cells;
        size_t first;  // the cells the data writes inside the bound
        size_t count;
    };
    // 27 rows down (cell 2160), then 256 + 256 cells.
    std::vector<uint8_t> to_hidden_rows(33, 24);
    const uint8_t runs[] = {26, 255, 'x', 25, 255, 'y'};
    // The first 27 bytes stay code 24 and lead to cell 27 * 80 = 2160. The six run bytes replace
    // the rest; of the 256 x, 80 fit below 2240 and what follows is dropped.
    std::copy(runs, runs + 6, to_hidden_rows.begin() + 27);
    const Bound bounds[] = {
        {{26, 255, 'x'}, 100, 0, 100},
        {{25, 255, 'a', 'b'}, 256, 0, 256},
        {{25, 255, 'a'}, 257, 0, 257},
        {{24, 24, 'a'}, 100, 0, 0},
        {{'a'}, 0, 0, 0},
        {to_hidden_rows, 2240, 2160, 80},
    };
    for (const Bound& b : bounds) {
        // The destination is exactly dest_cells long.
        std::vector<uint8_t> dest = marked_screen(b.dest_cells);
        // With a bound of 256, the run of 256 blanks fills the screen and the letters after it are
        // dropped; with 257, the a still takes the last cell. Two codes 24 lead to cell 160, so a
        // bound of 100 leaves nothing to write.
        unpack_screen(b.data.data(), dest.data(), static_cast<uint16_t>(b.data.size()), b.dest_cells);
        for (size_t cell = 0; cell < b.dest_cells; ++cell) {
            bool inside = cell >= b.first && cell < b.first + b.count;
            ASSERT_EQ(dest[2 * cell] != MARK_CH, inside) << "dest_cells " << b.dest_cells << ", cell " << cell;
        }
    }
}

// A cell-by-cell model of the format, for comparison on arbitrary data.
void reference_unpack(const std::vector<uint8_t>& src, std::vector<uint8_t>* dest, size_t dest_cells) {
    uint8_t attr = 0;
    size_t pos = 0;
    size_t row = 0;
    auto put = [&](uint8_t ch) {
        // Cells beyond the bound are dropped one by one and decoding goes on, since code 24 can
        // lead back inside. With 100 cells, a run of 256 followed by code 24 continues at cell 80.
        if (pos < dest_cells) {
            (*dest)[2 * pos] = ch;
            (*dest)[2 * pos + 1] = attr;
        }
        ++pos;
    };
    size_t left = src.size();
    size_t i = 0;
    while (left > 0) {
        uint8_t b = src[i++];
        --left;
        if (b <= 15) {
            attr = static_cast<uint8_t>((attr & 0xF0) | b);
        } else if (b <= 23) {
            // The mask 0x8F keeps blink and foreground. Code 20 turns 0x93 into 0xC3.
            attr = static_cast<uint8_t>((attr & 0x8F) | ((b - 16) << 4));
        } else if (b == 24) {
            // The row start is kept apart from the write position, so neither a long run nor an
            // empty row changes where the next row begins.
            row += 80;
            pos = row;
        } else if (b == 25) {
            if (left < 1) return;
            int n = src[i++];
            --left;
            for (int k = 0; k <= n; ++k) put(' ');
        } else if (b == 26) {
            // Both operands must be there before anything is drawn; with one byte left, decoding
            // ends.
            if (left < 2) return;
            int n = src[i];
            uint8_t c = src[i + 1];
            i += 2;
            left -= 2;
            // The character is stored as it is, even if its value is that of a code. The loop
            // includes n, so a count of 0 still writes one cell.
            for (int k = 0; k <= n; ++k) put(c);
        } else if (b == 27) {
            attr ^= 0x80;
        } else if (b >= 32) {
            // Codes 28 to 31 match no branch and are passed over without effect.
            put(b);
        }
    }
}

TEST(UnpackModel, MatchesACellByCellModelOnArbitraryData) {
    // The fixed seed gives the same data on each run, so the round number in a failure is enough
    // to find the case again.
    std::mt19937 rng(4177);
    for (int round = 0; round < 3000; ++round) {
        size_t len = rng() % 400;
        std::vector<uint8_t> data(len);
        // Mostly small values, so that codes are frequent.
        for (auto& b : data) b = static_cast<uint8_t>(rng() % 3 ? rng() % 40 : rng() % 256);
        // About half the rounds use the full screen. The others take 0 to 599 cells, so that the
        // bound often falls inside a run or before a row start.
        size_t dest_cells = rng() % 2 ? 2240 : rng() % 600;
        std::vector<uint8_t> want = marked_screen(dest_cells);
        // Both screens start out the same, so cells that neither decoder touches compare equal.
        std::vector<uint8_t> got = want;
        reference_unpack(data, &want, dest_cells);
        std::unique_ptr<uint8_t[]> exact(new uint8_t[len]);
        std::copy(data.begin(), data.end(), exact.get());
        unpack_screen(exact.get(), got.data(), static_cast<uint16_t>(len), dest_cells);
        ASSERT_EQ(got, want) << "round " << round;
    }
}

}  // namespace
