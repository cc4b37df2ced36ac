// What the terminal device writes, read back through the emulator: the
// pager's screen after bursts of scrolling keys is, cell for cell and
// colour for colour, the screen that the same video memory drawn whole
// gives; and the console's bell rings on the terminal, never in a
// redirected standard output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/e2e_util.h"

namespace {

// Everything the emulator shows of a cell.
struct Shown {
    VtCell cell;
    int fg_rgb, bg_rgb, fg_index, bg_index;
};

std::vector<Shown> screen_of(const VtSession& vt) {
    std::vector<Shown> all;
    for (int r = 1; r <= vt.rows(); ++r) {
        for (int c = 1; c <= vt.cols(); ++c) {
            Shown s{vt.cell(r, c), 0, 0, 0, 0};
            vt.cell_rgb(r, c, &s.fg_rgb, &s.bg_rgb);
            vt.cell_index(r, c, &s.fg_index, &s.bg_index);
            all.push_back(s);
        }
    }
    return all;
}

// What a cell shows: its character with its colours and attributes, or,
// for a blank, only what shows of one: the colour behind it (the
// foreground where reversed) and an underline in its colour. Bold and
// blinking show nothing on a blank.
std::string seen(const Shown& s) {
    const VtCell& c = s.cell;
    char buf[160];
    if (c.text.empty() || c.text == " ") {
        const bool rev = c.reverse;
        std::snprintf(buf, sizeof buf, "blank on rgb %06x index %d", rev ? s.fg_rgb : s.bg_rgb,
                      rev ? s.fg_index : s.bg_index);
        std::string out = buf;
        if (c.underline) {
            std::snprintf(buf, sizeof buf, ", underlined in rgb %06x index %d", rev ? s.bg_rgb : s.fg_rgb,
                          rev ? s.bg_index : s.fg_index);
            out += buf;
        }
        return out;
    }
    std::snprintf(buf, sizeof buf, "'%s' rgb %06x on %06x, index %d on %d, bold %d underline %d reverse %d blink %d",
                  c.text.c_str(), s.fg_rgb, s.bg_rgb, s.fg_index, s.bg_index, c.bold, c.underline, c.reverse, c.blink);
    return buf;
}

// The first cell where two screens of 80 columns show something else, ""
// where none does.
std::string first_difference(const std::vector<Shown>& a, const std::vector<Shown>& b) {
    if (a.size() != b.size()) return "the sizes differ";
    for (size_t i = 0; i < a.size(); ++i)
        if (seen(a[i]) != seen(b[i]))
            return "row " + std::to_string(i / 80 + 1) + " column " + std::to_string(i % 80 + 1) + ": " + seen(a[i]) +
                   ", drawn whole " + seen(b[i]);
    return "";
}

// The program draws its video memory whole: a resize makes it, and the
// size it comes back to is the one it had.
void draw_whole(VtSession& vt) {
    const size_t mark = vt.bytes_received();
    vt.resize(25, 81);
    vt.wait_until([&] { return vt.bytes_received() > mark + 1000; });
    vt.settle(200);
    const size_t back = vt.bytes_received();
    vt.resize(25, 80);
    vt.wait_until([&] { return vt.bytes_received() > back + 1000; });
    vt.settle(200);
}

struct Burst {
    const char* name;
    std::string keys;  // sent in one write, so that moves pile up between frames
};

struct Terminal {
    const char* name;
    std::vector<std::string> env;
};

TEST(Output, ScrollingBurstsLeaveTheScreenThatTheVideoMemoryDrawnWholeGives) {
    const Burst bursts[] = {
        {"a line down", term_key(SCAN_DOWN)},
        {"nine lines down", term_keys(SCAN_DOWN, 9)},
        {"a page down", term_key(SCAN_PGDN)},
        {"three pages down", term_keys(SCAN_PGDN, 3)},
        {"seven lines up", term_keys(SCAN_UP, 7)},
        {"a page up", term_key(SCAN_PGUP)},
        {"fifteen lines down and four up", term_keys(SCAN_DOWN, 15) + term_keys(SCAN_UP, 4)},
        {"twenty lines down", term_keys(SCAN_DOWN, 20)},
        {"the end and five lines up", term_key(SCAN_END) + term_keys(SCAN_UP, 5)},
        {"thirty lines up and a line down", term_keys(SCAN_UP, 30) + term_key(SCAN_DOWN)},
    };
    const Terminal terminals[] = {
        {"256 colours", {"TERM=xterm-256color", "COLORTERM="}},
        {"COLORTERM=truecolor", {"TERM=xterm-256color", "COLORTERM=truecolor"}},
        {"NO_COLOR", {"TERM=xterm-256color", "COLORTERM=", "NO_COLOR=1"}},
        {"TERM=vt100", {"TERM=vt100", "COLORTERM="}},
    };
    for (const Terminal& t : terminals) {
        SCOPED_TRACE(t.name);
        TempDir tmp("output");
        VtSession vt;
        std::vector<std::string> env = t.env;
        env.push_back("DOX_MOUSE=off");
        vt.start({dox_bin("embedview")}, env, tmp.path());
        ASSERT_TRUE(enter_pager(vt));
        const size_t start = vt.bytes_received();
        std::string previous_top = vt.row_text(4);
        for (const Burst& b : bursts) {
            SCOPED_TRACE(b.name);
            vt.send(b.keys);
            vt.settle(300);
            EXPECT_NE(vt.row_text(4), previous_top) << "the text did not move";
            previous_top = vt.row_text(4);
            const std::vector<Shown> moved = screen_of(vt);
            draw_whole(vt);
            EXPECT_EQ(first_difference(moved, screen_of(vt)), "");
        }
        // The moves were scrolls of the text's 22 rows, not redrawings.
        EXPECT_NE(vt.output().find("\x1b[4;25r", start), std::string::npos);
        EXPECT_EQ(leave_embedview(vt), 0);
    }
}

// The probe's B writes a bell to the console, its F a message before it
// ends; standard output goes to a file.
TEST(Output, TheBellRingsOnTheTerminalAndStaysOutOfARedirectedStandardOutput) {
    TempDir tmp("bell");
    VtSession vt;
    const std::string script = shell_quote(dox_bin("presenter_probe")) + " > out.txt";
    vt.start({"/bin/sh", "-c", script}, {}, tmp.path());
    ASSERT_TRUE(vt.wait_until([&] { return vt.altscreen(); }));
    vt.settle();
    vt.send("B");
    EXPECT_TRUE(vt.wait_until([&] { return vt.bells() == 1; }));
    vt.send("F");
    ASSERT_GE(vt.wait_exit(5000), 0);
    EXPECT_EQ(vt.bells(), 1);
    EXPECT_EQ(read_file(tmp.path() + "/out.txt"), "ERROR: probe gave up");
}

}  // namespace
