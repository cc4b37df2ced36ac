// Both programs on the terminals that people have: the terminal types and
// sizes they open with, colour settings, and whatever ends the program.
// Each is checked through the emulator's cells and modes.
#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>

#include "platform/ansi_colors.h"
#include "tests/common/command.h"
#include "tests/common/files.h"
#include "tests/common/keys.h"
#include "tests/e2e/e2e_util.h"
#include "tests/pictures/pcx_samples.h"

namespace {

// A key as the terminal type sends it (its terminfo description), or as
// xterm does when the description has no such key.
std::string key_of(const std::string& term, const char* cap) {
    std::string out;
    if (run_command("tput -T" + term + " " + cap, &out) == 0 && !out.empty()) return out;
    run_command(std::string("tput -Txterm ") + cap, &out);
    return out;
}

std::vector<std::string> manual() {
    std::vector<std::string> v;
    for (const auto& l : text_lines(source_path("embedview/manual.txt"))) v.push_back(trimmed(l));
    return v;
}

// A cell's look, to tell cells apart: on a blank the foreground, bold and
// blinking do not show.
std::string look(const VtCell& c) {
    bool blank = c.text.empty() || c.text == " ";
    char buf[64];
    std::snprintf(buf, sizeof buf, "fg %d bg %d%s%s%s%s", blank ? -1 : c.fg, c.bg, c.bold && !blank ? " bold" : "",
                  c.reverse ? " reverse" : "", c.underline ? " underline" : "", c.blink && !blank ? " blink" : "");
    return buf;
}

void write_doc(const std::string& dir, int lines) {
    std::string doc;
    for (int i = 0; i < lines; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "Line %02d text%s\r\n", i, i == 17 ? " with a needle inside" : "");
        doc += line;
    }
    ASSERT_TRUE(write_file(dir + "/TORVAST.DOX", doc + "\x0c"));
}

class Terminals : public ::testing::Test {
protected:
    // Sends keys and waits until the screen is quiet again.
    void key(VtSession& vt, const std::string& k) {
        vt.send(k);
        vt.settle(100);
    }
    TempDir tmp{"terms"};
    const std::string dir = tmp.path();
};

// ------------------------------------------------- terminal types
const char* const terminal_types[] = {"xterm-256color", "xterm",  "xterm-16color",   "vt100",
                                      "vt220",          "linux",  "screen-256color", "tmux-256color"};

TEST_F(Terminals, EmbedviewMainFlowOnEveryType) {
    const std::vector<std::string> doc = manual();
    for (const char* term : terminal_types) {
        SCOPED_TRACE(term);
        VtSession vt;
        vt.start({dox_bin("embedview")}, {std::string("TERM=") + term, "DOX_MOUSE=off"}, dir);
        ASSERT_TRUE(wait_menu(vt)) << vt.row_text(19);
        EXPECT_EQ(vt.text(18, 30, 18), "Use our own viewer");
        EXPECT_NE(look(vt.cell(18, 28)), look(vt.cell(19, 28))) << "the bar stands out";
        const std::string bar = look(vt.cell(18, 28));
        key(vt, key_of(term, "kcud1"));
        EXPECT_TRUE(vt.wait_until([&] { return look(vt.cell(19, 28)) == bar; })) << "the bar moved";
        EXPECT_NE(look(vt.cell(18, 28)), bar);
        key(vt, key_of(term, "kcuu1"));
        EXPECT_TRUE(vt.wait_until([&] { return look(vt.cell(18, 28)) == bar; }))
            << "and back: " << look(vt.cell(18, 28)) << " / " << look(vt.cell(19, 28)) << " bar " << bar;
        key(vt, "\r");
        ASSERT_TRUE(vt.wait_until([&] { return vt.text(2, 2, 4) == "Quit"; })) << vt.row_text(2);
        vt.settle();
        for (int r = 0; r < 22; ++r) EXPECT_EQ(trimmed(vt.row_text(4 + r)), doc[r]) << "row " << 4 + r;
        key(vt, key_of(term, "kcud1"));
        key(vt, key_of(term, "knp"));
        ASSERT_TRUE(vt.wait_until([&] { return trimmed(vt.row_text(4)) == doc[23]; })) << vt.row_text(4);
        for (int r = 0; r < 22; ++r) EXPECT_EQ(trimmed(vt.row_text(4 + r)), doc[23 + r]) << "row " << 4 + r;
        key(vt, key_of(term, "khome"));
        EXPECT_EQ(trimmed(vt.row_text(4)), doc[0]);
        key(vt, "\x1b");
        vt.wait_until([&] { return vt.text(2, 2, 4) != "Quit"; });
        vt.settle();
        key(vt, "x");
        EXPECT_EQ(vt.wait_exit(5000), 0);
        EXPECT_NE(vt.output().find("Thanks for choosing"), std::string::npos);
        EXPECT_EQ(vt.output().find("$<"), std::string::npos) << "padding must never reach the terminal";
        EXPECT_TRUE(vt.cursor_visible());
        EXPECT_FALSE(vt.altscreen());
    }
}

