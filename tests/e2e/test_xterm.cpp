// fileview in a real xterm on a private X server (Xvfb), as users start it:
// a terminal of its own options and size, the keys typed into its window,
// and what it shows read back from the window's pixels.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "tests/common/command.h"
#include "tests/common/files.h"
#include "tests/common/x_session.h"
#include "tests/e2e/e2e_util.h"
#include "tests/pictures/pcx_samples.h"

namespace {

std::string xterm_path() {
    std::string path = command_output("command -v xterm");
    while (!path.empty() && path.back() == '\n') path.pop_back();
    return path;
}

class InXterm : public ::testing::Test {
protected:
    void SetUp() override {
        if (xterm.empty()) SKIP_OR_FAIL_IN_CI() << "xterm is not installed (scripts/setup.sh)";
        if (!x.ok()) SKIP_OR_FAIL_IN_CI() << "no private X server (Xvfb, scripts/setup.sh)";
        std::string doc;
        for (int i = 0; i < 40; ++i) doc += "Line " + std::to_string(i) + " of the document\r\n";
        ASSERT_TRUE(write_file(dir + "/TORVAST.DOX", doc + "\x0c"));
    }
    // A script that starts xterm with `options` running `program` in dir
    // (the window's process is xterm's own: the script becomes it).
    std::string launcher(const std::string& options, const std::string& program) {
        const std::string script = dir + "/xterm.sh";
        EXPECT_TRUE(write_file(script, "#!/bin/sh\nexec " + shell_quote(xterm) + " " + options + " -e " +
                                           shell_quote(program) + "\n"));
        EXPECT_EQ(std::system(("chmod +x " + shell_quote(script)).c_str()), 0);
        return script;
    }
    const std::string xterm = xterm_path();
    wt::XServer x;
    TempDir tmp{"xterm"};
    const std::string dir = tmp.path();
};

// How many pixels of the picture's own colours (black not counted) the
// window shows.
size_t picture_pixels(const wt::Image& shot, const std::set<uint32_t>& colours) {
    size_t n = 0;
    for (int y = 0; y < shot.h; ++y)
        for (int x = 0; x < shot.w; ++x) n += colours.count(shot.at(x, y));
    return n;
}

// A large xterm shows a sixel image of at most 1000x1000 pixels (its
// default), black where one is larger: the picture must fit, whether the
// terminal says its largest graphic or not.
TEST_F(InXterm, SixelPictureInALargeWindowIsSeen) {
    const pcx::Sample* sample = pcx::find_sample("pattern.pcx");
    ASSERT_TRUE(sample && pcx::make_sample(dir, *sample));
    ASSERT_EQ(std::rename((dir + "/pattern.pcx").c_str(), (dir + "/A.PCX").c_str()), 0);
    const std::string rgb = pcx::read_rgb(dir + "/A.PCX", sample->encoder);
    ASSERT_EQ(rgb.size(), 3u * 320 * 200);
    std::set<uint32_t> colours;
    for (size_t i = 0; i < rgb.size(); i += 3) {
        const uint32_t c = static_cast<uint8_t>(rgb[i]) << 16 | static_cast<uint8_t>(rgb[i + 1]) << 8 |
                           static_cast<uint8_t>(rgb[i + 2]);
        if (c != 0) colours.insert(c);
    }
    ASSERT_GT(colours.size(), 2u);

    wt::WindowProgram p(x, launcher("-ti vt340 -geometry 200x59", dox_bin("fileview_pictures")), dir,
                        {"LANG=C.UTF-8", "TERM=xterm"});
    ASSERT_NE(p.window(), 0u) << read_file(dir + "/stderr.txt");
    // The header screen, then F1: the picture.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    wt::Image shot;
    bool text = false;
    for (int i = 0; i < 100 && !text; ++i) {
        shot = p.screenshot();
        for (int y = 0; y < shot.h && !text; y += 4)
            for (int x0 = 0; x0 < shot.w && !text; x0 += 4) text = shot.at(x0, y) != 0 && shot.at(x0, y) != 0xFFFFFF;
        if (!text) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(text) << "the header screen in its colours";
    ASSERT_TRUE(p.keys("F1"));
    size_t seen = 0;
    const size_t want = static_cast<size_t>(shot.w) * shot.h / 4;  // a picture of 4:3 fills much of the window
    for (int i = 0; i < 150 && seen < want; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        seen = picture_pixels(p.screenshot(), colours);
    }
    EXPECT_GE(seen, want) << "pixels in the picture's colours, of a window of " << shot.w << "x" << shot.h;
}

// With -cjk_width xterm draws the box, block and arrow glyphs two cells
// wide, as terminals in CJK locales do: the program measures that at start
// and draws the ASCII stand-ins, so that the status bar keeps its 80
// columns. What it sent is read from a log kept by script(1) between
// xterm and the program.
TEST_F(InXterm, WideAmbiguousGlyphsGetAsciiStandIns) {
    const struct {
        const char* options;
        const char* separator;  // between the status bar's fields, as sent
    } cases[] = {
        {"-u8 -cjk_width", "|"},
        {"-u8", "\xe2\x94\x82"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string log = dir + "/sent.log";
        std::remove(log.c_str());
        const std::string run = dir + "/run.sh";
        ASSERT_TRUE(write_file(run, "#!/bin/sh\nexec script -q -f -c " + shell_quote(dox_bin("embedview")) + " " +
                                        shell_quote(log) + "\n"));
        ASSERT_EQ(std::system(("chmod +x " + shell_quote(run)).c_str()), 0);
        wt::WindowProgram p(x, launcher(std::string(c.options) + " -geometry 80x25", run), dir,
                            {"LANG=C.UTF-8", "TERM=xterm", "DOX_MOUSE=off"});
        ASSERT_NE(p.window(), 0u) << read_file(dir + "/stderr.txt");
        const auto sent = [&](const std::string& what) {
            for (int i = 0; i < 100; ++i) {
                if (read_file(log).find(what) != std::string::npos) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            return false;
        };
        ASSERT_TRUE(sent("Create ASCII DoX")) << "the menu";
        ASSERT_TRUE(p.keys("Return"));
        ASSERT_TRUE(sent("Search")) << "the pager";
        const std::string bytes = read_file(log);
        // The status bar: " Quit ESC" and its separator, pen changes between.
        size_t at = bytes.find("ESC", bytes.find("Quit"));
        ASSERT_NE(at, std::string::npos);
        at += 3;
        while (at < bytes.size() && bytes[at] == '\x1b') at = bytes.find('m', at) + 1;
        EXPECT_EQ(bytes.substr(at, std::strlen(c.separator)), c.separator);
        // After the measurement nothing but ASCII where the glyphs are wide.
        const size_t menu = bytes.find("Create ASCII DoX");
        bool ascii = true;
        for (size_t i = bytes.rfind("\x1b[c", menu); i < bytes.size(); ++i) ascii = ascii && static_cast<uint8_t>(bytes[i]) < 0x80;
        EXPECT_EQ(ascii, std::string(c.separator) == "|");
        p.keys("Escape");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        p.keys("space");
        p.wait_exit(5000);
    }
}

// fileview on a VT100 in xterm, whose font here has no block glyphs (the
// server's fixed fonts are Latin-1): without colours the header's lower
// edge, half blocks over the text's paper, must still show as an edge, not
// as a row of the paper's blanks under the header.
TEST_F(InXterm, MonochromeHeaderEdgeIsNoGapWithoutBlockGlyphs) {
    wt::WindowProgram p(x, launcher("-tn vt100 -b 0 -geometry 80x25", dox_bin("fileview")), dir, {"LANG=C.UTF-8"});
    ASSERT_NE(p.window(), 0u) << read_file(dir + "/stderr.txt");
    // The share of a cell row's pixels that are not the paper's colour.
    const auto inked = [](const wt::Image& shot, int row, uint32_t paper) {
        const int ch = shot.h / 25;
        size_t n = 0;
        for (int y = row * ch; y < (row + 1) * ch; ++y)
            for (int x0 = 0; x0 < shot.w; ++x0) n += shot.at(x0, y) != paper;
        return static_cast<double>(n) / (static_cast<double>(ch) * shot.w);
    };
    // The header's first row (reverse video) and the text's first line.
    wt::Image shot;
    uint32_t paper = 0;
    bool drawn = false;
    for (int i = 0; i < 100 && !drawn; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        shot = p.screenshot();
        if (shot.w < 80 || shot.h < 25) continue;
        paper = shot.at(shot.w / 2, shot.h * 21 / 25 + shot.h / 50);  // the blank row under the text
        drawn = inked(shot, 0, paper) > 0.9 && inked(shot, 6, paper) > 0.02;
    }
    ASSERT_TRUE(drawn) << "the header and the text";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    shot = p.screenshot();
    EXPECT_GT(inked(shot, 5, paper), 0.35) << "the header's lower edge (row 6)";
    EXPECT_LT(inked(shot, 21, paper), 0.02) << "the blank row under the text";
    p.keys("Escape");
    p.wait_exit(5000);
}

}  // namespace
