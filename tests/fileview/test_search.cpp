// The S action: the input field, the scan for hits, the hit's line at the
// top in yellow, "Search again? [Y/N]: " and "String not found!".
#include <gtest/gtest.h>

#include <random>

#include "fv_test.h"

using fvt::Doc;

namespace {

// What the screen showed each time the search asked "Search again?".
struct Prompt {
    uint64_t pos;
    std::string top_row;
    bool top_yellow;
};

class FvSearch : public ::testing::Test {
protected:
    std::vector<Prompt> prompts;

    void SetUp() override {
        headless_reset();
        prompts.clear();
        headless_set_wait_hook([this](unsigned) {
            if (fvt::message_line() == "Search again? [Y/N]:")
                prompts.push_back({fv.doc_pos, fvt::trim_right(headless_row(7)), fvt::row_attr_is(7, 0x0E)});
        });
    }
    void TearDown() override { headless_set_wait_hook(nullptr); }

    // Runs the S action with the keys given; ext keys are pushed in order
    // after `typed` when given.
    void search(const std::string& typed, const std::string& answers = "") {
        headless_push_text(typed);
        headless_push_text(answers);
        fv_search();
    }
};

struct SearchCase {
    const char* name;
    std::string doc;
    int start_line;
    std::string typed;    // the field's keys, Enter included
    std::string answers;  // the keys at "Search again?"
    std::vector<int> hit_lines;  // the top line at each "Search again?"
    const char* message;  // the message line afterwards
    int final_line;       // the top line afterwards
};

const std::string kDoc =
    "Hello world, the first line\r\n"      // 0
    "a line with a word in the middle\r\n"  // 1
    "word at the start\r\n"                 // 2
    "abab and aaa\r\n"                      // 3
    "WORD in capitals\r\n"                  // 4
    "the last line with word and ab\r\n"    // 5
    "\x0c";

const std::vector<SearchCase>& search_cases() {
    static const std::vector<SearchCase> cases = {
        {"first line", kDoc, 0, "Hello\r", "n", {0}, "", 0},
        {"text in the first line, not at its start", kDoc, 0, "world\r", "n", {0}, "", 0},
        {"mid-line hit brings the line start up", kDoc, 0, "middle\r", "n", {1}, "", 1},
        {"hit at a line start", kDoc, 0, "word at\r", "n", {2}, "", 2},
        {"every hit in turn, then not found", kDoc, 0, "word\r", "yyy", {1, 2, 5}, "String not found!", 5},
        {"two hits on one line, then later lines", kDoc, 0, "ab\r", "yyy", {3, 3, 5}, "String not found!", 5},
        {"overlapping hits", kDoc, 0, "aa\r", "yy", {3, 3}, "String not found!", 3},
        {"one character finds every occurrence", "xa\r\nbxb\r\nx\r\n\x0c", 0, "x\r", "yyy", {0, 1, 2},
         "String not found!", 2},
        {"case matters", kDoc, 0, "capitals\r", "n", {4}, "", 4},
        {"lower case does not find capitals", "WORD\r\nOTHER\r\n\x0c", 0, "word\r", "", {}, "String not found!", 0},
        {"Enter at once", kDoc, 2, "\r", "", {}, "String not found!", 2},
        {"a new search starts at the top", kDoc, 5, "Hello\r", "n", {0}, "", 0},
        {"other keys at the question are ignored", kDoc, 0, "word\r", "x\x1b" "1yN", {1, 1, 1, 1, 2}, "", 2},
        {"the last character before the end mark is no candidate", "abc\x0c", 0, "c\r", "", {},
         "String not found!", 0},
        {"not found keeps the position", kDoc, 3, "zzz\r", "", {}, "String not found!", 3},
    };
    return cases;
}

// The line (0-based) that holds offset pos.
int line_of(const std::string& doc, uint64_t pos) {
    int k = 0;
    for (size_t p = doc.find("\r\n"); p != std::string::npos && p + 2 <= pos; p = doc.find("\r\n", p + 2)) ++k;
    return k;
}

TEST_F(FvSearch, FindsTheHitsInTurn) {
    for (const SearchCase& c : search_cases()) {
        SCOPED_TRACE(c.name);
        SetUp();
        Doc doc(c.doc);
        fv.doc_pos = fvt::line_start(c.doc, c.start_line);
        search(c.typed, c.answers);
        std::vector<int> lines;
        for (const Prompt& p : prompts) {
            lines.push_back(line_of(c.doc, p.pos));
            EXPECT_EQ(p.pos, fvt::line_start(c.doc, lines.back())) << "the top row starts a line";
            EXPECT_TRUE(p.top_yellow);
        }
        EXPECT_EQ(lines, c.hit_lines);
        EXPECT_EQ(fvt::message_line(), c.message);
        EXPECT_EQ(fv.doc_pos, fvt::line_start(c.doc, c.final_line));
        EXPECT_EQ(headless_keys_left(), 0u);
        EXPECT_FALSE(pc_cursor_visible());
    }
}

TEST_F(FvSearch, HitLineIsDrawnAtTheTopInYellow) {
    Doc doc(kDoc);
    search("middle\r", "n");
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].top_row, "a line with a word in the middle");
    EXPECT_EQ(fvt::trim_right(headless_row(8)), "word at the start");
    EXPECT_TRUE(fvt::row_attr_is(8, 0x1F));
    // The key loop's redraw puts the normal colours back.
    fv_draw_text();
    EXPECT_TRUE(fvt::row_attr_is(7, 0x1F));
}

