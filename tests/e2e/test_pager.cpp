// The pager of embedview in a pseudo-terminal: what it shows, how it moves,
// what it sends, and the mouse.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/e2e/e2e_util.h"

namespace {

const std::string UP = term_key(SCAN_UP), DOWN = term_key(SCAN_DOWN), PGUP = term_key(SCAN_PGUP),
                  PGDN = term_key(SCAN_PGDN), HOME = term_key(SCAN_HOME), END = term_key(SCAN_END);

// One step of a scenario: `keys` sent `repeat` times in one go, then the
// document line that the first text row must show, and the percentage of
// the status bar when one is given.
struct Step {
    std::string keys;
    int repeat;
    int top;
    const char* what;
    const char* percent = nullptr;
};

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
        EXPECT_TRUE(enter_pager(vt_));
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
    void run(const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            for (int i = 0; i < s.repeat; ++i) vt_.send(s.keys);
            vt_.settle(80);
            expect_top(s.top, s.what);
            if (s.percent) {
                EXPECT_EQ(percent(), s.percent) << s.what;
            }
        }
    }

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
        p.key(END);
        EXPECT_EQ(p.percent(), c.last);
        if (c.lines != 0) p.expect_top(c.end_top, "End");
        p.key(HOME);
        EXPECT_EQ(p.percent(), c.first);
    }
}

TEST(PagerE2e, PageMovesNearBothEnds) {
    Pager p(-1);
    p.run({
        // PgDn from the first page: 22, 44, ... 198, then the last full page.
        {PGDN, 1, 22, "PgDn"}, {PGDN, 1, 44, "PgDn"}, {PGDN, 1, 66, "PgDn"}, {PGDN, 1, 88, "PgDn"},
        {PGDN, 1, 110, "PgDn"}, {PGDN, 1, 132, "PgDn"}, {PGDN, 1, 154, "PgDn"}, {PGDN, 1, 176, "PgDn"},
        {PGDN, 1, 198, "PgDn"}, {PGDN, 1, 216, "PgDn to the last page", "100"},
        {PGDN, 1, 216, "PgDn on the last page", "100"},
        // From 216 PgUp goes to 194, 172, ... and from 18 to 0.
        {PGUP, 1, 194, "PgUp"}, {PGUP, 1, 172, "PgUp"}, {PGUP, 1, 150, "PgUp"}, {PGUP, 1, 128, "PgUp"},
        {PGUP, 1, 106, "PgUp"}, {PGUP, 1, 84, "PgUp"}, {PGUP, 1, 62, "PgUp"}, {PGUP, 1, 40, "PgUp"},
        {PGUP, 1, 18, "PgUp"}, {PGUP, 1, 0, "PgUp from 18"},
        // Line moves to 23, then PgUp goes to 1; from 22 it goes to 0.
        {HOME, 1, 0, "Home"}, {DOWN, 23, 23, "23 x Down"}, {PGUP, 1, 1, "PgUp from 23"},
        {DOWN, 21, 22, "to 22"}, {PGUP, 1, 0, "PgUp from 22"},
        // From 193 PgDn goes to 215, from 194 to 216.
        {END, 1, 216, "End"}, {UP, 23, 193, "193"}, {PGDN, 1, 215, "PgDn from 193"},
        {UP, 21, 194, "194"}, {PGDN, 1, 216, "PgDn from 194"},
    });
}

TEST(PagerE2e, TwentyThreeLines) {
    Pager p(23);
    // Each move to the end reaches line 1; nothing goes further; each move
    // back reaches line 0.
    p.run({
        {DOWN, 1, 1, "Down"}, {DOWN, 1, 1, "Down after the last line"}, {UP, 1, 0, "Up"},
        {PGDN, 1, 1, "PgDn"}, {DOWN, 1, 1, "Down after the last line"}, {PGUP, 1, 0, "PgUp"},
        {END, 1, 1, "End"}, {DOWN, 1, 1, "Down after the last line"}, {HOME, 1, 0, "Home"},
    });
}

