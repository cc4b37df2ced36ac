// The pager of embedview in a pseudo-terminal: what it shows, how it moves,
// what it sends, and the mouse.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/e2e/e2e_util.h"

namespace {

// The document lines as the screen shows them (UTF-8, trailing blanks cut).
std::vector<std::string> doc_lines(int n) {
    if (n < 0) {
        std::vector<std::string> v;
        for (const auto& l : text_lines(source_path("embedview/manual.txt"))) v.push_back(trimmed(l));
        return v;
    }
    std::vector<std::string> v;
    for (const auto& l : text_lines(std::string(DOX_TEST_DATA) + "/doc_" + std::to_string(n) + ".txt"))
        v.push_back(trimmed(l));
    return v;
}

std::string program(int n) { return n < 0 ? dox_bin("embedview") : dox_bin("embedview_doc" + std::to_string(n)); }

class Pager {
public:
    explicit Pager(int n, std::vector<std::string> env = {"DOX_MOUSE=off"}) : lines_(doc_lines(n)) {
        vt_.start({program(n)}, env);
        EXPECT_TRUE(vt_.wait_until([&] { return vt_.text(19, 31, 16) == "Create ASCII DoX"; }));
        vt_.settle(100);
        vt_.send("\r");
        EXPECT_TRUE(vt_.wait_until([&] { return vt_.text(2, 2, 4) == "Quit"; }));
        vt_.settle(100);
    }
    VtSession& vt() { return vt_; }
    std::string percent() { return vt_.text(2, 77, 3); }
    // Sends keys and waits until the screen is quiet again.
    void key(const std::string& k) {
        vt_.send(k);
        vt_.settle(80);
    }
    // The document line shown in the first text row must be `top`, and the
    // following rows the lines after it.
    void expect_top(int top, const char* what) {
        int shown = std::min<int>(22, static_cast<int>(lines_.size()));
        // Give a busy machine time to show it.
        vt_.wait_until([&] {
            for (int r = 0; r < shown; ++r)
                if (trimmed(vt_.row_text(4 + r)) != lines_[static_cast<size_t>(top + r)]) return false;
            return true;
        }, 3000);
        for (int r = 0; r < shown; ++r)
            ASSERT_EQ(trimmed(vt_.row_text(4 + r)), lines_[static_cast<size_t>(top + r)])
                << what << ": text row " << r + 1 << " (top_line " << top << ")";
    }
    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
    VtSession vt_;
};

TEST(PagerE2e, StatusBarCellByCell) {
    Pager p(-1);
    VtSession& vt = p.vt();
    const std::string status =
        " Quit ESC\xe2\x94\x82Search F1\xe2\x94\x82Print F2\xe2\x94\x82 Scroll [Mouse \xe2\x86\x91 \xe2\x86\x93 PgUp-PgDn Home-End] "
        "\xe2\x94\x82% Read   9 ";
    EXPECT_EQ(vt.text(2, 1, 80), status);
    // Colours: red key names, black elsewhere, all on light grey.
    const struct {
        int from, to, fg;
    } runs[] = {{2, 6, 0}, {7, 9, 4}, {10, 17, 0}, {18, 19, 4}, {20, 26, 0}, {27, 28, 4},
                {29, 37, 0}, {38, 67, 4}, {68, 76, 0}, {77, 79, 0}};
    for (const auto& run : runs)
        for (int c = run.from; c <= run.to; ++c) {
            VtCell cell = vt.cell(2, c);
            EXPECT_EQ(cell.bg, 7) << "column " << c;
            if (cell.text != " ") {
                EXPECT_EQ(cell.fg, run.fg) << "column " << c;
            }
        }
    for (int c = 1; c <= 80; ++c) {
        VtCell top = vt.cell(1, c), bottom = vt.cell(3, c);
        EXPECT_EQ(top.text, "\xe2\x96\x80");
        EXPECT_EQ(top.fg, 15);
        EXPECT_EQ(top.bg, 7);
        EXPECT_EQ(bottom.text, "\xe2\x96\x84");
        EXPECT_EQ(bottom.fg, 8);
        EXPECT_EQ(bottom.bg, 7);
    }
    for (int r = 4; r <= 25; ++r) {
        VtCell c = vt.cell(r, 80);
        EXPECT_EQ(c.bg, 1);
        VtCell first = vt.cell(r, 1);
        if (first.text != " ") {
            EXPECT_EQ(first.fg, 14);
        }
    }
}

struct PercentCase {
    int lines;
    const char* first;  // percentage on the first page
    const char* last;   // after End
    int end_top;        // top_line after End
};

TEST(PagerE2e, PercentagesAndEndForEveryLength) {
    const PercentCase cases[] = {
        {-1, "  9", "100", 216}, {41, " 52", "100", 19}, {23, " 95", "100", 1}, {22, "100", "100", 0},
        {21, "100", "100", 0},   {2, "100", "100", 0},   {1, "100", "100", 0},  {0, "100", "100", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("document of " + std::to_string(c.lines) + " lines");
        Pager p(c.lines);
        EXPECT_EQ(p.percent(), c.first);
        if (c.lines != 0) p.expect_top(0, "first page");
        // Rows below a short document are blank in the text colours.
        int shown = std::min<int>(22, static_cast<int>(p.lines().size()));
        for (int r = 4 + shown; r <= 25; ++r) {
            EXPECT_EQ(trimmed(p.vt().row_text(r)), "") << "row " << r;
            EXPECT_EQ(p.vt().cell(r, 1).bg, 1) << "row " << r;
            EXPECT_EQ(p.vt().cell(r, 80).bg, 1) << "row " << r;
        }
        p.key("\x1b[F");
        EXPECT_EQ(p.percent(), c.last);
        if (c.lines != 0) p.expect_top(c.end_top, "End");
        p.key("\x1b[H");
        EXPECT_EQ(p.percent(), c.first);
    }
}

TEST(PagerE2e, PageMovesNearBothEnds) {
    Pager p(-1);
    // PgDn from the first page: 22, 44, ... 198, then the last full page 216.
    int expect = 0;
    for (int i = 0; i < 11; ++i) {
        p.key("\x1b[6~");
        expect = expect + 2 * 22 - 1 < 237 ? expect + 22 : 216;
        p.expect_top(expect, "PgDn");
    }
    EXPECT_EQ(expect, 216);
    EXPECT_EQ(p.percent(), "100");
    // From 216 PgUp goes to 194, 172, ... and from 18 to 0.
    for (int i = 0; i < 10; ++i) {
        p.key("\x1b[5~");
        expect = expect - 22 > 0 ? expect - 22 : 0;
        p.expect_top(expect, "PgUp");
    }
    // Line moves to 23, then PgUp goes to 1; from 22 it goes to 0.
    p.key("\x1b[H");
    for (int i = 0; i < 23; ++i) p.vt().send("\x1b[B");
    p.vt().settle(100);
    p.expect_top(23, "23 x Down");
    p.key("\x1b[5~");
    p.expect_top(1, "PgUp from 23");
    for (int i = 0; i < 21; ++i) p.vt().send("\x1b[B");
    p.vt().settle(100);
    p.expect_top(22, "to 22");
    p.key("\x1b[5~");
    p.expect_top(0, "PgUp from 22");
    // From 193 PgDn goes to 215, from 194 to 216.
    p.key("\x1b[F");
    for (int i = 0; i < 23; ++i) p.vt().send("\x1b[A");
    p.vt().settle(100);
    p.expect_top(193, "193");
    p.key("\x1b[6~");
    p.expect_top(215, "PgDn from 193");
    p.key("\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A");
    p.expect_top(194, "194");
    p.key("\x1b[6~");
    p.expect_top(216, "PgDn from 194");
}

TEST(PagerE2e, TwentyThreeLines) {
    Pager p(23);
    for (const char* k : {"\x1b[B", "\x1b[6~", "\x1b[F"}) {
        p.key(k);
        p.expect_top(1, k);
        p.key("\x1b[B");  // nothing further
        p.expect_top(1, "after the last line");
        p.key(k[2] == 'B' ? "\x1b[A" : k[2] == '6' ? "\x1b[5~" : "\x1b[H");
        p.expect_top(0, "back");
    }
}

TEST(PagerE2e, GuardedMovesAndOtherKeysSendNothing) {
    Pager p(-1);
    VtSession& vt = p.vt();
    size_t bytes = vt.bytes_received();
    // At the top: Home, Up and PgUp; keys outside the table.
    for (const char* k : {"\x1b[H", "\x1b[A", "\x1b[5~", "\x1b[13~", "x", "\r", " ", "\x1b[D"}) p.key(k);
    EXPECT_EQ(vt.bytes_received(), bytes) << "nothing may be redrawn at the top";
    p.expect_top(0, "top");
    p.key("\x1b[F");
    bytes = vt.bytes_received();
    for (const char* k : {"\x1b[F", "\x1b[B", "\x1b[6~", "\x1b[13~"}) p.key(k);
    EXPECT_EQ(vt.bytes_received(), bytes) << "nothing may be redrawn at the end";
    p.expect_top(216, "end");
    // On a document that fits, no key moves anything.
    Pager s(22);
    bytes = s.vt().bytes_received();
    for (const char* k : {"\x1b[B", "\x1b[6~", "\x1b[F", "\x1b[A", "\x1b[5~", "\x1b[H"}) s.key(k);
    EXPECT_EQ(s.vt().bytes_received(), bytes);
}

TEST(PagerE2e, LineMovesScrollTheTerminal) {
    Pager p(-1);
    VtSession& vt = p.vt();
    size_t bytes = vt.bytes_received();
    const int moves = 30;
    for (int i = 1; i <= moves; ++i) {
        p.key("\x1b[B");
        p.expect_top(i, "Down");
    }
    double per_move = double(vt.bytes_received() - bytes) / moves;
    // A redraw of 22 rows would be well over 1000 bytes.
    EXPECT_LT(per_move, 200.0);
    for (int i = moves - 1; i >= 0; --i) {
        p.key("\x1b[A");
        p.expect_top(i, "Up");
    }
}

TEST(PagerE2e, MonochromeScreenScrollsCleanly) {
    Pager p(-1, {"DOX_MOUSE=off", "NO_COLOR=1"});
    VtSession& vt = p.vt();
    auto check = [&](const char* what) {
        for (int c = 1; c <= 80; ++c) {
            EXPECT_TRUE(vt.cell(2, c).reverse) << what << ": status column " << c;
            EXPECT_EQ(vt.cell(2, c).bg, -1) << what;
        }
        for (int r = 4; r <= 25; ++r)
            for (int c = 1; c <= 80; ++c) ASSERT_FALSE(vt.cell(r, c).reverse) << what << ": row " << r << " col " << c;
    };
    check("first page");
    for (int i = 1; i <= 5; ++i) {
        p.key("\x1b[B");
        p.expect_top(i, "Down");
    }
    check("after scrolling");
    p.key("\x1b[A\x1b[A");
    p.expect_top(3, "Up");
    check("after scrolling back");
}

// SGR mouse reports: motion without a button is 35, the wheel 64 and 65.
std::string motion(int col, int row) { return "\x1b[<35;" + std::to_string(col) + ";" + std::to_string(row) + "M"; }

TEST(PagerE2e, MouseMotionAndWheelScroll) {
    Pager p(-1, {});
    VtSession& vt = p.vt();
    EXPECT_EQ(vt.mouse_mode(), 3) << "motion reports are on while the pager runs";
    p.key(motion(40, 10));  // the first report only sets the place
    p.expect_top(0, "first report");
    p.key(motion(40, 11));
    p.expect_top(1, "down one row");
    p.key(motion(40, 14));  // a larger motion is still one step
    p.expect_top(2, "down three rows");
    p.key(motion(10, 14));  // horizontal only
    p.expect_top(2, "horizontal");
    p.key(motion(10, 13));
    p.expect_top(1, "up");
    p.key("\x1b[<65;10;13M");
    p.expect_top(2, "wheel down");
    p.key("\x1b[<64;10;13M");
    p.expect_top(1, "wheel up");
    p.key("\x1b[<64;10;13M\x1b[<64;10;13M");
    p.expect_top(0, "wheel up at most to the top");
    // Keys still work with the mouse on.
    p.key("\x1b[6~");
    p.expect_top(22, "PgDn");
    vt.send("\x1b");
    vt.settle(100);
    vt.send(" ");
    EXPECT_EQ(vt.wait_exit(), 0);
    EXPECT_EQ(vt.mouse_mode(), 0) << "reports are off again";
}

TEST(PagerE2e, WithoutAMouseDriverNoMouseReportsAreAsked) {
    Pager p(-1, {"DOX_MOUSE=off"});
    VtSession& vt = p.vt();
    EXPECT_EQ(vt.mouse_mode(), 0);
    p.key(motion(40, 10) + motion(40, 12));
    p.expect_top(0, "motion does nothing");
    vt.send("\x1b");
    vt.settle(100);
    vt.send(" ");
    EXPECT_EQ(vt.wait_exit(), 0);
    EXPECT_EQ(vt.output().find("\x1b[?1003h"), std::string::npos);
    EXPECT_EQ(vt.output().find("\x1b[?1006h"), std::string::npos);
}

}  // namespace
