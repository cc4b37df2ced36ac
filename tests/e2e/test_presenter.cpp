// The terminal presenter seen through a real terminal emulator: what the
// screen shows, what the keys become, and how the terminal is left.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "tests/common/command.h"
#include "tests/common/files.h"
#include "tests/common/vt_session.h"

namespace {

std::string utf8_of(uint8_t b) {
    char buf[4];
    int n = cp437_to_utf8(b, buf);
    return std::string(buf, static_cast<size_t>(n));
}

void start_probe(VtSession& vt, const std::vector<std::string>& env = {}) {
    vt.start({dox_bin("presenter_probe")}, env);
    ASSERT_TRUE(vt.wait_until([&] { return vt.altscreen(); }));
    vt.settle();
}

// The last key the probe read, as "KEY cc ss".
std::string last_key(VtSession& vt) { return vt.text(23, 1, 9); }

TEST(Presenter, EveryCodePage437ByteShowsAsItsGlyph) {
    VtSession vt;
    start_probe(vt);
    for (int b = 0; b < 256; ++b) {
        // 0 and 255 show as blanks (255 is the no-break space), the full
        // block as a blank of its colour (grey, as the probe draws it).
        std::string want = b == 0 || b == 255 || b == 0xDB ? " " : utf8_of(static_cast<uint8_t>(b));
        VtCell cell = vt.cell(b / 32 + 1, b % 32 + 1);
        std::string got = cell.text.empty() ? " " : cell.text;
        EXPECT_EQ(got, want) << "byte " << b;
        if (b == 0xDB) {
            EXPECT_EQ(cell.bg, 7);
        }
    }
    EXPECT_TRUE(vt.altscreen());
    EXPECT_FALSE(vt.cursor_visible());
}

TEST(Presenter, SixteenColoursOnEightBackgroundsAndBlink) {
    VtSession vt;
    start_probe(vt);
    for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 16; ++fg) {
            VtCell c = vt.cell(10 + bg, fg + 1);
            EXPECT_EQ(c.fg, fg) << "fg " << fg << " bg " << bg;
            EXPECT_EQ(c.bg, bg) << "fg " << fg << " bg " << bg;
            EXPECT_FALSE(c.blink);
        }
    VtCell blink = vt.cell(19, 1);
    EXPECT_TRUE(blink.blink);
    EXPECT_EQ(blink.fg, 15);
    EXPECT_EQ(blink.bg, 0);  // bit 7 blinks, it never brightens the background
    VtCell blue = vt.cell(19, 10);
    EXPECT_TRUE(blue.blink);
    EXPECT_EQ(blue.bg, 1);
    EXPECT_EQ(blue.fg, 14);
}

// What the probe shows for the last key it read: "KEY cc ss".
std::string key_line(uint8_t ch, uint8_t scan) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "KEY %02X %02X", ch, scan);
    return buf;
}

struct KeyCase {
    const char* name;
    std::string bytes;  // what a terminal sends
    uint8_t ch, scan;   // the key press it must become
};