TEST_F(Terminals, FileviewMainFlowOnEveryType) {
    write_doc(dir, 40);
    for (const char* term : terminal_types) {
        SCOPED_TRACE(term);
        VtSession vt;
        vt.start({dox_bin("fileview")}, {std::string("TERM=") + term}, dir);
        ASSERT_TRUE(vt.wait_until([&] { return vt.text(2, 8, 5) == "FILE:"; })) << vt.row_text(2);
        vt.settle();
        EXPECT_EQ(trimmed(vt.row_text(7)), "Line 00 text");
        EXPECT_EQ(trimmed(vt.row_text(21)), "Line 14 text");
        key(vt, key_of(term, "kcud1"));
        ASSERT_TRUE(vt.wait_until([&] { return trimmed(vt.row_text(7)) == "Line 01 text"; })) << vt.row_text(7);
        key(vt, key_of(term, "knp"));
        ASSERT_TRUE(vt.wait_until([&] { return trimmed(vt.row_text(7)) == "Line 15 text"; })) << vt.row_text(7);
        key(vt, "s");
        key(vt, "needle\r");
        ASSERT_TRUE(vt.wait_until([&] { return trimmed(vt.row_text(7)) == "Line 17 text with a needle inside"; }));
        EXPECT_NE(look(vt.cell(7, 1)), look(vt.cell(8, 1))) << "the hit row stands out";
        key(vt, "n");
        key(vt, "\x1b");
        EXPECT_EQ(vt.wait_exit(5000), 0);
        EXPECT_EQ(vt.output().find("$<"), std::string::npos) << "padding must never reach the terminal";
        EXPECT_FALSE(vt.altscreen());
        EXPECT_TRUE(vt.cursor_visible());
    }
}

// ------------------------------------------------- 80x24
TEST_F(Terminals, EmbedviewAt80x24LeavesOutAnEmptyRow) {
    const std::vector<std::string> doc = manual();
    VtSession vt(24, 80);
    vt.start({dox_bin("embedview")}, {"DOX_MOUSE=off"}, dir);
    // The menu's first row is empty: everything below it is one row up.
    ASSERT_TRUE(wait_menu(vt)) << vt.row_text(18);
    EXPECT_EQ(vt.text(17, 30, 18), "Use our own viewer");
    EXPECT_EQ(vt.cell(17, 28).bg, 1) << "the bar on its row";
    key(vt, "\r");
    // The pager: its top edge (row 1) is left out; the status bar is on the
    // first row and all 22 text rows follow the bottom edge.
    ASSERT_TRUE(vt.wait_until([&] { return vt.text(1, 2, 4) == "Quit"; })) << vt.row_text(1);
    vt.settle();
    EXPECT_EQ(vt.cell(2, 1).text, "\xe2\x96\x84");
    for (int r = 0; r < 22; ++r) EXPECT_EQ(trimmed(vt.row_text(3 + r)), doc[r]) << "row " << 3 + r;
    key(vt, term_key(SCAN_DOWN));
    key(vt, term_key(SCAN_DOWN));
    ASSERT_TRUE(vt.wait_until([&] { return trimmed(vt.row_text(3)) == doc[2]; }));
    for (int r = 0; r < 22; ++r) EXPECT_EQ(trimmed(vt.row_text(3 + r)), doc[2 + r]) << "row " << 3 + r;
    // A search: the dialog and its hits, one row up.
    key(vt, term_key(SCAN_F1));
    EXPECT_TRUE(vt.wait_until([&] { return vt.text(10, 25, 32) == "Enter text string to search for:"; }));
    key(vt, "manual\r");
    key(vt, "\r");
    auto hits = [&] {
        int n = 0;
        for (int r = 3; r <= 24; ++r)
            for (int c = 1; c <= 80; ++c) n += vt.cell(r, c).bg == 4 ? 1 : 0;
        return n;
    };
    EXPECT_TRUE(vt.wait_until([&] { return hits() > 0; })) << "hits highlighted";
    key(vt, "\x1b");
    ASSERT_TRUE(vt.wait_until([&] { return vt.text(1, 2, 4) == "Quit"; }));
    key(vt, "\x1b");
    vt.wait_until([&] { return vt.text(1, 2, 4) != "Quit"; });
    vt.settle();
    key(vt, "x");
    EXPECT_EQ(vt.wait_exit(5000), 0);
    EXPECT_EQ(vt.row_text(1), "Thanks for choosing QOR/Dawnquill!");
}

