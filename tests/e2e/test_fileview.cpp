// fileview in a pseudo-terminal: loading, the header screen, scrolling,
// search, printing and the end.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/common/ansi_art.h"
#include "tests/e2e/e2e_util.h"

namespace {

const std::string UP = term_key(SCAN_UP), DOWN = term_key(SCAN_DOWN), PGUP = term_key(SCAN_PGUP),
                  PGDN = term_key(SCAN_PGDN), ESC = term_key(SCAN_ESC);

// One step of a scenario: `keys` sent `repeat` times, then the document
// line that the first text row must show (none when top is -1) and the
// message line (not looked at when message is null).
struct Step {
    std::string keys;
    int repeat;
    int top;
    const char* message;
    const char* what;
};

// Line i of the test document.
std::string doc_line(int i) {
    char line[96];
    const char* extra = i == 17 ? " with a needle inside" : i == 20 ? " xyxy" : "";
    std::snprintf(line, sizeof line, "Line %02d text%s", i, extra);
    return line;
}

// A document of n lines "Line NN ..." with CR LF, the end mark, and bytes
// after it that must never show or print.
std::string make_doc(int n) {
    std::string d;
    for (int i = 0; i < n; ++i) d += doc_line(i) + "\r\n";
    return d + '\x0c' + "AFTER THE END MARK";
}

class Fileview : public ::testing::Test {
protected:
    void start(VtSession& vt, std::vector<std::string> env = {}) {
        vt.start({dox_bin("fileview")}, env, dir);
        ASSERT_TRUE(vt.wait_until([&] { return vt.text(2, 8, 5) == "FILE:"; })) << vt.row_text(2);
        vt.settle(100);
    }
    void key(VtSession& vt, const std::string& k) {
        vt.send(k);
        vt.settle(80);
    }
    void expect_top(VtSession& vt, int top, int lines, const char* what) {
        auto want = [&](int r) { return top + r < lines ? doc_line(top + r) : std::string(); };
        vt.wait_until([&] {
            for (int r = 0; r < 15; ++r)
                if (trimmed(vt.row_text(7 + r)) != want(r)) return false;
            return true;
        }, 3000);
        for (int r = 0; r < 15; ++r) ASSERT_EQ(trimmed(vt.row_text(7 + r)), want(r)) << what << ": row " << 7 + r;
    }
    std::string message(VtSession& vt) { return trimmed(vt.text(4, 4, 74)); }
    // Runs the steps on a document of `lines` lines.
    void run(VtSession& vt, int lines, const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            for (int i = 0; i < s.repeat; ++i) vt.send(s.keys);
            vt.settle(80);
            if (s.top >= 0) expect_top(vt, s.top, lines, s.what);
            if (s.message) {
                EXPECT_EQ(message_is(vt, s.message), s.message);
            }
        }
    }
    // The message line, once it shows `want` (or after 3 s).
    std::string message_is(VtSession& vt, const std::string& want) {
        vt.wait_until([&] { return message(vt) == want; }, 3000);
        return message(vt);
    }
    TempDir tmp{"fv"};
    const std::string dir = tmp.path();
};

TEST_F(Fileview, MissingDocumentGivesBannerAndNotFound) {
    VtSession vt;
    vt.start({dox_bin("fileview")}, {}, dir);
    EXPECT_EQ(vt.wait_exit(5000), 255);
    EXPECT_EQ(vt.row_text(1), "");
    EXPECT_EQ(vt.row_text(2), "Trelvane Viewer v1.0 programmed by Corvanth");
    EXPECT_EQ(vt.row_text(3), "");
    EXPECT_EQ(vt.row_text(4), "Loading doc file...");
    EXPECT_EQ(vt.row_text(5), "");
    // The name field's two zero bytes show as blanks.
    EXPECT_EQ(vt.row_text(6), "TORVAST.DOX   not found");
    EXPECT_EQ(vt.output().find("\x1b[?1049h"), std::string::npos) << "the screen was never taken";
}