TEST(PagerE2e, GuardedMovesAndOtherKeysSendNothing) {
    Pager p(-1);
    VtSession& vt = p.vt();
    size_t bytes = vt.bytes_received();
    // At the top: Home, Up and PgUp; keys outside the table.
    for (const std::string& k : {HOME, UP, PGUP, term_key(SCAN_F3), std::string("x"), term_key(SCAN_ENTER),
                                 term_key(SCAN_SPACE), term_key(SCAN_LEFT)})
        p.key(k);
    EXPECT_EQ(vt.bytes_received(), bytes) << "nothing may be redrawn at the top";
    p.expect_top(0, "top");
    p.key(END);
    bytes = vt.bytes_received();
    for (const std::string& k : {END, DOWN, PGDN, term_key(SCAN_F3)}) p.key(k);
    EXPECT_EQ(vt.bytes_received(), bytes) << "nothing may be redrawn at the end";
    p.expect_top(216, "end");
    // On a document that fits, no key moves anything.
    Pager s(22);
    bytes = s.vt().bytes_received();
    for (const std::string& k : {DOWN, PGDN, END, UP, PGUP, HOME}) s.key(k);
    EXPECT_EQ(s.vt().bytes_received(), bytes);
}

TEST(PagerE2e, LineMovesScrollTheTerminal) {
    Pager p(-1);
    VtSession& vt = p.vt();
    size_t bytes = vt.bytes_received();
    const int moves = 30;
    for (int i = 1; i <= moves; ++i) {
        p.key(DOWN);
        p.expect_top(i, "Down");
    }
    double per_move = double(vt.bytes_received() - bytes) / moves;
    // A redraw of 22 rows would be well over 1000 bytes.
    EXPECT_LT(per_move, 200.0);
    for (int i = moves - 1; i >= 0; --i) {
        p.key(UP);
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
    p.run({{DOWN, 1, 1, "Down"}, {DOWN, 1, 2, "Down"}, {DOWN, 1, 3, "Down"}, {DOWN, 1, 4, "Down"},
           {DOWN, 1, 5, "Down"}});
    check("after scrolling");
    p.run({{UP, 2, 3, "Up"}});
    check("after scrolling back");
}

// SGR mouse reports: motion without a button is 35, the wheel 64 and 65.
std::string motion(int col, int row) { return "\x1b[<35;" + std::to_string(col) + ";" + std::to_string(row) + "M"; }

TEST(PagerE2e, MouseMotionAndWheelScroll) {
    Pager p(-1, {});
    VtSession& vt = p.vt();
    EXPECT_EQ(vt.mouse_mode(), 3) << "motion reports are on while the pager runs";
    const std::string wheel_up = "\x1b[<64;10;13M", wheel_down = "\x1b[<65;10;13M";
    p.run({
        {motion(40, 10), 1, 0, "the first report only sets the place"},
        {motion(40, 11), 1, 1, "down one row"},
        {motion(40, 14), 1, 2, "down three rows: still one step"},
        {motion(10, 14), 1, 2, "horizontal only"},
        {motion(10, 13), 1, 1, "up"},
        {wheel_down, 1, 2, "wheel down"},
        {wheel_up, 1, 1, "wheel up"},
        {wheel_up, 2, 0, "wheel up at most to the top"},
        {PGDN, 1, 22, "keys still work with the mouse on"},
    });
    EXPECT_EQ(leave_embedview(vt), 0);
    EXPECT_EQ(vt.mouse_mode(), 0) << "reports are off again";
}

TEST(PagerE2e, WithoutAMouseDriverNoMouseReportsAreAsked) {
    Pager p(-1, {"DOX_MOUSE=off"});
    VtSession& vt = p.vt();
    EXPECT_EQ(vt.mouse_mode(), 0);
    p.key(motion(40, 10) + motion(40, 12));
    p.expect_top(0, "motion does nothing");
    EXPECT_EQ(leave_embedview(vt), 0);
    EXPECT_EQ(vt.output().find("\x1b[?1003h"), std::string::npos);
    EXPECT_EQ(vt.output().find("\x1b[?1006h"), std::string::npos);
}

}  // namespace
