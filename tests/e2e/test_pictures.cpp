// fileview's pictures in a pseudo-terminal: a variant with A.PCX on F1, a
// missing file on F2, nothing on F3 and SHORT.PCX on F4. The picture is made
// by netpbm's ppmtopcx at test time and read back by its pcxtoppm; a sixel
// terminal's image is decoded with sixel2png and read by ImageMagick.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/e2e_util.h"
#include "tests/pictures/pcx_samples.h"

namespace {

constexpr int W = 320, H = 200;

// The xterm palette above the 16 basic colours, as 0xRRGGBB.
int xterm_rgb(int index) {
    if (index >= 232) {
        int v = 8 + 10 * (index - 232);
        return v << 16 | v << 8 | v;
    }
    static const int level[6] = {0, 95, 135, 175, 215, 255};
    int i = index - 16;
    return level[i / 36] << 16 | level[i / 6 % 6] << 8 | level[i % 6];
}

long distance2(int a, int b) {
    long dr = (a >> 16 & 255) - (b >> 16 & 255), dg = (a >> 8 & 255) - (b >> 8 & 255), db = (a & 255) - (b & 255);
    return dr * dr + dg * dg + db * db;
}

// What the PC shows for a pixel of 8-bit colour: the 6-bit DAC value
// brought back to 8 bits.
int shown_rgb(const std::string& rgb, int x, int y) {
    int out = 0;
    for (int k = 0; k < 3; ++k) {
        int v = static_cast<uint8_t>(rgb[3 * (static_cast<size_t>(y) * W + x) + k]) >> 2;
        out = out << 8 | (v * 255 / 63);
    }
    return out;
}

// Whether a palette index is a nearest colour of the 256-colour palette's
// cube and grey ramp.
bool nearest_in_palette(int index, int want) {
    if (index < 16 || index > 255) return false;
    long best = -1;
    for (int i = 16; i < 256; ++i) {
        long d = distance2(xterm_rgb(i), want);
        if (best < 0 || d < best) best = d;
    }
    return distance2(xterm_rgb(index), want) == best;
}

std::string doc_line(int i) {
    char line[32];
    std::snprintf(line, sizeof line, "Line %02d of the text", i);
    return line;
}

struct ScreenCell {
    std::string text;
    int fg, bg;
    bool operator==(const ScreenCell&) const = default;
};

class FileviewPictures : public ::testing::Test {
protected:
    void SetUp() override {
        std::string doc;
        for (int i = 0; i < 40; ++i) doc += doc_line(i) + "\r\n";
        ASSERT_TRUE(write_file(dir + "/TORVAST.DOX", doc + "\x0c"));
        const pcx::Sample* s = pcx::find_sample("pattern.pcx");
        ASSERT_TRUE(pcx::make_sample(dir, *s));
        ASSERT_EQ(std::rename((dir + "/pattern.pcx").c_str(), (dir + "/A.PCX").c_str()), 0);
        rgb = pcx::read_rgb(dir + "/A.PCX", s->encoder);
        ASSERT_EQ(rgb.size(), 3u * W * H);
        ASSERT_TRUE(write_file(dir + "/SHORT.PCX", read_file(dir + "/A.PCX").substr(0, 500)));
    }

    void start(VtSession& vt, const std::vector<std::string>& env = {}) {
        vt.start({dox_bin("fileview_pictures")}, env, dir);
        ASSERT_TRUE(vt.wait_until([&] { return vt.text(2, 8, 5) == "FILE:"; })) << vt.row_text(2);
        vt.settle(100);
    }
    void key(VtSession& vt, const std::string& k) {
        vt.send(k);
        vt.settle(100);
    }
    std::string message(VtSession& vt) { return trimmed(vt.text(4, 4, 74)); }
    std::vector<ScreenCell> screen(VtSession& vt) {
        std::vector<ScreenCell> cells;
        for (int r = 1; r <= vt.rows(); ++r)
            for (int c = 1; c <= vt.cols(); ++c) {
                ScreenCell s;
                s.text = vt.cell(r, c).text;
                vt.cell_rgb(r, c, &s.fg, &s.bg);
                cells.push_back(s);
            }
        return cells;
    }