TEST_F(Fileview, ReadOnlyDocumentIsShown) {
    ASSERT_TRUE(write_file(dir + "/TORVAST.DOX", make_doc(5)));
    std::filesystem::permissions(dir + "/TORVAST.DOX", std::filesystem::perms::owner_read |
                                 std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    VtSession vt;
    start(vt);
    expect_top(vt, 0, 5, "read-only");
}

TEST_F(Fileview, HeaderScreenNameAndTextArea) {
    ASSERT_TRUE(write_file(dir + "/TORVAST.DOX", make_doc(30)));
    VtSession vt;
    start(vt);
    struct Run {
        int row, from, to, fg, bg;
        const char* text;  // at `from`, or nullptr
    };
    const Run runs[] = {
        {1, 1, 80, 15, 7, nullptr},  {2, 1, 7, 15, 7, nullptr},   {2, 8, 12, 4, 7, "FILE:"},
        {2, 13, 13, 7, 0, "\xe2\x96\x8c"}, {2, 14, 25, 12, 0, "TORVAST.DOX"}, {2, 26, 26, 7, 0, "\xe2\x96\x90"},
        {2, 27, 33, 7, 7, nullptr},  {2, 34, 80, 4, 7, "COMMANDS:  [F1] - [F10] Load PCX Images"},
        {3, 1, 80, 4, 7, nullptr},   {4, 1, 2, 4, 7, nullptr},    {4, 3, 3, 7, 0, "\xe2\x96\x8c"},
        {4, 4, 77, 12, 0, nullptr},  {4, 78, 78, 7, 0, "\xe2\x96\x90"}, {4, 79, 80, 7, 7, nullptr},
        {5, 1, 80, 7, 7, nullptr},   {6, 1, 80, 8, 1, nullptr},   {22, 1, 80, 8, 1, nullptr},
        {23, 1, 80, 15, 7, nullptr}, {24, 2, 79, 4, 7, nullptr},  {25, 1, 80, 8, 7, nullptr},
    };
    for (const auto& run : runs) {
        if (run.text) {
            // A glyph of more than one UTF-8 byte takes one cell.
            std::string t = run.text;
            int cells = static_cast<unsigned char>(t[0]) >= 0x80 ? 1 : static_cast<int>(t.size());
            EXPECT_EQ(vt.text(run.row, run.from, cells), t) << "row " << run.row << " col " << run.from;
        }
        for (int c = run.from; c <= run.to; ++c) {
            VtCell cell = vt.cell(run.row, c);
            EXPECT_EQ(cell.bg, run.bg) << "row " << run.row << " col " << c;
            if (!cell.text.empty() && cell.text != " ") {
                EXPECT_EQ(cell.fg, run.fg) << "row " << run.row << " col " << c;
            }
        }
    }
    EXPECT_EQ(vt.text(3, 45, 29), "[S] Text Search [P] Print Dox");
    for (int c = 1; c <= 80; ++c) {
        EXPECT_EQ(vt.cell(1, c).text, "\xe2\x96\x80");
        EXPECT_EQ(vt.cell(25, c).text, "\xe2\x96\x84");
    }
    EXPECT_FALSE(trimmed(vt.row_text(24)).empty()) << "a credit line";
    expect_top(vt, 0, 30, "first");
    for (int r = 7; r <= 21; ++r) {
        VtCell c = vt.cell(r, 1);
        EXPECT_EQ(c.fg, 15);
        EXPECT_EQ(c.bg, 1);
    }
    EXPECT_FALSE(vt.cursor_visible());
}

TEST_F(Fileview, ScrollingByLineAndPage) {
    ASSERT_TRUE(write_file(dir + "/TORVAST.DOX", make_doc(40)));
    VtSession vt;
    start(vt);
    run(vt, 40, {
        {UP, 1, 0, nullptr, "Up at the top"},
        {DOWN, 1, 1, nullptr, "Down"},
        {PGDN, 1, 15, nullptr, "PgDn: 14 lines"},
        {PGDN, 1, 29, nullptr, "PgDn"},
        {PGDN, 1, 40, nullptr, "PgDn to the end mark"},
        {DOWN, 1, 40, nullptr, "Down at the end"},
        {PGUP, 1, 26, nullptr, "PgUp"},
        {PGUP, 2, 0, nullptr, "PgUp to the top"},
    });
    // Keys outside the tables change nothing at all.
    size_t bytes = vt.bytes_received();
    for (const std::string& k : {std::string("x"), term_key(SCAN_HOME), term_key(SCAN_END), term_key(SCAN_LEFT),
                                 std::string("1"), term_key(SCAN_ENTER)})
        key(vt, k);
    EXPECT_EQ(vt.bytes_received(), bytes);
}

TEST_F(Fileview, SearchFindsAgainAndReportsTheEnd) {
    ASSERT_TRUE(write_file(dir + "/TORVAST.DOX", make_doc(30)));
    VtSession vt;
    start(vt);
    key(vt, "s");
    EXPECT_EQ(message_is(vt, "Enter search string:"), "Enter search string:");
    EXPECT_TRUE(vt.cursor_visible());
    EXPECT_EQ(vt.cursor_row(), 4);
    EXPECT_EQ(vt.cursor_col(), 25);
    key(vt, "needle\r");
    EXPECT_EQ(message_is(vt, "Search again? [Y/N]:"), "Search again? [Y/N]:");
    EXPECT_FALSE(vt.cursor_visible());
    expect_top(vt, 17, 30, "hit in mid-line: its line at the top");
    for (int c = 1; c <= 80; ++c) {
        VtCell cell = vt.cell(7, c);
        EXPECT_EQ(cell.bg, 0) << c;
        if (!cell.text.empty() && cell.text != " ") {
            EXPECT_EQ(cell.fg, 14) << c;
        }
    }
    key(vt, "q");  // ignored
    EXPECT_EQ(message_is(vt, "Search again? [Y/N]:"), "Search again? [Y/N]:");
    key(vt, "y");
    EXPECT_EQ(message_is(vt, "String not found!"), "String not found!");
    expect_top(vt, 17, 30, "the last hit stays");
    EXPECT_EQ(vt.cell(7, 1).bg, 1) << "in the normal colours";
    run(vt, 30, {
        // Overlapping hits: "xy" in "xyxy" twice on the same line, then on.
        {"Sxy\r", 1, 20, nullptr, "first xy"},
        {"Y", 1, 20, "Search again? [Y/N]:", "second xy, same line"},
        {"n", 1, -1, "", "no more"},
        // Case matters.
        {"SNEEDLE\r", 1, -1, "String not found!", "case matters"},
        // Enter at once searches for nothing.
        {"S\r", 1, -1, "String not found!", "an empty text"},
    });
}

TEST_F(Fileview, PrintSendsTheDocumentThroughItsEndMark) {
    std::string doc = make_doc(30);
    ASSERT_TRUE(write_file(dir + "/TORVAST.DOX", doc));
    VtSession vt;
    start(vt, {"DOX_PRINTER=" + dir + "/printer.out"});
    key(vt, "p");
    EXPECT_EQ(message_is(vt, "Are you sure you want to print the document? [Y/N]:"), "Are you sure you want to print the document? [Y/N]:");
    key(vt, "n");
    EXPECT_EQ(message_is(vt, ""), "");
    EXPECT_EQ(read_file(dir + "/printer.out"), "");
    key(vt, "P");
    key(vt, ESC);  // ignored at the question: the program goes on
    EXPECT_FALSE(vt.exited());
    key(vt, "Y");
    ASSERT_TRUE(vt.wait_until([&] { return message(vt).empty(); }));
    std::string want = doc.substr(0, doc.find('\x0c') + 1);
    EXPECT_EQ(read_file(dir + "/printer.out"), want);
}

TEST_F(Fileview, EscRestoresTheShellScreen) {
    ASSERT_TRUE(write_file(dir + "/TORVAST.DOX", make_doc(3)));
    VtSession vt;
    std::string script = "stty -g > before; " + shell_quote(dox_bin("fileview")) + "; echo \"status $?\"; stty -g > after";
    vt.start({"/bin/sh", "-c", script}, {}, dir);
    ASSERT_TRUE(vt.wait_until([&] { return vt.altscreen(); }));
    vt.settle(100);
    vt.send(ESC);
    ASSERT_GE(vt.wait_exit(5000), 0);
    EXPECT_FALSE(vt.altscreen());
    EXPECT_TRUE(vt.cursor_visible());
    EXPECT_EQ(vt.row_text(2), "Trelvane Viewer v1.0 programmed by Corvanth");
    EXPECT_EQ(vt.row_text(4), "Loading doc file...");
    EXPECT_EQ(vt.row_text(6), "status 0");
    EXPECT_EQ(read_file(dir + "/after"), read_file(dir + "/before"));
}

TEST_F(Fileview, CtrlCInTheSearchFieldEndsCleanly) {
    ASSERT_TRUE(write_file(dir + "/TORVAST.DOX", make_doc(3)));
    VtSession vt;
    std::string script = "trap true INT; stty -g > before; " + shell_quote(dox_bin("fileview")) + "; stty -g > after";
    vt.start({"/bin/sh", "-c", script}, {}, dir);
    ASSERT_TRUE(vt.wait_until([&] { return vt.text(2, 8, 5) == "FILE:"; }));
    vt.settle(100);
    key(vt, "Sab");
    vt.send("\x03");
    ASSERT_GE(vt.wait_exit(5000), 0);
    EXPECT_FALSE(vt.altscreen());
    EXPECT_EQ(read_file(dir + "/after"), read_file(dir + "/before"));
}

// fileview FILE in a real terminal: a text file through a pipe (keys then
// from the terminal), art in its colours and over the whole screen, and
// what is no document refused before the terminal is touched.
TEST_F(Fileview, NamedTextThroughAPipeScrollsWithKeysFromTheTerminal) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += doc_line(i) + "\n";
    ASSERT_TRUE(write_file(dir + "/notes.txt", text));
    VtSession vt;
    std::string script = "cat notes.txt | " + shell_quote(dox_bin("fileview")) + " -; echo \"status $?\"";
    vt.start({"/bin/sh", "-c", script}, {}, dir);
    ASSERT_TRUE(vt.wait_until([&] { return vt.text(2, 8, 5) == "FILE:"; })) << vt.row_text(2);
    EXPECT_EQ(vt.text(2, 14, 1), "-");
    expect_top(vt, 0, 40, "from the pipe");
    key(vt, PGDN);
    expect_top(vt, 14, 40, "PgDn read from the terminal");
    key(vt, "Sneedle\r");
    EXPECT_EQ(message_is(vt, "Search again? [Y/N]:"), "Search again? [Y/N]:");
    expect_top(vt, 17, 40, "the hit's line at the top");
    EXPECT_EQ(vt.cell(7, 1).fg, 14);
    key(vt, "n");
    key(vt, ESC);
    ASSERT_TRUE(vt.wait_until([&] { return vt.row_text(6) == "status 0" || vt.row_text(7) == "status 0"; }))
        << vt.row_text(6);
    EXPECT_FALSE(vt.altscreen());
}

