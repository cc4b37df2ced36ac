// A large named text is shown as it is only when the whole file is in the
// built-in document's form (CR LF lines of at most 80 characters, no tab,
// no byte 26, a form feed only last); whatever it holds beyond the first
// MiB, a file that is not in that form is converted, as a small one is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "fv_test.h"
#include "platform/bytes16.h"
#include "tests/common/files.h"
#include "tools/textmode.h"

namespace {

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// The judgement fed in pieces cut at the given places.
bool judged_in_pieces(const std::string& s, const std::vector<size_t>& cuts) {
    TextmodeFormScan scan;
    size_t at = 0;
    for (size_t i = 0; i <= cuts.size(); ++i) {
        const size_t end = i < cuts.size() ? cuts[i] : s.size();
        int r = textmode_form_scan(&scan, bytes(s) + at, end - at, i == cuts.size());
        if (r != TEXTMODE_FORM_GO_ON) return r == TEXTMODE_FORM_YES && !scan.long_line;
        at = end;
    }
    ADD_FAILURE() << "the last piece left the judgement open";
    return false;
}

// The judgement's answer for s fed in pieces of fewer than `most` bytes
// (empty ones among them), cut at random.
int judged_in_random_pieces(TextmodeFormScan* scan, const std::string& s, std::mt19937& rng, size_t most) {
    size_t at = 0;
    int r = TEXTMODE_FORM_GO_ON;
    while (r == TEXTMODE_FORM_GO_ON) {
        const size_t end = std::min(s.size(), at + rng() % most);
        r = textmode_form_scan(scan, bytes(s) + at, end - at, end == s.size());
        at = end;
    }
    return r;
}

// Text near the form: CR LF lines of 0 to 82 characters, and now and then
// a byte that breaks it (or does not, such as a form feed last).
std::string near_form(std::mt19937& rng) {
    static const char breakers[] = {'\t', '\n', '\r', '\x0c', '\x1a', '\0', '\x01', '\x1b'};
    std::string s;
    const int lines = static_cast<int>(rng() % 40);
    const bool clean = rng() % 3 == 0;
    for (int l = 0; l < lines; ++l) {
        int len = static_cast<int>(rng() % 4 == 0 ? 76 + rng() % 7 : rng() % 60);
        if (clean && len > 80) len = 80;
        for (int c = 0; c < len; ++c) s.push_back(static_cast<char>(rng() % 5 == 0 ? ' ' : 'a' + rng() % 3 + (rng() % 9 == 0 ? 0x60 : 0)));
        s += "\r\n";
    }
    if (!clean && !s.empty())
        for (int k = static_cast<int>(rng() % 3); k >= 0; --k) s[rng() % s.size()] = breakers[rng() % sizeof breakers];
    switch (rng() % 5) {
    case 0: s.push_back('\x0c'); break;
    case 1: s.push_back('\r'); break;
    case 2: s += std::string(rng() % 85, 'z'); break;
    default: break;
    }
    return s;
}

// Fed in pieces cut anywhere (between CR and LF, empty pieces, one byte at
// a time), the judgement is the one over the whole bytes.
TEST(WholeForm, PiecesJudgeAsTheWhole) {
    std::mt19937 rng(20261225);
    int in_form = 0, out_of_form = 0;
    for (int round = 0; round < 20000; ++round) {
        const std::string s = near_form(rng);
        const bool whole = textmode_in_dox_form(bytes(s), s.size());
        (whole ? in_form : out_of_form)++;
        std::vector<size_t> cuts;
        const int n = static_cast<int>(rng() % 6);
        for (int i = 0; i < n; ++i) cuts.push_back(s.empty() ? 0 : rng() % (s.size() + 1));
        std::sort(cuts.begin(), cuts.end());
        ASSERT_EQ(judged_in_pieces(s, cuts), whole) << "round " << round << ": " << testing::PrintToString(s);
        if (round % 50 == 0) {
            std::vector<size_t> each;
            for (size_t i = 1; i < s.size(); ++i) each.push_back(i);
            ASSERT_EQ(judged_in_pieces(s, each), whole) << "round " << round << ", byte by byte";
        }
    }
    // Both answers were put to the test many times.
    EXPECT_GT(in_form, 2000);
    EXPECT_GT(out_of_form, 2000);
}

// LF lines the same way: any byte but a zero, tab, CR, form feed or 26
// (other controls are glyphs), cut anywhere, judged as the whole.
TEST(WholeForm, LfLinesInPiecesJudgeAsTheWhole) {
    std::mt19937 rng(1226);
    static const char breakers[] = {'\t', '\r', '\x0c', '\x1a', '\0', '\x01', '\x1b', '\x1f'};
    int in_form = 0, out_of_form = 0;
    for (int round = 0; round < 5000; ++round) {
        // With the processor's 32-byte vectors and without.
        bytes32_allow_for_test(round % 2 == 0);
        std::string s;
        for (int l = static_cast<int>(rng() % 40); l > 0; --l)
            s += std::string(rng() % 4 == 0 ? 70 + rng() % 30 : rng() % 40, static_cast<char>('a' + rng() % 3)) + "\n";
        for (int k = static_cast<int>(rng() % 4); k > 0 && !s.empty(); --k) s[rng() % s.size()] = breakers[rng() % sizeof breakers];
        const bool whole = s.find_first_of(std::string("\t\r\x0c\x1a\0", 5)) == std::string::npos;
        (whole ? in_form : out_of_form)++;
        TextmodeFormScan scan;
        scan.lf_lines = true;
        ASSERT_EQ(judged_in_random_pieces(&scan, s, rng, 200) == TEXTMODE_FORM_YES, whole) << "round " << round << ": " << testing::PrintToString(s);
    }
    bytes32_allow_for_test(true);
    EXPECT_GT(in_form, 500);
    EXPECT_GT(out_of_form, 500);
}

// CR LF lines of any length (as a text shown in place is judged, its rows
// not measured): every CR followed by an LF but a last one, every LF after
// a CR, no tab, 26 or zero, a form feed only last.
bool crlf_lines_of_any_length(const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) {
        const char b = s[i];
        if (b == '\r' && i + 1 < s.size() && s[i + 1] != '\n') return false;
        if (b == '\n' && (i == 0 || s[i - 1] != '\r')) return false;
        if (b == '\t' || b == '\x1a' || b == '\0') return false;
        if (b == '\x0c' && i + 1 != s.size()) return false;
    }
    return true;
}

