// The text area: drawing 15 rows from the display position and the moves by
// line and by page.
#include <gtest/gtest.h>

#include <random>

#include "fv_test.h"

using fvt::Doc;

namespace {

class FvText : public ::testing::Test {
protected:
    void SetUp() override { headless_reset(); }
};

// ------------------------------------------------------------------ moves
struct MoveCase {
    const char* name;
    std::string doc;
    uint64_t start;
    const char* moves;  // D down, U up, N page down, P page up
    std::vector<uint64_t> after;  // the position after each move
};

std::string long_line(int n, char c = 'x') { return std::string(static_cast<size_t>(n), c); }

const std::vector<MoveCase>& move_cases() {
    static const std::vector<MoveCase> cases = {
        {"two lines then end mark", "ab\r\ncd\r\n\x0c", 0, "DDDUU", {4, 8, 8, 4, 0}},
        {"no line end before end mark", "ab\r\ncd\x0c", 0, "DD", {4, 4}},
        {"empty first line", "\r\na\r\nbc\r\n\x0c", 5, "UU", {2, 0}},
        {"one-character first line", "a\r\nb\r\nc\r\n\x0c", 6, "UU", {3, 0}},
        {"up at the top", "ab\r\ncd\r\n\x0c", 0, "UP", {0, 0}},
        {"page up from the fifth line", fvt::numbered_lines(20), fvt::line_start(fvt::numbered_lines(20), 4), "P",
         {0}},
        {"page down moves 14 lines", fvt::numbered_lines(40), 0, "NN",
         {fvt::line_start(fvt::numbered_lines(40), 14), fvt::line_start(fvt::numbered_lines(40), 28)}},
        {"page down stops at the last line", fvt::numbered_lines(5), 0, "N", {fvt::line_start(fvt::numbered_lines(5), 5)}},
        {"CR followed by another byte", "ab\rXcd\r\n\x0c", 0, "DU", {4, 0}},
        // Lines over 80 characters: the fallback moves of 82 down and 84 up.
        {"200-character line down", long_line(200) + "\r\nend\r\n\x0c", 0, "DDDD", {82, 164, 202, 207}},
        {"200-character line up", long_line(200) + "\r\nend\r\n\x0c", 202, "UUU", {118, 34, 0}},
        // The end of the loaded data stands for a missing end mark.
        {"no end mark", "ab\r\ncd", 0, "DDU", {4, 4, 0}},
        {"CR as the last byte", "ab\r", 0, "DDU", {3, 3, 0}},
        {"CR right before the end mark", "ab\r\x0czz\r\n", 0, "DD", {3, 3}},
        {"overlong line runs into the end of the data", long_line(81), 0, "DU", {81, 0}},
        {"overlong line ends at an end mark", long_line(81) + "\x0c", 0, "D", {81}},
        {"empty document", "", 0, "DUNP", {0, 0, 0, 0}},
        {"end mark first", "\x0c" "ab\r\n", 0, "DN", {0, 0}},
    };
    return cases;
}

TEST_F(FvText, MovesFollowTheLineEnds) {
    for (const MoveCase& c : move_cases()) {
        SCOPED_TRACE(c.name);
        Doc doc(c.doc);
        fv.doc_pos = c.start;
        ASSERT_EQ(std::strlen(c.moves), c.after.size());
        for (size_t i = 0; c.moves[i]; ++i) {
            switch (c.moves[i]) {
                case 'D': fv_line_down(); break;
                case 'U': fv_line_up(); break;
                case 'N': fv_page_down(); break;
                case 'P': fv_page_up(); break;
            }
            EXPECT_EQ(fv.doc_pos, c.after[i]) << "after move " << i << " (" << c.moves[i] << ")";
        }
    }
}

// From a position inside a line (where a search hit leaves it), Up goes to
// that line's start.
TEST_F(FvText, UpFromInsideALineGoesToItsStart) {
    const std::string s = "first\r\nsecond line\r\nthird\r\n\x0c";
    Doc doc(s);
    for (uint64_t p = fvt::line_start(s, 1) + 2; p < fvt::line_start(s, 2) - 1; ++p) {
        fv.doc_pos = p;
        fv_line_up();
        EXPECT_EQ(fv.doc_pos, fvt::line_start(s, 1)) << "from " << p;
    }
}

// ---------------------------------------------------------------- drawing
// The rows 7 to 21 expected for a document drawn from position 0: one
// string per row, blanks to be added up to 80 columns.
struct DrawCase {
    const char* name;
    std::string doc;
    std::vector<std::string> rows;
};

std::string pad80(const std::string& s) { return s + std::string(80 - s.size(), ' '); }

const std::vector<DrawCase>& draw_cases() {
    static const std::vector<DrawCase> cases = {
        {"short document", "ab\r\ncd\r\n\x0c", {"ab", "cd"}},
        {"exactly 80 characters", long_line(80, 'a') + "\r\nnext\r\n\x0c", {long_line(80, 'a'), "next"}},
        {"CR followed by another byte", "ab\rXcd\r\n\x0c", {"ab", "cd"}},
        {"end mark inside a line", "ab\x0c" "de\r\nfg\r\n", {"ab"}},
        {"control bytes show as glyphs", std::string("a\tb\x01\0c\r\n\x0c", 9), {std::string("a\tb\x01\0c", 6)}},
        {"overlong line wraps", long_line(200, 'w') + "\r\nnext\r\n\x0c",
         {long_line(80, 'w'), long_line(80, 'w'), long_line(40, 'w'), "next"}},
        {"81 characters wrap by one", long_line(81, 'q') + "\r\n\x0c", {long_line(80, 'q'), "q"}},
        {"no end mark", "ab\r\ncd", {"ab", "cd"}},
        {"CR as the last byte", "ab\r", {"ab"}},
        {"empty document", "", {}},
    };
    return cases;
}

TEST_F(FvText, DrawsTheRowsFromThePosition) {
    for (const DrawCase& c : draw_cases()) {
        SCOPED_TRACE(c.name);
        headless_reset();
        Doc doc(c.doc);
        fv_draw_text();
        for (int r = 0; r < 15; ++r) {
            std::string want = pad80(r < static_cast<int>(c.rows.size()) ? c.rows[r] : "");
            EXPECT_EQ(headless_row(7 + r), want) << "row " << 7 + r;
            EXPECT_TRUE(fvt::row_attr_is(7 + r, 0x1F)) << "row " << 7 + r;
        }
    }
}

TEST_F(FvText, TheAreaIsRows7To21AndNothingElse) {
    // Fifteen lines of 200 characters would need 45 rows: the drawing keeps
    // to its 15, and rows 6 and 22 keep what they held.
    std::string s;
    for (int i = 0; i < 15; ++i) s += long_line(200, static_cast<char>('a' + i)) + "\r\n";
    Doc doc(s + "\x0c");
    for (int cell = 0; cell < PC_TEXT_CELLS; ++cell) pc_text_store(cell, '#', 0x18);
    fv_draw_text();
    EXPECT_EQ(headless_row(6), long_line(80, '#'));
    EXPECT_EQ(headless_row(22), long_line(80, '#'));
    EXPECT_TRUE(fvt::row_attr_is(22, 0x18));
    EXPECT_EQ(headless_row(7), long_line(80, 'a'));
    EXPECT_EQ(headless_row(9), long_line(40, 'a') + long_line(40, ' '));
    EXPECT_EQ(headless_row(10), long_line(80, 'b'));
    EXPECT_EQ(headless_row(20), long_line(80, 'e'));
    EXPECT_EQ(headless_row(21), long_line(40, 'e') + long_line(40, ' '));
}

TEST_F(FvText, PageDownPutsRow21AtTheTop) {
    const std::string s = fvt::numbered_lines(60);
    Doc doc(s);
    fv_draw_text();
    std::string row21 = headless_row(21);
    EXPECT_EQ(fvt::trim_right(row21), "line 014");
    fv_page_down();
    fv_draw_text();
    EXPECT_EQ(headless_row(7), row21);
}

TEST_F(FvText, AtTheEndMarkTheAreaIsBlank) {
    Doc doc("ab\r\ncd\r\n\x0c");
    fv_line_down();
    fv_line_down();
    fv_draw_text();
    for (int r = 7; r <= 21; ++r) EXPECT_EQ(headless_row(r), pad80("")) << "row " << r;
}

// ------------------------------------------------------------ bad documents
// Documents that break the format: every move and drawing stays inside the
// loaded bytes (the buffers are exactly as long as the document plus the
// end mark's byte, so AddressSanitizer sees any read beyond) and inside the
// text area.
std::vector<std::pair<std::string, std::string>> bad_documents() {
    std::vector<std::pair<std::string, std::string>> docs = {
        {"empty", ""},
        {"no end mark", "one\r\ntwo\r\nthree"},
        {"NUL bytes", std::string("a\0b\r\n\0\0\0\r\n\x0c", 12)},
        {"CR as the last byte", "line\r\nline\r"},
        {"CRs only", std::string(300, '\r')},
        {"lines of 200 characters", long_line(200) + "\r\n" + long_line(200) + "\r\n" + long_line(200)},
        {"one line of 5000 characters", long_line(5000)},
        {"end mark first", "\x0c"},
    };
    std::mt19937 rng(5);
    for (int k = 0; k < 8; ++k) {
        std::string s(static_cast<size_t>(rng() % 3000), '\0');
        for (char& ch : s) ch = static_cast<char>(rng() % 256);
        docs.emplace_back("binary " + std::to_string(k), s);
    }
    return docs;
}

TEST_F(FvText, BadDocumentsStayInsideTheText) {
    for (const auto& [name, text] : bad_documents()) {
        SCOPED_TRACE(name);
        Doc doc(text);
        for (int cell = 0; cell < PC_TEXT_CELLS; ++cell) pc_text_store(cell, '#', 0x18);
        const char* walk = "NNNNDDDDNNNNNNNNNNNNNNNNNNNNNNNNUUUUPPPPPPPPPPPPPPPPPPPPPPPPPPPPPP";
        for (const char* m = walk; *m; ++m) {
            switch (*m) {
                case 'D': fv_line_down(); break;
                case 'U': fv_line_up(); break;
                case 'N': fv_page_down(); break;
                case 'P': fv_page_up(); break;
            }
            ASSERT_LE(fv.doc_pos, fv_text_end());
            fv_draw_text();
        }
        EXPECT_EQ(fv.doc_pos, 0u);
        for (int r : {1, 6, 22, 25}) EXPECT_EQ(headless_row(r), long_line(80, '#')) << "row " << r;
    }
}

}  // namespace