// A large named text of LF lines is shown from its file at once; a tab far
// into it is found by a search, and the text is then converted there: the
// hit's line shows the tab as blanks to the next stop, and the lines around
// it are where they were.
TEST_F(Fileview, LargeNamedTextConvertedWhereATabIsReached) {
    std::string text;
    int lines = 0;
    while (text.size() < (5u << 19)) text += doc_line(lines++) + "\n";
    const int tabbed = lines;
    text += "TABBED\tWORD\n";
    for (int i = 0; i < 30000; ++i) text += doc_line(lines + 1 + i) + "\n";
    ASSERT_TRUE(write_file(dir + "/big.txt", text));
    VtSession vt;
    vt.start({dox_bin("fileview"), "big.txt"}, {}, dir);
    ASSERT_TRUE(vt.wait_until([&] { return vt.text(2, 14, 7) == "BIG.TXT"; })) << vt.row_text(2);
    ASSERT_TRUE(vt.wait_text(7, 1, doc_line(0))) << vt.row_text(7);
    key(vt, "SWORD\r");
    EXPECT_EQ(message_is(vt, "Search again? [Y/N]:"), "Search again? [Y/N]:");
    ASSERT_TRUE(vt.wait_until([&] { return trimmed(vt.row_text(7)) == "TABBED  WORD"; })) << vt.row_text(7);
    EXPECT_EQ(trimmed(vt.row_text(8)), doc_line(tabbed + 1));
    key(vt, "n");
    key(vt, UP);
    ASSERT_TRUE(vt.wait_until([&] { return trimmed(vt.row_text(7)) == doc_line(tabbed - 1); })) << vt.row_text(7);
    key(vt, ESC);
    EXPECT_EQ(vt.wait_exit(5000), 0);
}