TEST_F(Terminals, FileviewAt80x24) {
    write_doc(dir, 40);
    VtSession vt(24, 80);
    vt.start({dox_bin("fileview")}, {}, dir);
    // The blank row above the text's bevel is left out, not the top bevel:
    // the header stands where it does at 25 rows, the text one row up.
    ASSERT_TRUE(vt.wait_until([&] { return vt.text(2, 8, 5) == "FILE:"; })) << vt.row_text(2);
    vt.settle();
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(vt.cell(1, c).text, "\xe2\x96\x80") << "the top bevel, column " << c;
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(vt.cell(5, c).text, "\xe2\x96\x80") << "the text's bevel, column " << c;
    for (int r = 0; r < 15; ++r) {
        char want[32];
        std::snprintf(want, sizeof want, "Line %02d text", r);
        EXPECT_EQ(trimmed(vt.row_text(6 + r)).substr(0, 12), want) << "row " << 6 + r;
    }
    key(vt, term_key(SCAN_DOWN));
    ASSERT_TRUE(vt.wait_until([&] { return trimmed(vt.row_text(6)) == "Line 01 text"; })) << vt.row_text(6);
    key(vt, "s");
    EXPECT_EQ(trimmed(vt.text(4, 4, 74)), "Enter search string:");
    EXPECT_EQ(vt.cell(1, 1).text, "\xe2\x96\x80") << "the same row left out";
    key(vt, "\x01");  // Ctrl-A leaves the field
    key(vt, "\x1b");
    EXPECT_EQ(vt.wait_exit(5000), 0);
}

// ------------------------------------------------- behind the size notice
TEST_F(Terminals, KeysBehindTheSizeNoticeAreDropped) {
    const std::string printer = dir + "/printer.out";
    VtSession vt(20, 80);
    vt.start({dox_bin("embedview")}, {"DOX_MOUSE=off", "DOX_PRINTER=" + printer}, dir);
    ASSERT_TRUE(vt.wait_until([&] { return vt.row_text(1).find("at least 80 columns") != std::string::npos; }));
    vt.settle();
    // Enter then F2 would print the manual; Down then Enter would write
    // ASCII.DOX.
    for (const std::string& k : {term_key(SCAN_ENTER), term_key(SCAN_F2), term_key(SCAN_DOWN), term_key(SCAN_ENTER),
                                 std::string("y"), term_key(SCAN_ENTER)})
        key(vt, k);
    vt.settle(300);
    EXPECT_NE(vt.row_text(1).find("at least 80 columns"), std::string::npos);
    EXPECT_NE(std::system(("test -e " + shell_quote(printer)).c_str()), 0) << "no printer bytes";
    EXPECT_NE(std::system(("test -e " + shell_quote(dir + "/ASCII.DOX")).c_str()), 0) << "no ASCII.DOX";
    // Resized: the menu as it was, option 0 still chosen; now keys act.
    vt.resize(25, 80);
    ASSERT_TRUE(wait_menu(vt));
    EXPECT_EQ(vt.cell(18, 28).bg, 1);
    EXPECT_EQ(vt.cell(19, 28).bg, 0);
    key(vt, term_key(SCAN_DOWN));
    EXPECT_TRUE(vt.wait_until([&] { return vt.cell(19, 28).bg == 1; }));
    // Ctrl-C still ends the program behind the notice.
    vt.resize(20, 80);
    ASSERT_TRUE(vt.wait_until([&] { return vt.row_text(1).find("at least 80 columns") != std::string::npos; }));
    vt.send("\x03");
    EXPECT_EQ(vt.wait_exit(5000), 128 + SIGINT);
    EXPECT_FALSE(vt.altscreen());
}

TEST_F(Terminals, ScreenWithoutAnEmptyRowGetsTheNoticeAt24Rows) {
    VtSession vt(24, 80);
    vt.start({dox_bin("presenter_probe")});  // every row of the probe carries something
    ASSERT_TRUE(vt.wait_until([&] { return vt.row_text(1).find("at least 80 columns") != std::string::npos; }));
    vt.settle();
    vt.send("B");  // dropped: no bell
    vt.settle(200);
    EXPECT_EQ(vt.bells(), 0);
    vt.resize(25, 80);
    ASSERT_TRUE(vt.wait_until([&] { return vt.text(25, 60, 7) == "line 25"; }));
    vt.send("Q");
    EXPECT_EQ(vt.wait_exit(5000), 0);
}

// ------------------------------------------------- colours
TEST_F(Terminals, TruecolorGivesTheExactVgaColours) {
    VtSession vt;
    vt.start({dox_bin("embedview")}, {"COLORTERM=truecolor", "DOX_MOUSE=off"}, dir);
    ASSERT_TRUE(wait_menu(vt));
    int fg, bg, ifg, ibg;
    vt.cell_rgb(18, 30, &fg, &bg);
    vt.cell_index(18, 30, &ifg, &ibg);
    EXPECT_EQ(fg, 0xFFFFFF);
    EXPECT_EQ(bg, 0x0000AA);
    EXPECT_EQ(ifg, -1) << "given as RGB";
    vt.cell_rgb(19, 31, &fg, &bg);
    EXPECT_EQ(fg, 0xFF5555);
    EXPECT_EQ(bg, 0x000000);
    key(vt, "\r");
    ASSERT_TRUE(vt.wait_until([&] { return vt.text(2, 2, 4) == "Quit"; }));
    vt.settle();
    vt.cell_rgb(5, 1, &fg, &bg);
    EXPECT_EQ(fg, 0xFFFF55);
    EXPECT_EQ(bg, 0x0000AA);
}