    TempDir tmp{"fvpic"};
    const std::string dir = tmp.path();
    std::string rgb;  // the picture as pcxtoppm reads it
};

TEST_F(FileviewPictures, KeysThatShowNothingSayWhyOnTheMessageLine) {
    VtSession vt;
    start(vt);
    struct Case {
        std::string key;
        const char* message;
    };
    const Case cases[] = {
        {term_key(SCAN_F2), "MISSING.PCX not found"},               // F2
        {term_key(SCAN_F3), "Function key not assigned PCX file"},  // F3
        {term_key(SCAN_F4), "SHORT.PCX is not a PCX picture"},      // F4
        {term_key(SCAN_F2), "MISSING.PCX not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        vt.send(c.key);
        EXPECT_TRUE(vt.wait_text(4, 4, c.message));
        vt.settle(80);
        EXPECT_EQ(message(vt), c.message);
        EXPECT_EQ(vt.cell(4, 4).fg, 12);  // light red
    }
    key(vt, term_key(SCAN_ESC));
    EXPECT_EQ(vt.wait_exit(), 0);
}

// The first function key makes the presenter ask the terminal what it can
// show. A terminal that does not know one of the questions (this emulator
// does not know the graphics query) must not keep its text on the screen,
// nor have the screen moved by it.
TEST_F(FileviewPictures, QuestionsToTheTerminalLeaveTheScreenAsItWas) {
    VtSession vt;
    start(vt);
    std::vector<std::string> before;
    for (int r = 1; r <= 25; ++r) before.push_back(vt.row_text(r));
    vt.send(term_key(SCAN_F2));
    ASSERT_TRUE(vt.wait_text(4, 4, "MISSING.PCX not found"));
    vt.settle(100);
    std::string changed;
    for (int r = 1; r <= 25; ++r)
        if (r != 4 && vt.row_text(r) != before[r - 1]) changed += " " + std::to_string(r);
    EXPECT_EQ(changed, "") << "rows changed; row 25 reads \"" << vt.row_text(25) << "\"";
    key(vt, term_key(SCAN_ESC));
    EXPECT_EQ(vt.wait_exit(), 0);
}

TEST_F(FileviewPictures, EightColourTerminalHasNoVga) {
    VtSession vt;
    start(vt, {"TERM=xterm"});
    vt.send(term_key(SCAN_F1));
    EXPECT_TRUE(vt.wait_text(4, 4, "VGA is required to view PCX files"));
    vt.settle(80);
    EXPECT_EQ(message(vt), "VGA is required to view PCX files");
    key(vt, term_key(SCAN_ESC));
    EXPECT_EQ(vt.wait_exit(), 0);
}

TEST_F(FileviewPictures, SixelTerminalGetsTheSixelImage) {
    // Cells of 10x24 pixels: a scale of 2 fits with one cell row kept free.
    const int px_w = 800, px_h = 600, scale = 2;
    VtSession vt;
    vt.set_terminal_identity("\x1b[?62;4;22c", px_w, px_h);
    start(vt);
    size_t mark = vt.output().size();
    vt.send(term_key(SCAN_F1));
    size_t begin = std::string::npos, end = std::string::npos;
    ASSERT_TRUE(vt.wait_until([&] {
        begin = vt.output().find("\x1bP", mark);
        end = begin == std::string::npos ? begin : vt.output().find("\x1b\\", begin);
        return end != std::string::npos;
    }, 10000));
    vt.settle(100);
    const std::string sixel = vt.output().substr(begin, end + 2 - begin);

    // Placed at the cell of its top-left corner, centred.
    const int col = (px_w - W * scale) / 2 / (px_w / 80) + 1, row = (px_h - px_h / 25 - H * scale) / 2 / (px_h / 25) + 1;
    const std::string cup = "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
    EXPECT_EQ(vt.output().substr(begin - cup.size(), cup.size()), cup);

    ASSERT_TRUE(write_file(dir + "/shown.six", sixel));
    std::string out;
    ASSERT_EQ(run_command("sixel2png -i " + shell_quote(dir + "/shown.six") + " -o " + shell_quote(dir + "/shown.png"), &out), 0)
        << out;
    EXPECT_EQ(command_output("convert " + shell_quote(dir + "/shown.png") + " -format '%w %h' info:"),
              std::to_string(W * scale) + " " + std::to_string(H * scale));
    const std::string got = command_output("convert " + shell_quote(dir + "/shown.png") + " -depth 8 rgb:-");
    ASSERT_EQ(got.size(), 3u * W * scale * H * scale);
    // Sixel colours are percentages: a channel may be off by a little.
    int bad = 0;
    std::string where;
    for (int y = 0; y < H * scale; ++y)
        for (int x = 0; x < W * scale; ++x) {
            int want = shown_rgb(rgb, x / scale, y / scale);
            size_t i = 3 * (static_cast<size_t>(y) * W * scale + x);
            for (int k = 0; k < 3; ++k) {
                int w = want >> (16 - 8 * k) & 255, g = static_cast<uint8_t>(got[i + k]);
                if (std::abs(w - g) > 3) {
                    if (bad++ < 3) where += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
                    break;
                }
            }
        }
    EXPECT_EQ(bad, 0) << where;

    key(vt, "x");
    EXPECT_TRUE(vt.wait_until([&] { return vt.text(2, 8, 5) == "FILE:"; }));
    key(vt, term_key(SCAN_ESC));
    EXPECT_EQ(vt.wait_exit(), 0);
}

TEST_F(FileviewPictures, TerminalWith256ColoursGetsHalfBlocks) {
    VtSession vt;
    start(vt);
    vt.send(term_key(SCAN_F1));
    // Pixel size unknown: cells count as twice as high as wide, and the 4:3
    // picture fills the rows: 25 rows of two pixels, 66 columns, centred.
    const int rows = 25, cols = 25 * 2 * 4 / 3, left = (80 - cols) / 2;
    ASSERT_TRUE(vt.wait_until([&] { return vt.cell(rows, left + cols).text == "\u2580"; }, 10000));
    vt.settle(100);
    int bad = 0;
    std::string where;
    for (int cy = 0; cy < rows; ++cy)
        for (int cx = 0; cx < cols; ++cx) {
            int fg, bg;
            vt.cell_index(cy + 1, left + cx + 1, &fg, &bg);
            int px = cx * W / cols, up = 2 * cy * H / (2 * rows), down = (2 * cy + 1) * H / (2 * rows);
            bool ok = vt.cell(cy + 1, left + cx + 1).text == "\u2580" &&
                      nearest_in_palette(fg, shown_rgb(rgb, px, up)) &&
                      nearest_in_palette(bg, shown_rgb(rgb, px, down));
            if (!ok && bad++ < 3) {
                char buf[160];
                std::snprintf(buf, sizeof buf, " (%d,%d) '%s' fg %d bg %d for %06x %06x", cx, cy,
                              vt.cell(cy + 1, left + cx + 1).text.c_str(), fg, bg, shown_rgb(rgb, px, up),
                              shown_rgb(rgb, px, down));
                where += buf;
            }
        }
    EXPECT_EQ(bad, 0) << where;
    EXPECT_EQ(vt.cell(1, left).text, "") << "nothing left of the picture";
    EXPECT_EQ(vt.cell(1, left + cols + 1).text, "") << "nothing right of it";
    key(vt, term_key(SCAN_ESC));
}

TEST_F(FileviewPictures, AfterAKeyTheTextScreenComesBackAndTheKeyIsNotPassedOn) {
    VtSession vt;
    start(vt);
    for (int i = 0; i < 3; ++i) key(vt, term_key(SCAN_DOWN));
    ASSERT_EQ(trimmed(vt.row_text(7)), doc_line(3));
    key(vt, term_key(SCAN_F2));  // a message, which the picture takes away
    ASSERT_EQ(message(vt), "MISSING.PCX not found");
    // What must come back: the same screen without a message.
    std::vector<ScreenCell> before;
    {
        VtSession clean;
        start(clean);
        for (int i = 0; i < 3; ++i) key(clean, term_key(SCAN_DOWN));
        before = screen(clean);
        key(clean, term_key(SCAN_ESC));
    }
    struct Case {
        const char* name;
        std::string key;
    };
    const Case cases[] = {
        {"Esc", term_key(SCAN_ESC)},
        {"Down", term_key(SCAN_DOWN)},
        {"F1", term_key(SCAN_F1)},
        {"S", "S"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vt.send(term_key(SCAN_F1));
        ASSERT_TRUE(vt.wait_until([&] { return vt.cell(25, 10).text == "\u2580"; }, 10000));
        vt.settle(100);
        vt.send(c.key);
        ASSERT_TRUE(vt.wait_until([&] { return vt.text(2, 8, 5) == "FILE:"; }));
        vt.settle(150);
        EXPECT_FALSE(vt.exited());
        EXPECT_EQ(message(vt), "");
        EXPECT_EQ(vt.text(2, 14, 11), "TORVAST.DOX");
        EXPECT_TRUE(screen(vt) == before) << "header, name and text area at the same place";
    }
    key(vt, term_key(SCAN_DOWN));
    EXPECT_EQ(trimmed(vt.row_text(7)), doc_line(4)) << "the program goes on from where it was";
    key(vt, term_key(SCAN_ESC));
    EXPECT_EQ(vt.wait_exit(), 0);
}

}  // namespace