TEST_F(Fileview, NamedArtInItsColoursAndOverTheWholeScreen) {
    std::string art = "\x1b[1;33;44mYELLOW ON BLUE\x1b[0m\r\n";
    for (int i = 2; i <= 30; ++i) art += "\x1b[" + std::to_string(31 + i % 7) + "mrow " + std::to_string(i) + "\r\n";
    ASSERT_TRUE(write_file(dir + "/logo.ans", art));
    VtSession vt;
    vt.start({dox_bin("fileview"), "logo.ans"}, {}, dir);
    ASSERT_TRUE(vt.wait_until([&] { return vt.text(2, 14, 8) == "LOGO.ANS"; })) << vt.row_text(2);
    ASSERT_TRUE(vt.wait_text(7, 1, "YELLOW ON BLUE"));
    EXPECT_EQ(vt.cell(7, 1).fg, 14);
    EXPECT_EQ(vt.cell(7, 1).bg, 1);
    EXPECT_EQ(vt.cell(8, 1).fg, 6);  // row 2 is in 33, yellow without bold: brown
    key(vt, "\t");
    ASSERT_TRUE(vt.wait_text(1, 1, "YELLOW ON BLUE")) << vt.row_text(1);
    EXPECT_EQ(trimmed(vt.row_text(25)), "row 25");
    key(vt, DOWN);
    ASSERT_TRUE(vt.wait_text(1, 1, "row 2")) << vt.row_text(1);
    key(vt, "\t");
    ASSERT_TRUE(vt.wait_text(2, 8, "FILE:")) << vt.row_text(2);
    ASSERT_TRUE(vt.wait_text(7, 1, "row 2")) << vt.row_text(7);
    key(vt, ESC);
    EXPECT_EQ(vt.wait_exit(5000), 0);
}