TEST_F(Terminals, SixteenColourTerminalShowsBrightColours) {
    VtSession vt;
    vt.start({dox_bin("presenter_probe")}, {"TERM=xterm-16color"});
    ASSERT_TRUE(vt.wait_until([&] { return vt.altscreen(); }));
    vt.settle();
    for (int fg = 0; fg < 16; ++fg) {
        int ifg, ibg;
        vt.cell_index(10, fg + 1, &ifg, &ibg);
        EXPECT_EQ(ifg, pc_to_ansi(fg) + (fg & 8)) << "fg " << fg;
        EXPECT_FALSE(vt.cell(10, fg + 1).bold) << "bright as such, not bold";
    }
}

TEST_F(Terminals, NoColorKeepsWhatColoursTellApart) {
    VtSession vt;
    vt.start({dox_bin("embedview")}, {"NO_COLOR=1", "DOX_MOUSE=off"}, dir);
    ASSERT_TRUE(wait_menu(vt));
    EXPECT_EQ(vt.output().find("38;5"), std::string::npos) << "no colours";
    const std::string bar = look(vt.cell(18, 30));
    EXPECT_NE(bar, look(vt.cell(19, 31))) << "the bar against the other option";
    key(vt, term_key(SCAN_DOWN));
    EXPECT_TRUE(vt.wait_until([&] { return look(vt.cell(19, 31)) == bar; }));
    EXPECT_NE(look(vt.cell(18, 30)), bar) << "the bar against the other option";
    key(vt, term_key(SCAN_UP));
    EXPECT_TRUE(vt.wait_until([&] { return look(vt.cell(18, 30)) == bar; }));
    key(vt, "\r");
    ASSERT_TRUE(vt.wait_until([&] { return vt.text(2, 2, 4) == "Quit"; }));
    vt.settle();
    // The search dialog: the field against the dialog around it.
    key(vt, term_key(SCAN_F1));
    ASSERT_EQ(vt.text(11, 25, 32), "Enter text string to search for:");
    EXPECT_NE(look(vt.cell(12, 30)), look(vt.cell(11, 30))) << "the field against the dialog";
    EXPECT_NE(look(vt.cell(13, 30)), look(vt.cell(17, 30))) << "the dialog against the text";
    key(vt, "manual\r");
    key(vt, "\r");
    // A hit against its neighbours.
    int checked = 0;
    for (int r = 4; r <= 25; ++r) {
        std::string row = to_cp437(vt.row_text(r));  // one byte a column
        for (char& ch : row) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        size_t at = row.find("MANUAL");
        if (at == std::string::npos || at == 0 || at + 7 > 80) continue;
        int c = static_cast<int>(at) + 1;
        EXPECT_NE(look(vt.cell(r, c)), look(vt.cell(r, c - 1))) << "row " << r;
        EXPECT_NE(look(vt.cell(r, c + 5)), look(vt.cell(r, c + 6))) << "row " << r;
        ++checked;
    }
    std::string all;
    for (int r = 1; r <= 25; ++r) all += vt.row_text(r) + "\n";
    EXPECT_GT(checked, 0) << all;
    // The status bar's key names against its text.
    EXPECT_NE(look(vt.cell(2, 47)), look(vt.cell(2, 40)));
}

TEST_F(Terminals, NoColorFileviewHitRowAndField) {
    write_doc(dir, 40);
    VtSession vt;
    vt.start({dox_bin("fileview")}, {"NO_COLOR=1"}, dir);
    ASSERT_TRUE(vt.wait_until([&] { return vt.text(2, 8, 5) == "FILE:"; }));
    vt.settle();
    key(vt, "s");
    EXPECT_NE(look(vt.cell(4, 30)), look(vt.cell(4, 5))) << "the field against the message";
    key(vt, "needle\r");
    ASSERT_TRUE(vt.wait_until([&] { return trimmed(vt.row_text(7)) == "Line 17 text with a needle inside"; }));
    vt.settle();
    EXPECT_NE(look(vt.cell(7, 1)), look(vt.cell(8, 1))) << "the hit row against the next";
    EXPECT_NE(look(vt.cell(7, 3)), look(vt.cell(8, 3)));
}

TEST_F(Terminals, TextLeftInTheShellIsOnItsBlack) {
    VtSession vt;
    vt.start({dox_bin("embedview")}, {"DOX_MOUSE=off"}, dir);
    ASSERT_TRUE(enter_pager(vt));
    key(vt, "\x1b");
    vt.wait_until([&] { return vt.text(2, 2, 4) != "Quit"; });
    vt.settle();
    key(vt, "x");
    ASSERT_EQ(vt.wait_exit(5000), 0);
    ASSERT_EQ(vt.row_text(1), "Thanks for choosing QOR/Dawnquill!");
    for (int c = 1; c <= 34; ++c) EXPECT_EQ(vt.cell(1, c).bg, 0) << "column " << c << ": black, not the terminal's own";
    EXPECT_EQ(vt.cell(1, 40).bg, -1) << "beyond the text the terminal's own background";
}