TEST(Presenter, KeysBecomeThePcKeyPresses) {
    // The scan codes of ordinary keys are those of the US keyboard's keys:
    // A 1Eh, Z 2Ch, 7 08h, X 2Dh.
    const KeyCase cases[] = {
        {"a", "a", 'a', 0x1E},
        {"Z shifted", "Z", 'Z', 0x2C},
        {"digit", "7", '7', 0x08},
        {"space", " ", ' ', SCAN_SPACE},
        {"Enter", "\r", KEY_ENTER, SCAN_ENTER},
        {"Backspace 127", "\x7f", KEY_BACKSPACE, SCAN_BACKSPACE},
        {"Backspace 8", "\x08", KEY_BACKSPACE, SCAN_BACKSPACE},
        {"Ctrl-X", "\x18", KEY_CTRL_X, 0x2D},
        {"Ctrl-A", "\x01", 0x01, 0x1E},
        {"Up", "\x1b[A", 0, SCAN_UP},
        {"Down", "\x1b[B", 0, SCAN_DOWN},
        {"Left SS3", "\x1bOD", 0, SCAN_LEFT},
        {"Right SS3", "\x1bOC", 0, SCAN_RIGHT},
        {"Home", "\x1b[H", 0, SCAN_HOME},
        {"Home vt", "\x1b[1~", 0, SCAN_HOME},
        {"End", "\x1b[F", 0, SCAN_END},
        {"End vt", "\x1b[4~", 0, SCAN_END},
        {"PgUp", "\x1b[5~", 0, SCAN_PGUP},
        {"PgDn", "\x1b[6~", 0, SCAN_PGDN},
        {"Del", "\x1b[3~", 0, SCAN_DEL},
        {"F1", "\x1bOP", 0, SCAN_F1},
        {"F2", "\x1bOQ", 0, SCAN_F2},
        {"F4", "\x1bOS", 0, SCAN_F4},
        {"F5", "\x1b[15~", 0, SCAN_F5},
        {"F6", "\x1b[17~", 0, SCAN_F6},
        {"F10", "\x1b[21~", 0, SCAN_F10},
        {"F1 console", "\x1b[[A", 0, SCAN_F1},
        {"F5 console", "\x1b[[E", 0, SCAN_F5},
        {"F3 rxvt", "\x1b[13~", 0, SCAN_F3},
        {"box glyph typed", "\xe2\x94\x82", 0xB3, SCAN_NONE},
    };
    VtSession vt;
    start_probe(vt);
    for (const auto& c : cases) {
        vt.send(c.bytes);
        EXPECT_TRUE(vt.wait_text(23, 1, key_line(c.ch, c.scan), 2000)) << c.name << ": got " << last_key(vt);
    }
}

TEST(Presenter, UnknownSequencesAreDroppedWhole) {
    VtSession vt;
    start_probe(vt);
    vt.send("\x1b[99~");  // no such key
    vt.send("\x1b[1;5A"); // Ctrl+Up: not a key of the table
    vt.send("k");
    ASSERT_TRUE(vt.wait_text(23, 1, key_line('k', 0x25), 2000));
    EXPECT_EQ(vt.text(23, 10, 3), " #1") << "only the k arrived";
}

TEST(Presenter, EscAloneActsAtOnce) {
    VtSession vt;
    start_probe(vt);
    vt.send("\x1b");
    EXPECT_TRUE(vt.wait_text(23, 1, key_line(KEY_ESC, SCAN_ESC), 1000));
}

TEST(Presenter, ABlockMoveArrivesAsAScrollAndOneRow) {
    VtSession vt;
    start_probe(vt);
    size_t before = vt.bytes_received();
    vt.send("S");
    ASSERT_TRUE(vt.wait_text(25, 60, "new 01"));
    vt.settle();
    size_t sent = vt.bytes_received() - before;
    EXPECT_EQ(vt.text(2, 60, 7), "line 03");
    EXPECT_EQ(vt.text(24, 60, 7), "line 25");
    // A redraw of 23 rows would take far more than this.
    EXPECT_LT(sent, 120u) << "bytes for one block move";
    // Rows above the moved block stay.
    EXPECT_EQ(vt.cell(1, 2).text, utf8_of(1));
}

TEST(Presenter, CursorFollowsThePc) {
    VtSession vt;
    start_probe(vt);
    EXPECT_FALSE(vt.cursor_visible());
    vt.send("C");
    ASSERT_TRUE(vt.wait_until([&] { return vt.cursor_visible(); }));
    vt.settle();
    EXPECT_EQ(vt.cursor_row(), 5);
    EXPECT_EQ(vt.cursor_col(), 10);
    EXPECT_EQ(vt.cursor_shape(), 2) << "the normal cursor is an underline";
    vt.send("K");
    EXPECT_TRUE(vt.wait_until([&] { return vt.cursor_shape() == 1; })) << "a block";
    vt.send("H");
    EXPECT_TRUE(vt.wait_until([&] { return !vt.cursor_visible(); }));
}

TEST(Presenter, BellReachesTheTerminal) {
    VtSession vt;
    start_probe(vt);
    vt.send("B");
    EXPECT_TRUE(vt.wait_until([&] { return vt.bells() == 1; }));
}