TEST_F(FvSearch, TheFieldTakesTwentyPrintableCharacters) {
    Doc doc(kDoc);
    headless_push_text("abcdefghijklmnopqrst");
    headless_push_text("u");           // a 21st character: no effect
    headless_push_text("\x7f\xe9\t");  // not printable: refused
    headless_push_text("\b");          // Backspace
    EXPECT_THROW(search(""), HeadlessStop);  // stops in the field, keys used up
    EXPECT_EQ(fvt::row_text(4, 25, 44), "abcdefghijklmnopqrs ");
    for (int cell = 264; cell <= 283; ++cell) EXPECT_EQ(pc_text_attr(cell), 0x0F) << cell;
    EXPECT_TRUE(pc_cursor_visible());
    uint8_t row = 0, col = 0;
    pc_bios_get_cursor_pos(0, &row, &col);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(col, 24 + 19);

    headless_reset();
    Doc again(kDoc);
    search("abcdefghijklmnopqrstu\b\r");
    EXPECT_EQ(fv.search_len, 19);
    EXPECT_STREQ(fv.search_text, "abcdefghijklmnopqrs");
}

TEST_F(FvSearch, ArrowKeysTypeCapitals) {
    Doc doc("xx\r\nHPKM here\r\n\x0c");
    // Their scan codes are those of H, P, K and M.
    for (uint8_t scan : {SCAN_UP, SCAN_DOWN, SCAN_LEFT, SCAN_RIGHT}) headless_push_ext(scan);
    search("\r", "n");
    EXPECT_STREQ(fv.search_text, "HPKM");
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].pos, 4u);
}

TEST_F(FvSearch, CtrlACancelsWithTheMessageLineCleared) {
    Doc doc(kDoc);
    fv.doc_pos = fvt::line_start(kDoc, 2);
    search("word\x01");
    EXPECT_EQ(fvt::row_text(4, 4, 77), std::string(74, ' '));
    for (int cell = 243; cell <= 316; ++cell) EXPECT_EQ(pc_text_attr(cell), 0x0C) << cell;
    EXPECT_EQ(fv.doc_pos, fvt::line_start(kDoc, 2));
    EXPECT_FALSE(pc_cursor_visible());
    EXPECT_TRUE(prompts.empty());
}

// ------------------------------------------------------- differential test
// The scan as the format defines it: byte by byte from `from`; the byte at
// p + 1 being the end mark ends it (as does a candidate that is itself the
// end mark, which only the very first candidate can be).
int64_t plain_find(const uint8_t* t, uint64_t from, const uint8_t* pat, size_t n) {
    for (uint64_t p = from;; ++p) {
        if (t[p] == 12 || t[p + 1] == 12) return -1;
        size_t i = 0;
        while (i < n && t[p + i] == pat[i]) ++i;
        if (n > 0 && i == n) return static_cast<int64_t>(p);
    }
}

TEST(FvSearchScan, GivesTheHitsOfTheByteByByteScan) {
    std::mt19937 rng(20240605);
    const char alphabet[] = {'a', 'b', 'a', 'b', '\r', '\n', '\0', 'c'};
    for (int round = 0; round < 3000; ++round) {
        size_t len = rng() % 300;
        std::string s(len, 'a');
        for (char& ch : s) ch = alphabet[rng() % sizeof alphabet];
        // Sometimes an end mark (or two), sometimes none at all.
        int marks = static_cast<int>(rng() % 3);
        for (int m = 0; m < marks && len > 0; ++m) s[rng() % len] = '\x0c';
        Doc doc(s);
        fv.search_len = static_cast<int>(rng() % 5);
        for (int i = 0; i < fv.search_len; ++i) fv.search_text[i] = alphabet[rng() % sizeof alphabet];
        fv.search_text[fv.search_len] = '\0';
        const uint8_t* pat = reinterpret_cast<const uint8_t*>(fv.search_text);
        // Every starting point up to the end mark, and the chain of
        // repeated searches from the start.
        for (uint64_t from = 0, end = fv_text_end(); from <= end; ++from)
            ASSERT_EQ(fv_find(from), plain_find(fv.text, from, pat, fv.search_len))
                << "round " << round << " from " << from;
        std::vector<int64_t> fast, plain;
        for (int64_t h = fv_find(0); h >= 0; h = fv_find(static_cast<uint64_t>(h) + 1)) fast.push_back(h);
        for (int64_t h = plain_find(fv.text, 0, pat, fv.search_len); h >= 0;
             h = plain_find(fv.text, static_cast<uint64_t>(h) + 1, pat, fv.search_len))
            plain.push_back(h);
        ASSERT_EQ(fast, plain) << "round " << round;
    }
}

}  // namespace