// Those lines cut anywhere and judged without measuring the lines, with the
// processor's 32-byte vectors and without, against the rule byte by byte.
TEST(WholeForm, CrLfLinesOfAnyLengthInPieces) {
    std::mt19937 rng(2512);
    int in_form = 0, out_of_form = 0;
    for (int round = 0; round < 20000; ++round) {
        bytes32_allow_for_test(round % 2 == 0);
        std::string s = near_form(rng);
        if (rng() % 2 == 0) s = near_form(rng) + std::string(rng() % 300, 'w') + "\r\n" + s;
        const bool whole = crlf_lines_of_any_length(s);
        (whole ? in_form : out_of_form)++;
        TextmodeFormScan scan;
        scan.long_line = true;
        ASSERT_EQ(judged_in_random_pieces(&scan, s, rng, 400) == TEXTMODE_FORM_YES, whole) << "round " << round << ": " << testing::PrintToString(s);
    }
    bytes32_allow_for_test(true);
    EXPECT_GT(in_form, 2000);
    EXPECT_GT(out_of_form, 2000);
}

TEST(WholeForm, TableOfCases) {
    const struct {
        std::string text;
        bool in_form;
    } cases[] = {
        {"", true},
        {"line\r\n", true},
        {std::string(80, 'x') + "\r\n" + std::string(80, 'y'), true},
        {std::string(81, 'x') + "\r\n", false},
        {"a\r\nb\r\n\x0c", true},
        {"a\r\n\x0c" "b\r\n", false},
        {"a\nb\r\n", false},
        {"a\rb\r\n", false},
        {"a\r", true},
        {"a\tb\r\n", false},
        {"a\r\n\x1a", false},
        {std::string("a\0b\r\n", 5), false},
        {"\x01\x1b\x7f\xff\r\n", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(textmode_in_dox_form(bytes(c.text), c.text.size()), c.in_form) << c.text;
        std::vector<size_t> none;
        EXPECT_EQ(judged_in_pieces(c.text, none), c.in_form) << c.text;
    }
}

// A file of a few MiB in the form, but for one thing far behind the first
// MiB (or at its very end): the reader judging the whole file converts it.
// fileview shows it in place at first, having judged only what it shows,
// and once a search has read it all the document is the converted text, not
// the file's bytes; but for long lines, which are shown in place by rows.
TEST(WholeForm, LateBreakOfTheFormIsConverted) {
    TempDir dir("fv-whole-form");
    std::string base;
    for (int n = 0; base.size() < (3u << 20); ++n) base += "line " + std::to_string(n) + " of the manual, in CR LF lines\r\n";
    const size_t late = (2u << 20) + 17;  // well past the first MiB
    const size_t at = base.find("\r\n", late) + 2;
    const int form = TEXTMODE_LARGE_DOX_FORM, text = TEXTMODE_LARGE_TEXT, rows = TEXTMODE_LARGE_CRLF_FORM;
    const struct {
        const char* what;
        std::string text;
        int kind;
    } cases[] = {
        {"untouched", base, form},
        {"ending in a form feed", base + "\x0c", form},
        {"a tab", base.substr(0, at) + "\tTABBED" + base.substr(at), text},
        {"an LF line", base.substr(0, at) + "LF ONLY\n" + base.substr(at), text},
        {"a lone CR", base.substr(0, at) + "LONE\rCR" + base.substr(at), text},
        {"a long line", base.substr(0, at) + std::string(81, 'L') + base.substr(at), rows},
        {"byte 26", base.substr(0, at) + "END\x1a" + base.substr(at), text},
        {"a form feed inside", base.substr(0, at) + "\x0c" + base.substr(at), text},
        {"an LF line last", base + "LAST\n", text},
        {"a long line last", base + std::string(81, 'L'), rows},
        {"a long line and a tab", base.substr(0, at) + std::string(81, 'L') + "\t" + base.substr(at), text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(dir.write("big.txt", c.text));
        EXPECT_EQ(textmode_peek_large(dir.file("big.txt").c_str()), c.kind);
        TextmodeDoc doc;
        ToolError err{};
        ASSERT_TRUE(textmode_read("big.txt", bytes(c.text), c.text.size(), &doc, &err)) << err.message;
        const std::string converted(doc.text, doc.text + doc.text_len - 1);
        const std::string path = dir.file("big.txt");
        fvt::RunResult first = fvt::run_child(dir.path(), [&] {
            fv.file_name = path.c_str();
            fv_main();
        });
        ASSERT_TRUE(first.ended);
        EXPECT_TRUE(first.text == c.text);
        fvt::RunResult r = fvt::run_child(dir.path(), [&] {
            headless_push_text("Szzz\r");
            fv.file_name = path.c_str();
            fv_main();
        });
        ASSERT_TRUE(r.ended);
        // The first screen is the converted text's either way.
        EXPECT_TRUE(std::equal(first.screen.begin() + 2 * 480, first.screen.begin() + 2 * 1680, r.screen.begin() + 2 * 480));
        if (c.kind != text) {
            // Shown as the file holds it (its end mark is found in place).
            EXPECT_EQ(r.text, c.text);
        } else {
            EXPECT_EQ(r.text.size(), converted.size());
            EXPECT_TRUE(r.text == converted);
        }
        EXPECT_EQ(r.byte_after, TEXTMODE_END_MARK);
    }
}

}  // namespace