// ------------------------------------------------- the cursor
TEST_F(Terminals, CursorBlinksInItsShape) {
    VtSession vt;
    vt.start({dox_bin("embedview")}, {"DOX_MOUSE=off"}, dir);
    ASSERT_TRUE(enter_pager(vt));
    key(vt, term_key(SCAN_F1));
    ASSERT_TRUE(vt.cursor_visible());
    EXPECT_TRUE(vt.cursor_blink()) << "the PC's cursor blinks";
    EXPECT_EQ(vt.cursor_shape(), 2) << "an underline";
}

// ------------------------------------------------- keys in other forms
// The keypad's Enter in application mode and F1 as CSI 1 P: the menu, the
// search dialog and its question take them as Enter and F1.
TEST_F(Terminals, KeypadEnterAndFunctionKeysInTheirOtherForms) {
    VtSession vt;
    vt.start({dox_bin("embedview")}, {"DOX_MOUSE=off"}, dir);
    const auto dialog = [&] { return vt.text(11, 25, 32) == "Enter text string to search for:"; };
    const auto hits = [&] {
        for (int r = 4; r <= 25; ++r)
            for (int c = 1; c <= 80; ++c)
                if (vt.cell(r, c).bg == 4) return true;
        return false;
    };
    const struct {
        const char* step;
        std::string keys;
        std::function<bool()> then;
    } steps[] = {
        {"the menu", "", [&] { return menu_shown(vt); }},
        {"keypad Enter in the menu opens the pager", "\x1bOM", [&] { return pager_shown(vt); }},
        {"CSI 1 P is F1: the search dialog", "\x1b[1P", dialog},
        {"keypad Enter ends the text", "manual\x1bOM",
         [&] { return vt.row_text(14).find("Case-sensitive") != std::string::npos; }},
        {"keypad Enter answers the question", "\x1bOM", [&] { return !dialog() && hits(); }},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        vt.send(s.keys);
        ASSERT_TRUE(vt.wait_until(s.then));
        vt.settle(100);
    }
}

// ------------------------------------------------- without cursor hiding
// A VT100 cannot hide its cursor: where the PC's cursor is hidden, the
// terminal's stands on a blank cell, never over a glyph (here lines that
// fill every column, so that drawing them ends on a glyph).
TEST_F(Terminals, Vt100CursorHidesNothing) {
    std::string doc;
    for (int i = 0; i < 60; ++i) {
        char line[8];
        std::snprintf(line, sizeof line, "%02d", i);
        doc += line + std::string(78, 'x') + "\r\n";
    }
    ASSERT_TRUE(write_file(dir + "/TORVAST.DOX", doc + "\x0c"));
    VtSession vt;
    vt.start({dox_bin("fileview")}, {"TERM=vt100"}, dir);
    const auto under_cursor = [&] { return vt.cell(vt.cursor_row(), vt.cursor_col()).text; };
    const auto first_line = [&](const char* n) { return [&vt, n] { return vt.text(7, 1, 2) == n; }; };
    const struct {
        const char* step;
        std::string keys;
        std::function<bool()> shown;
    } steps[] = {
        {"the first page", "", first_line("00")},
        {"a line down", term_key(SCAN_DOWN), first_line("01")},
        {"a page down", term_key(SCAN_PGDN), first_line("15")},
        {"a line up", term_key(SCAN_UP), first_line("14")},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        vt.send(s.keys);
        ASSERT_TRUE(vt.wait_until(s.shown)) << vt.row_text(7);
        vt.settle(100);
        const std::string t = under_cursor();
        EXPECT_TRUE(t.empty() || t == " ") << "the cursor at " << vt.cursor_row() << "," << vt.cursor_col()
                                           << " over \"" << t << "\"";
        EXPECT_FALSE(vt.cell(vt.cursor_row(), vt.cursor_col()).reverse)
            << "the cursor at " << vt.cursor_row() << "," << vt.cursor_col() << " cuts into a bar in reverse video";
    }
    vt.send("\x1b");
    EXPECT_EQ(vt.wait_exit(5000), 0);
}