// ANSI art whose SAUCE record sets the iCE flag: bit 7 is a bright
// background, steady, on every kind of terminal (the nearest colour it has,
// or underlined in 8 colours, or reverse without colours); the same art
// without the flag blinks on the dark background.
TEST_F(Fileview, IceArtShowsBrightBackgroundsOnEveryTerminal) {
    const std::string art = "\x1b[0;5;44;33mBRIGHT\x1b[0;44;33mDARK\x1b[0m\r\n";
    ASSERT_TRUE(write_file(dir + "/ice.ans", art + ansi_art::sauce(true)));
    ASSERT_TRUE(write_file(dir + "/blink.ans", art + ansi_art::sauce(false)));
    const struct {
        const char* what;
        const char* file;
        std::vector<std::string> env;
        int bg;          // the PC colour the emulator's background is nearest to
        int rgb;         // its exact colour, -1 not looked at
        bool blink, underline, reverse;
    } cases[] = {
        {"256 colours", "ice.ans", {}, 9, -1, false, false, false},
        {"direct colour", "ice.ans", {"COLORTERM=truecolor"}, 9, 0x5555FF, false, false, false},
        {"16 colours", "ice.ans", {"TERM=xterm-16color"}, 9, -1, false, false, false},
        {"8 colours", "ice.ans", {"TERM=xterm"}, 1, -1, false, true, false},
        {"no colour", "ice.ans", {"NO_COLOR=1"}, -1, -1, false, false, true},
        {"256 colours, blink", "blink.ans", {}, 1, -1, true, false, false},
        {"direct colour, blink", "blink.ans", {"COLORTERM=truecolor"}, 1, 0x0000AA, true, false, false},
        {"no colour, blink", "blink.ans", {"NO_COLOR=1"}, -1, -1, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VtSession vt;
        vt.start({dox_bin("fileview"), c.file}, c.env, dir);
        ASSERT_TRUE(vt.wait_text(7, 1, "BRIGHTDARK")) << vt.row_text(7);
        for (int tab = 0; tab < 2; ++tab) {
            if (tab) {
                key(vt, "\t");
                ASSERT_TRUE(vt.wait_text(1, 1, "BRIGHTDARK")) << vt.row_text(1);
            }
            const int row = tab ? 1 : 7;
            const VtCell bright = vt.cell(row, 1), dark = vt.cell(row, 7);
            EXPECT_EQ(bright.bg, c.bg);
            EXPECT_EQ(bright.blink, c.blink);
            EXPECT_EQ(bright.underline, c.underline);
            EXPECT_EQ(bright.reverse, c.reverse);
            // The emulator's own 16 colours are not the PC's: the
            // foreground is compared where it comes from the cube or as RGB.
            if (c.env.empty() || c.rgb >= 0) {
                EXPECT_EQ(bright.fg, c.reverse ? -1 : 6);
            }
            if (c.rgb >= 0) {
                int fg = 0, bg = 0;
                vt.cell_rgb(row, 1, &fg, &bg);
                EXPECT_EQ(bg, c.rgb);
            }
            // The cell without bit 7 stays on the dark background, steady.
            EXPECT_EQ(dark.bg, c.reverse ? -1 : 1);
            EXPECT_FALSE(dark.blink);
            EXPECT_FALSE(dark.underline);
        }
        key(vt, "\t");
        ASSERT_TRUE(vt.wait_text(2, 8, "FILE:")) << vt.row_text(2);
        key(vt, ESC);
        EXPECT_EQ(vt.wait_exit(5000), 0);
    }
}

TEST_F(Fileview, NoFileDescriptorLeftIsNamed) {
    ASSERT_TRUE(write_file(dir + "/TORVAST.DOX", make_doc(5)));
    VtSession vt;
    // Descriptors that the test's own runner left open are closed first, so
    // that the program has 0, 1, 2 and one more.
    const std::string script =
        "for fd in /proc/$$/fd/*; do n=${fd##*/}; [ \"$n\" -gt 2 ] && eval \"exec $n>&-\"; done; "
        "exec prlimit --nofile=4 " + shell_quote(std::filesystem::absolute(dox_bin("fileview")).string());
    vt.start({"/bin/bash", "-c", script}, {}, dir);
    EXPECT_EQ(vt.wait_exit(5000), 255);
    EXPECT_EQ(vt.row_text(6), "Cannot read /proc/meminfo: Too many open files");
    EXPECT_EQ(vt.output().find("\x1b[?1049h"), std::string::npos) << "the screen was never taken";
}

TEST_F(Fileview, NotATextmodeFileLeavesTheTerminalAlone) {
    VtSession vt;
    vt.start({dox_bin("fileview"), "/bin/ls"}, {}, dir);
    EXPECT_EQ(vt.wait_exit(5000), 255);
    EXPECT_EQ(vt.row_text(6), "/bin/ls: not a textmode file");
    EXPECT_EQ(vt.output().find("\x1b[?1049h"), std::string::npos) << "the screen was never taken";
    VtSession two;
    two.start({dox_bin("fileview"), "a", "b"}, {}, dir);
    EXPECT_EQ(two.wait_exit(5000), 2);
    EXPECT_EQ(two.row_text(1), "fileview: one file only, not also 'b'");
}

}  // namespace