TEST(Presenter, CentredInALargerTerminal) {
    VtSession vt(40, 100);
    start_probe(vt);
    // The 80x25 screen starts at column 11, row 8: "A" (byte 65) is at
    // row 3, column 2 of it, "line 03" at row 3, column 60.
    EXPECT_EQ(vt.cell(3 + 7, 2 + 10).text, "A");
    EXPECT_EQ(vt.text(3 + 7, 60 + 10, 7), "line 03");
    EXPECT_EQ(vt.cell(3 + 7, 10).text, "");
    EXPECT_EQ(vt.cell(3 + 7, 10).bg, -1);
    EXPECT_EQ(vt.cell(3 + 7, 91).bg, -1);
}

TEST(Presenter, SmallTerminalShowsANoticeUntilResized) {
    VtSession vt(20, 70);
    vt.start({dox_bin("presenter_probe")});
    ASSERT_TRUE(vt.wait_until([&] { return vt.row_text(1).find("80 columns and 25 rows") != std::string::npos; }))
        << vt.row_text(1);
    vt.resize(25, 80);
    EXPECT_TRUE(vt.wait_text(19, 1, "BLINK"));
    vt.resize(30, 90);
    EXPECT_TRUE(vt.wait_text(19 + 2, 1 + 5, "BLINK"));
}

TEST(Presenter, FallbackGlyphsWithoutUtf8) {
    VtSession vt;
    start_probe(vt, {"LANG=C", "LC_ALL=C"});
    EXPECT_EQ(vt.cell(0xC4 / 32 + 1, 0xC4 % 32 + 1).text, "-");  // horizontal line
    EXPECT_EQ(vt.cell(0xB3 / 32 + 1, 0xB3 % 32 + 1).text, "|");  // vertical line
    EXPECT_EQ(vt.cell(0xDA / 32 + 1, 0xDA % 32 + 1).text, "+");  // corner
    EXPECT_EQ(vt.cell(3, 'A' % 32 + 1).text, "A");
    for (int b = 0; b < 256; ++b) {
        std::string t = vt.cell(b / 32 + 1, b % 32 + 1).text;
        if (t.empty()) continue;
        EXPECT_EQ(t.size(), 1u) << "byte " << b << " must show as one ASCII character";
        EXPECT_LT(static_cast<unsigned char>(t[0]), 0x80) << "byte " << b;
    }
}

TEST(Presenter, NoColorGivesAMonochromeScreen) {
    VtSession vt;
    start_probe(vt, {"NO_COLOR=1"});
    for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 16; ++fg) {
            VtCell c = vt.cell(10 + bg, fg + 1);
            EXPECT_EQ(c.fg, -1);
            EXPECT_EQ(c.bg, -1);
        }
    // Light backgrounds still stand out.
    EXPECT_TRUE(vt.cell(17, 1).reverse);
}

TEST(Presenter, EightColourTerminalKeepsBackgroundsAndUsesBold) {
    VtSession vt;
    start_probe(vt, {"TERM=xterm"});
    VtCell bright = vt.cell(11, 15);  // yellow on blue
    EXPECT_EQ(bright.bg, 1);
    EXPECT_TRUE(bright.bold);
    VtCell dark = vt.cell(11, 7);  // brown on blue
    EXPECT_EQ(dark.bg, 1);
    EXPECT_FALSE(dark.bold);
}

// The terminal settings and screen after each way of ending.
struct EndingCase {
    const char* name;
    std::string keys;
    int signal;
    int status;
};