// embedview's stages where its cursor is hidden, on a VT100: the
// terminal's cursor stands on a blank of the terminal's own look.
TEST_F(Terminals, Vt100CursorHidesNothingInEmbedview) {
    VtSession vt;
    vt.start({dox_bin("embedview")}, {"TERM=vt100", "DOX_MOUSE=off"}, dir);
    const auto shows = [&](const char* text) {
        return [&vt, text] {
            for (int r = 1; r <= 25; ++r)
                if (vt.row_text(r).find(text) != std::string::npos) return true;
            return false;
        };
    };
    const struct {
        const char* step;
        std::string keys;
        std::function<bool()> shown;
        bool hidden;  // the PC's cursor hidden (the question shows it on its answer)
    } steps[] = {
        {"the menu", "", shows("Create ASCII DoX"), true},
        {"the pager", "\r", shows("Quit"), true},
        {"a page down", term_key(SCAN_PGDN),
         [&] { return vt.row_text(4).find("DoX Viewer - User Manual") == std::string::npos; }, true},
        {"the search's question", term_key(SCAN_F1) + "manual\r", shows("Case-sensitive"), false},
        {"the hits", "\r", [&] { return !shows("Case-sensitive")(); }, true},
        {"the closing screen", "\x1b\x1b", shows("Thank you"), true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        vt.send(s.keys);
        ASSERT_TRUE(vt.wait_until(s.shown));
        vt.settle(150);
        if (!s.hidden) continue;
        const VtCell under = vt.cell(vt.cursor_row(), vt.cursor_col());
        EXPECT_TRUE((under.text.empty() || under.text == " ") && !under.reverse)
            << "the cursor at " << vt.cursor_row() << "," << vt.cursor_col() << " over \"" << under.text << "\""
            << (under.reverse ? " in reverse video" : "");
    }
    vt.send(" ");
    EXPECT_EQ(vt.wait_exit(5000), 0);
}

// ------------------------------------------------- the last cell
// A terminal without xenl (ansi) scrolls when its bottom right cell is
// written: the cell is written one column to the left and moved there by
// an inserted blank. It shows as the cell beside it does, and nothing
// scrolled.
TEST_F(Terminals, BottomRightCellWithoutXenl) {
    write_doc(dir, 40);
    const struct {
        const char* what;
        const char* program;
        std::vector<std::string> env;
        int rows;
    } cases[] = {
        {"fileview's lower bevel in 8 colours", "fileview", {"TERM=ansi"}, 25},
        {"fileview's lower bevel without colours", "fileview", {"TERM=ansi", "NO_COLOR=1"}, 25},
        {"fileview at 80x24", "fileview", {"TERM=ansi"}, 24},
        {"embedview's pager, a blank in the text's colour", "embedview", {"TERM=ansi", "DOX_MOUSE=off"}, 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VtSession vt(c.rows, 80);
        vt.start({dox_bin(c.program)}, c.env, dir);
        const bool embed = std::string(c.program) == "embedview";
        if (embed) {
            ASSERT_TRUE(wait_menu(vt));
            vt.send("\r");
            ASSERT_TRUE(vt.wait_until([&] { return pager_shown(vt); }));
        } else {
            ASSERT_TRUE(vt.wait_until([&] { return vt.text(2, 8, 5) == "FILE:"; })) << vt.row_text(2);
        }
        vt.settle(150);
        const VtCell corner = vt.cell(c.rows, 80), beside = vt.cell(c.rows, 79);
        EXPECT_EQ(corner.text, beside.text);
        EXPECT_EQ(look(corner), look(beside));
        if (embed)
            EXPECT_TRUE(pager_shown(vt)) << "nothing scrolled";
        else
            EXPECT_EQ(vt.text(2, 8, 5), "FILE:") << "nothing scrolled";
        vt.kill_child(SIGTERM);
        vt.wait_exit(5000);
    }
}

// ------------------------------------------------- boxes without colours
// Without colours the edge rows of a box (half blocks) show by reverse
// video, not by the block glyph alone: a font without the glyph (xterm's
// fixed font has none) shows a glyph in the paper's video as a blank, a
// gap under the box. Every cell of an edge row stands in reverse video,
// its glyph at most a half block (or its stand-in) over the paper's part.
TEST_F(Terminals, MonochromeBoxEdgesShowWithoutTheBlockGlyphs) {
    write_doc(dir, 40);
    struct Edge {
        int row, from, to;
    };
    const auto full = [](int r) { return Edge{r, 1, 80}; };
    const struct {
        const char* what;
        const char* program;
        std::vector<std::string> env;
        int rows;
        std::string keys;    // after the first screen
        const char* ready;   // a text that shows when the screen is drawn
        std::vector<Edge> edges;
    } cases[] = {
        {"fileview's header and message line (vt100)", "fileview", {"TERM=vt100"}, 25, "", "FILE:",
         {full(1), full(6), full(23), full(25)}},
        {"fileview at 80x24, the row above the text left out (vt100)", "fileview", {"TERM=vt100"}, 24, "", "FILE:",
         {full(1), full(5), full(22), full(24)}},
        {"fileview with NO_COLOR and ASCII stand-ins", "fileview", {"NO_COLOR=1", "LANG=C"}, 25, "", "FILE:",
         {full(1), full(6), full(23), full(25)}},
        {"embedview's status bar and search dialog (vt100)", "embedview", {"TERM=vt100", "DOX_MOUSE=off"}, 25,
         "\r\x1bOP", "Enter text string", {full(1), full(3), {10, 21, 60}, {16, 21, 60}}},
        {"embedview's search dialog at 80x24 (NO_COLOR)", "embedview", {"NO_COLOR=1", "DOX_MOUSE=off"}, 24,
         "\r\x1bOP", "Enter text string", {full(2), {9, 21, 60}, {15, 21, 60}}},
    };
    const std::set<std::string> parts = {"", " ", "\xe2\x96\x80", "\xe2\x96\x84", "\"", "_"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VtSession vt(c.rows, 80);
        vt.start({dox_bin(c.program)}, c.env, dir);
        const auto ready = [&](const char* text) {
            return vt.wait_until([&] {
                for (int r = 1; r <= c.rows; ++r)
                    if (vt.row_text(r).find(text) != std::string::npos) return true;
                return false;
            });
        };
        if (!c.keys.empty()) {
            ASSERT_TRUE(ready(std::string(c.program) == "embedview" ? "Create ASCII DoX" : "FILE:"));
            vt.settle(100);
            vt.send(c.keys.substr(0, 1));
            ASSERT_TRUE(ready("Quit"));
            vt.settle(100);
            vt.send(c.keys.substr(1));
        }
        ASSERT_TRUE(ready(c.ready));
        vt.settle(150);
        for (const Edge& e : c.edges) {
            int wrong = 0;
            std::string seen;
            for (int col = e.from; col <= e.to; ++col) {
                const VtCell cell = vt.cell(e.row, col);
                if (cell.reverse && parts.count(cell.text)) continue;
                if (wrong++ == 0)
                    seen = "column " + std::to_string(col) + " \"" + cell.text + "\"" + (cell.reverse ? " reverse" : " plain");
            }
            EXPECT_EQ(wrong, 0) << "row " << e.row << ": " << wrong << " cells not in reverse video, first " << seen;
        }
        vt.kill_child(SIGTERM);
        vt.wait_exit(5000);
    }
}

// ------------------------------------------------- the mouse
// Mouse reports only while the pager runs: the menu, the search dialog and
// the closing screen leave the terminal's own text selection working.
TEST_F(Terminals, MouseReportsOnlyWhileThePagerRuns) {
    VtSession vt;
    vt.start({dox_bin("embedview")}, {}, dir);
    const auto dialog = [&] { return vt.text(11, 25, 32) == "Enter text string to search for:"; };
    const auto closing = [&] { return !pager_shown(vt) && !menu_shown(vt) && vt.altscreen(); };
    const struct {
        const char* stage;
        std::string keys;  // sent to reach it
        std::function<bool()> shown;
        bool reports;
    } stages[] = {
        {"the menu", "", [&] { return menu_shown(vt); }, false},
        {"the pager", term_key(SCAN_ENTER), [&] { return pager_shown(vt); }, true},
        {"the search dialog", term_key(SCAN_F1), dialog, false},
        {"the pager after the dialog", "\x1b", [&] { return pager_shown(vt) && !dialog(); }, true},
        {"the closing screen", "\x1b", closing, false},
        {"the shell", " ", [&] { return vt.exited(); }, false},
    };
    for (const auto& s : stages) {
        SCOPED_TRACE(s.stage);
        if (!s.keys.empty()) vt.send(s.keys);
        ASSERT_TRUE(vt.wait_until(s.shown));
        EXPECT_TRUE(vt.wait_until([&] { return (vt.mouse_mode() != 0) == s.reports; }))
            << "mouse mode " << vt.mouse_mode();
        vt.settle(100);
        EXPECT_EQ(vt.mouse_mode() != 0, s.reports) << "and it stays so";
    }
    EXPECT_EQ(vt.wait_exit(5000), 0);
}

// ------------------------------------------------- whatever ends it
// The terminal's settings and modes before the start and after the end.
struct Modes {
    std::string stty;
    bool altscreen, cursor_visible;
    int mouse;
};

TEST_F(Terminals, FatalSignalsLeaveTheTerminalAsItWasFound) {
    const int signals[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,    SIGABRT, SIGUSR1,  SIGUSR2,
                           SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGTERM, SIGIO, SIGRTMIN, SIGRTMAX};
    for (bool pager : {false, true})
        for (int sig : signals) {
            SCOPED_TRACE(std::string(pager ? "pager, " : "menu, ") + strsignal(sig));
            TempDir sig_dir("sig");
            const std::string d = sig_dir.path();
            // The shell records the settings before and after; the program
            // runs with the mouse on, so that its reporting must be undone.
            const std::string q = shell_quote(d);
            std::string script = "stty -g > " + q + "/before; " + shell_quote(dox_bin("embedview")) + "; echo \"status $?\" > " +
                                 q + "/status; stty -g > " + q + "/after; echo done; sleep 30";
            VtSession vt;
            vt.start({"/bin/sh", "-c", script}, {}, d);
            ASSERT_TRUE(wait_menu(vt));
            if (pager) {
                ASSERT_TRUE(enter_pager(vt));
                EXPECT_NE(vt.mouse_mode(), 0) << "the pager reports the mouse";
            }
            EXPECT_FALSE(vt.cursor_visible());
            std::string pid;  // the shell's child
            ASSERT_EQ(run_command("pgrep -P " + std::to_string(vt.pid()), &pid), 0);
            ::kill(std::atoi(pid.c_str()), sig);
            ASSERT_TRUE(vt.wait_until([&] { return vt.output().find("done") != std::string::npos; }));
            vt.settle();
            EXPECT_EQ(read_file(d + "/status"), "status " + std::to_string(128 + sig) + "\n") << "ended by the signal";
            EXPECT_EQ(read_file(d + "/after"), read_file(d + "/before"));
            EXPECT_FALSE(vt.altscreen());
            EXPECT_TRUE(vt.cursor_visible());
            EXPECT_EQ(vt.mouse_mode(), 0);
            vt.kill_child(SIGKILL);
        }
}

TEST_F(Terminals, UncaughtExceptionLeavesTheTerminalAsItWasFound) {
    const std::string q = shell_quote(dir);
    std::string script = "stty -g > " + q + "/before; " + shell_quote(dox_bin("presenter_probe")) + "; echo \"status $?\" > " +
                         q + "/status; stty -g > " + q + "/after; echo done; sleep 30";
    VtSession vt;
    vt.start({"/bin/sh", "-c", script}, {}, dir);
    ASSERT_TRUE(vt.wait_until([&] { return vt.altscreen(); }));
    vt.settle();
    vt.send("T");  // the probe throws
    ASSERT_TRUE(vt.wait_until([&] { return vt.output().find("done") != std::string::npos; }));
    vt.settle();
    EXPECT_EQ(read_file(dir + "/status"), "status " + std::to_string(128 + SIGABRT) + "\n");
    EXPECT_EQ(read_file(dir + "/after"), read_file(dir + "/before"));
    EXPECT_FALSE(vt.altscreen());
    EXPECT_TRUE(vt.cursor_visible());
    bool message = false;
    for (int r = 1; r <= 25; ++r) message = message || vt.row_text(r).find("probe threw") != std::string::npos;
    EXPECT_TRUE(message) << "the runtime's message stays readable";
    vt.kill_child(SIGKILL);
}

// ------------------------------------------------- replies
// A terminal that claims a text area of 2,000,000,000 pixels each way: the
// picture is still drawn, sized by a sane area, and the program goes on.
TEST_F(Terminals, HugePixelSizeRepliesDoNotSizeThePicture) {
    write_doc(dir, 40);
    const pcx::Sample* sample = pcx::find_sample("pattern.pcx");
    ASSERT_TRUE(sample && pcx::make_sample(dir, *sample));
    ASSERT_EQ(std::rename((dir + "/pattern.pcx").c_str(), (dir + "/A.PCX").c_str()), 0);
    VtSession vt;
    vt.set_terminal_identity("\x1b[?62;4;22c", 2000000000, 2000000000);
    vt.start({dox_bin("fileview_pictures")}, {}, dir);
    ASSERT_TRUE(vt.wait_until([&] { return vt.text(2, 8, 5) == "FILE:"; }));
    vt.settle();
    size_t mark = vt.output().size();
    vt.send(term_key(SCAN_F1));
    const std::string sixel = wait_dcs(vt, mark, 20000);
    ASSERT_FALSE(sixel.empty()) << "the picture as sixel";
    // Its raster size: at most a screen of 80x25 cells of sane size.
    int pan = 0, pad = 0, w = 0, h = 0;
    size_t raster = sixel.find('"');
    ASSERT_NE(raster, std::string::npos);
    ASSERT_EQ(std::sscanf(sixel.c_str() + raster, "\"%d;%d;%d;%d", &pan, &pad, &w, &h), 4);
    EXPECT_GT(w, 0);
    EXPECT_LE(w, 80 * 64);
    EXPECT_LE(h, 25 * 128);
    vt.settle();
    key(vt, "x");
    key(vt, "\x1b");
    EXPECT_EQ(vt.wait_exit(10000), 0);
}

TEST_F(Terminals, LateRepliesAreNoKeys) {
    write_doc(dir, 40);
    VtSession vt;
    vt.start({dox_bin("fileview")}, {}, dir);
    ASSERT_TRUE(vt.wait_until([&] { return vt.text(2, 8, 5) == "FILE:"; }));
    vt.settle();
    // Replies that come after the questions were given up, and a colour
    // report: none of their bytes may act as a key (p would print, Esc quit).
    vt.send("\x1b_Gi=31;OK\x1b\\");
    vt.send("\x1b[?62;4;22c\x1b[4;600;800t");
    vt.send("\x1b]11;rgb:ffff/ffff/ffff\x1b\\");
    vt.send("\x1bP1$r0m\x1b\\");
    vt.send("\x1b[" + std::string(60, '1') + "p");
    vt.send("\x1b[M#ab");
    vt.settle(300);
    EXPECT_FALSE(vt.exited());
    EXPECT_EQ(trimmed(vt.text(4, 4, 74)), "");
    EXPECT_EQ(trimmed(vt.row_text(7)), "Line 00 text");
    key(vt, "\x1bs");  // Alt+S: an extended key that fileview ignores
    vt.settle(200);
    EXPECT_FALSE(vt.exited());
    EXPECT_EQ(trimmed(vt.text(4, 4, 74)), "");
    key(vt, "\x1b");
    EXPECT_EQ(vt.wait_exit(5000), 0);
}

}  // namespace