TEST(Presenter, TerminalIsLeftAsItWasFound) {
    const EndingCase cases[] = {
        {"normal end", "Q", 0, 0},        {"fatal end", "F", 0, 255},
        {"Ctrl-C", "\x03", 0, 130},       {"SIGTERM", "", SIGTERM, 143},
        {"SIGHUP", "", SIGHUP, 129},
    };
    for (const auto& c : cases) {
        VtSession vt;
        TempDir tmp("stty");
        const std::string& dir = tmp.path();
        const std::string d = shell_quote(dir);
        std::string script = "trap true INT HUP TERM; stty -g > " + d + "/before; " + shell_quote(dox_bin("presenter_probe")) +
                             "; echo \"status $?\" > " + d + "/status; stty -g > " + d + "/after";
        vt.start({"/bin/sh", "-c", script});
        ASSERT_TRUE(vt.wait_until([&] { return vt.altscreen(); })) << c.name;
        vt.settle();
        if (!c.keys.empty()) vt.send(c.keys);
        if (c.signal) {
            std::string cmd = "pkill -" + std::to_string(c.signal) + " -P " + std::to_string(vt.pid());
            std::string out;
            ASSERT_EQ(run_command(cmd, &out), 0) << c.name << ": " << out;
        }
        ASSERT_GE(vt.wait_exit(5000), 0) << c.name;
        EXPECT_FALSE(vt.altscreen()) << c.name;
        EXPECT_TRUE(vt.cursor_visible()) << c.name;
        EXPECT_EQ(read_file(dir + "/status"), "status " + std::to_string(c.status) + "\n") << c.name;
        EXPECT_FALSE(read_file(dir + "/before").empty());
        EXPECT_EQ(read_file(dir + "/after"), read_file(dir + "/before")) << c.name << ": stty -g differs";
        if (c.status == 255) {
            // What the console showed stays in the shell: the message alone.
            EXPECT_EQ(vt.row_text(1), "ERROR: probe gave up") << c.name;
            EXPECT_EQ(vt.row_text(2), "") << c.name;
        }
    }
}

TEST(Presenter, LinuxConsoleWithoutASecondScreen) {
    VtSession vt;
    vt.start({dox_bin("presenter_probe")}, {"TERM=linux"});
    ASSERT_TRUE(vt.wait_text(19, 1, "BLINK"));
    vt.settle();
    EXPECT_FALSE(vt.altscreen());
    EXPECT_EQ(vt.cell(0xC4 / 32 + 1, 0xC4 % 32 + 1).text, "\xe2\x94\x80");
    EXPECT_EQ(vt.cell(11, 15).bg, 1);  // eight colours: backgrounds stay
    vt.send("\x1b[[A");                // F1 as the console sends it
    EXPECT_TRUE(vt.wait_text(23, 1, key_line(0, SCAN_F1)));
    vt.send("F");
    EXPECT_EQ(vt.wait_exit(5000), 255);
    // The screen was cleared; only the console's last text stays.
    EXPECT_EQ(vt.row_text(1), "ERROR: probe gave up");
    for (int r = 2; r <= 25; ++r) EXPECT_EQ(vt.row_text(r), "") << "row " << r;
}

TEST(Presenter, AClosedTerminalEndsTheProgram) {
    VtSession vt;
    start_probe(vt);
    vt.close_terminal();
    // The hang-up ends it; it neither hangs on nor spins.
    EXPECT_EQ(vt.wait_exit(5000), 128 + SIGHUP);
}

TEST(Presenter, CtrlZSuspendsAndFgRedraws) {
    VtSession vt;
    // A shell with job control, as at a prompt.
    std::string script = "set -m; " + shell_quote(dox_bin("presenter_probe")) + "; echo suspended; read line; fg; echo \"status $?\"";
    vt.start({"/bin/bash", "-c", script});
    ASSERT_TRUE(vt.wait_until([&] { return vt.altscreen(); }));
    ASSERT_TRUE(vt.wait_text(19, 1, "BLINK"));
    vt.settle();
    vt.send("\x1a");
    ASSERT_TRUE(vt.wait_until([&] {
        for (int r = 1; r <= 25; ++r)
            if (vt.row_text(r) == "suspended") return true;
        return false;
    })) << "the shell gets its terminal back";
    EXPECT_FALSE(vt.altscreen());
    EXPECT_TRUE(vt.cursor_visible());
    vt.send("\r");  // the shell goes on to fg
    // fg brings the screen back, drawn again.
    ASSERT_TRUE(vt.wait_until([&] { return vt.altscreen() && vt.text(19, 1, 5) == "BLINK"; }));
    vt.settle();
    EXPECT_FALSE(vt.cursor_visible());
    vt.send("k");
    EXPECT_TRUE(vt.wait_text(23, 1, key_line('k', 0x25)));
    vt.send("Q");
    EXPECT_EQ(vt.wait_exit(5000), 0);
}

}  // namespace
