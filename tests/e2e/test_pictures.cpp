// fileview's pictures in a pseudo-terminal: a variant with A.PCX on F1, a
// missing file on F2, nothing on F3 and SHORT.PCX on F4. The picture is made
// by netpbm's ppmtopcx at test time and read back by its pcxtoppm; a sixel
// terminal's image is decoded with sixel2png and read by ImageMagick,
// character art is set cell by cell against the picture's pixels under it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

#include "tests/e2e/e2e_util.h"
#include "tests/pictures/cell_art.h"
#include "tests/pictures/pcx_samples.h"

namespace {

constexpr int W = 320, H = 200;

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

art::Rgb shown(const std::string& rgb, int x, int y) {
    int v = shown_rgb(rgb, x, y);
    return art::Rgb{double(v >> 16 & 255), double(v >> 8 & 255), double(v & 255)};
}

// The emulator's screen as character art: each cell's character, and its
// colours from the palette the art was drawn for.
struct ArtView {
    const VtSession& vt;
    art::Cell cell(int c, int r) const {
        art::Cell out;
        VtCell v = vt.cell(r + 1, c + 1);
        const std::string& t = v.text;
        if (!t.empty()) out.ch = utf8_code_points(t)[0];
        int fi, bi, frgb, brgb;
        vt.cell_index(r + 1, c + 1, &fi, &bi);
        vt.cell_rgb(r + 1, c + 1, &frgb, &brgb);
        auto colour = [](int index, int rgb, int* out_index) {
            *out_index = index >= 0 ? index : rgb < 0 ? -2 : -1;
            if (index >= 0) return art::palette_colour(index);
            rgb = std::max(rgb, 0);
            return art::Rgb{double(rgb >> 16 & 255), double(rgb >> 8 & 255), double(rgb & 255)};
        };
        out.fg = colour(fi, frgb, &out.fg_index);
        out.bg = colour(bi, brgb, &out.bg_index);
        if (v.reverse) {
            std::swap(out.fg, out.bg);
            std::swap(out.fg_index, out.bg_index);
        }
        return out;
    }
};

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

// Where there can be no picture at all.
TEST_F(FileviewPictures, NoColourMeansNoVga) {
    const std::vector<std::string> terminals[] = {{"NO_COLOR=1"}, {"TERM=xterm-mono"}};
    for (const auto& env : terminals) {
        SCOPED_TRACE(env[0]);
        VtSession vt;
        start(vt, env);
        vt.send(term_key(SCAN_F1));
        EXPECT_TRUE(vt.wait_text(4, 4, "VGA is required to view PCX files"));
        vt.settle(80);
        EXPECT_EQ(message(vt), "VGA is required to view PCX files");
        key(vt, term_key(SCAN_ESC));
        EXPECT_EQ(vt.wait_exit(), 0);
    }
}

TEST_F(FileviewPictures, SixelTerminalGetsTheSixelImage) {
    // Cells of 10x24 pixels: the picture is 576 pixels high (24 rows, one
    // kept free), 768 wide, 16 pixels from the left.
    const int px_w = 800, px_h = 600, pic_w = 768, pic_h = 576, pic_left = 16;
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
    // Placed at a cell: the last cursor position before it.
    int row = 0, col = 0;
    size_t cup = vt.output().rfind("\x1b[", begin);
    ASSERT_EQ(std::sscanf(vt.output().c_str() + cup, "\x1b[%d;%dH", &row, &col), 2);

    ASSERT_TRUE(write_file(dir + "/shown.six", sixel));
    std::string log;
    ASSERT_EQ(run_command("sixel2png -i " + shell_quote(dir + "/shown.six") + " -o " + shell_quote(dir + "/shown.png"), &log), 0)
        << log;
    int w = 0, h = 0;
    std::sscanf(command_output("convert " + shell_quote(dir + "/shown.png") + " -format '%w %h' info:").c_str(), "%d %d", &w, &h);
    const std::string got = command_output("convert " + shell_quote(dir + "/shown.png") + " -depth 8 rgb:-");
    ASSERT_EQ(got.size(), 3u * w * h);
    // The picture: what is not black; the rest of the image black.
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(got.data()) + 3 * (static_cast<size_t>(y) * w + x);
            if (p[0] + p[1] + p[2] > 12) {
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
        }
    EXPECT_EQ(x1 - x0 + 1, pic_w);
    EXPECT_EQ(y1 - y0 + 1, pic_h);
    EXPECT_EQ((col - 1) * px_w / 80 + x0, pic_left);
    EXPECT_EQ((row - 1) * px_h / 25 + y0, 0);
    // Every pixel in its colour of the palette; sixel colours are
    // percentages: a channel may be off by a little.
    int bad = 0;
    std::string where;
    for (int y = 0; y <= y1 - y0; ++y)
        for (int x = 0; x <= x1 - x0; ++x) {
            int want = shown_rgb(rgb, x * W / pic_w, y * H / pic_h);
            size_t i = 3 * (static_cast<size_t>(y0 + y) * w + x0 + x);
            for (int k = 0; k < 3; ++k) {
                int wv = want >> (16 - 8 * k) & 255, g = static_cast<uint8_t>(got[i + k]);
                if (std::abs(wv - g) > 3) {
                    if (bad++ < 3) where += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
                    break;
                }
            }
        }
    EXPECT_EQ(bad, 0) << where;
    // The cells around it black, to the last row.
    int not_black = 0;
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) {
            int fg, bg;
            vt.cell_rgb(r, c, &fg, &bg);
            if (bg != 0) ++not_black;
        }
    EXPECT_EQ(not_black, 0);

    key(vt, "x");
    EXPECT_TRUE(vt.wait_until([&] { return vt.text(2, 8, 5) == "FILE:"; }));
    key(vt, term_key(SCAN_ESC));
    EXPECT_EQ(vt.wait_exit(), 0);
}

// Kitty and iTerm2 terminals get the frame itself, 320x200, as a PNG file
// for the cells of the picture's place, which they scale: decoded by
// ImageMagick, it holds every pixel of the picture exactly, black around
// it, and it lands where the picture goes.
TEST_F(FileviewPictures, KittyAndIterm2TerminalsGetTheFramesOwnPixels) {
    // Cells of 10x24 pixels: the picture is 768x576, 16 pixels from the left.
    const int px_w = 800, px_h = 600, pic_w = 768, pic_h = 576, pic_left = 16;
    struct Case {
        const char* name;
        std::vector<std::string> env;
        const char* begin;  // the image sequence
    };
    const Case cases[] = {
        {"kitty", {"KITTY_WINDOW_ID=1"}, "\x1b_Ga=T,f=100,"},
        {"iTerm2", {"LC_TERMINAL=iTerm2"}, "\x1b]1337;File=inline=1;"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        VtSession vt;
        vt.set_terminal_identity("\x1b[?62;22c", px_w, px_h);
        start(vt, k.env);
        const size_t mark = vt.output().size();
        vt.send(term_key(SCAN_F1));
        const bool kitty = k.begin[1] == '_';
        size_t begin = std::string::npos, end = std::string::npos;
        ASSERT_TRUE(vt.wait_until([&] {
            begin = vt.output().find(k.begin, mark);
            if (begin == std::string::npos) return false;
            // Kitty's last piece says m=0 (the first, where it is the only one).
            end = kitty ? vt.output().find("m=0;", begin) : vt.output().find('\a', begin);
            return end != std::string::npos && (!kitty || vt.output().find("\x1b\\", end) != std::string::npos);
        }, 10000));
        vt.settle(100);
        const std::string& out = vt.output();
        int row = 0, col = 0;
        ASSERT_EQ(std::sscanf(out.c_str() + out.rfind("\x1b[", begin), "\x1b[%d;%dH", &row, &col), 2);
        // The cells it is to fill, and its base64, in pieces for kitty.
        int cols = 0, rows = 0;
        std::string text;
        if (kitty) {
            ASSERT_EQ(std::sscanf(out.c_str() + begin, "\x1b_Ga=T,f=100,c=%d,r=%d", &cols, &rows), 2);
            for (size_t at = begin; at != std::string::npos && at <= end; at = out.find("\x1b_G", at + 1)) {
                const size_t semi = out.find(';', at), st = out.find("\x1b\\", at);
                text += out.substr(semi + 1, st - semi - 1);
            }
        } else {
            const size_t colon = out.find(':', begin);
            const std::string head = out.substr(begin, colon - begin);
            ASSERT_EQ(std::sscanf(head.c_str() + head.find("width="), "width=%d", &cols), 1);
            ASSERT_EQ(std::sscanf(head.c_str() + head.find("height="), "height=%d", &rows), 1);
            text = out.substr(colon + 1, end - colon - 1);
        }
        ASSERT_TRUE(write_file(dir + "/shown.b64", text));
        std::string log;
        ASSERT_EQ(run_command("base64 -d " + shell_quote(dir + "/shown.b64") + " > " + shell_quote(dir + "/shown.png"), &log), 0)
            << log;
        int w = 0, h = 0;
        const std::string png = "png:" + dir + "/shown.png";
        std::sscanf(command_output("convert " + shell_quote(png) + " -format '%w %h' info:").c_str(), "%d %d", &w, &h);
        const std::string got = command_output("convert " + shell_quote(png) + " -depth 8 rgb:-");
        ASSERT_EQ(got.size(), 3u * w * h);
        ASSERT_GE(w, W);
        ASSERT_GE(h, H);
        // The frame at the offset where it matches, every pixel exactly;
        // black elsewhere.
        auto pixel = [&](int x, int y) {
            const auto* p = reinterpret_cast<const uint8_t*>(got.data()) + 3 * (static_cast<size_t>(y) * w + x);
            return p[0] << 16 | p[1] << 8 | p[2];
        };
        int x0 = -1, y0 = -1;
        for (int oy = 0; oy <= h - H && x0 < 0; ++oy)
            for (int ox = 0; ox <= w - W && x0 < 0; ++ox) {
                bool all = true;
                for (int y = 0; y < H && all; ++y)
                    for (int x = 0; x < W && all; ++x) all = pixel(ox + x, oy + y) == shown_rgb(rgb, x, y);
                if (all) x0 = ox, y0 = oy;
            }
        ASSERT_GE(x0, 0) << "the frame is not in the " << w << "x" << h << " image";
        int not_black = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if ((x < x0 || x >= x0 + W || y < y0 || y >= y0 + H) && pixel(x, y) != 0) ++not_black;
        EXPECT_EQ(not_black, 0);
        // Scaled to its cells, the frame covers the picture's place, to
        // within one of the image's pixels.
        const int cell_w = px_w / 80, cell_h = px_h / 25;
        const double sx = double(cols * cell_w) / w, sy = double(rows * cell_h) / h;
        EXPECT_NEAR((col - 1) * cell_w + x0 * sx, pic_left, sx);
        EXPECT_NEAR((row - 1) * cell_h + y0 * sy, 0, sy);
        EXPECT_NEAR(W * sx, pic_w, sx);
        EXPECT_NEAR(H * sy, pic_h, sy);

        key(vt, "x");
        EXPECT_TRUE(vt.wait_until([&] { return vt.text(2, 8, 5) == "FILE:"; }));
        key(vt, term_key(SCAN_ESC));
        EXPECT_EQ(vt.wait_exit(), 0);
    }
}

// Without images, character art: each cell against the picture's pixels
// under it, in the terminal's colours.
TEST_F(FileviewPictures, OtherTerminalsGetCharacterArtInTheirColours) {
    struct Case {
        const char* name;
        std::vector<std::string> env;
        int colors;        // the palette the cells may use
        double max_error;  // mean distance of a cell's look from the pixels under it
    };
    const Case cases[] = {
        {"256 colours", {"TERM=xterm-256color"}, 256, 20},
        {"direct colour", {"TERM=xterm-256color", "COLORTERM=truecolor"}, 1 << 24, 8},
        {"16 colours", {"TERM=xterm-16color"}, 16, 30},
        {"8 colours", {"TERM=xterm"}, 8, 70},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        VtSession vt;
        start(vt, k.env);
        size_t mark = vt.output().size();
        vt.send(term_key(SCAN_F1));
        // Cells count as twice as tall as wide (the pixel size is not
        // known): 64 columns over the 24 rows above the last.
        ASSERT_TRUE(vt.wait_until([&] { return vt.cell(12, 40).text != "" && vt.output().size() > mark + 4000; }, 10000));
        vt.settle(200);
        const std::string raster = art::picture_raster(80, 25, 2.0, [&](int x, int y) { return shown(rgb, x, y); });
        art::Placed placed{&raster, 80 * 8, 25 * 8, 0, 0, 80, 25};
        ArtView view{vt};
        art::Error e = art::colour_error(view, placed);
        EXPECT_LT(e.mean, k.max_error);
        int wrong = 0;
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c) {
                art::Cell cell = view.cell(c, r);
                bool blank = cell.ch == 0 || cell.ch == ' ';
                if (cell.bg_index == -2 || (!blank && cell.fg_index == -2)) ++wrong;  // the terminal's own colours
                if (k.colors <= 16 && (cell.bg_index >= k.colors || (!blank && cell.fg_index >= k.colors))) ++wrong;
                if (k.colors == 256 && !blank && cell.fg_index < 16) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
        key(vt, "x");
        EXPECT_TRUE(vt.wait_until([&] { return vt.text(2, 8, 5) == "FILE:"; }));
        key(vt, term_key(SCAN_ESC));
        EXPECT_EQ(vt.wait_exit(), 0);
    }
}

// A locale without UTF-8: ASCII art, no byte that the locale cannot show.
TEST_F(FileviewPictures, TheCLocaleGetsNoByteAbove127) {
    VtSession vt;
    start(vt, {"LANG=C", "LC_ALL=C"});
    size_t mark = vt.output().size();
    vt.send(term_key(SCAN_F1));
    ASSERT_TRUE(vt.wait_until([&] { return vt.output().size() > mark + 4000; }, 10000));
    vt.settle(200);
    const std::string shown_bytes = vt.output().substr(mark);
    size_t high = 0;
    for (unsigned char b : shown_bytes) high += b >= 0x80;
    EXPECT_EQ(high, 0u) << "of " << shown_bytes.size() << " bytes";
    int letters = 0;
    for (int c = 9; c <= 72; ++c) letters += vt.cell(12, c).text.size() == 1 && vt.cell(12, c).text != " ";
    EXPECT_GT(letters, 0) << "ASCII art";
    key(vt, "x");
    EXPECT_TRUE(vt.wait_until([&] { return vt.text(2, 8, 5) == "FILE:"; }));
    key(vt, term_key(SCAN_ESC));
    EXPECT_EQ(vt.wait_exit(), 0);
}

// tmux, a private server of its own, in a terminal that claims sixel.
class PicturesInTmux : public FileviewPictures {
protected:
    void SetUp() override {
        FileviewPictures::SetUp();
        socket = "dox-pictures-" + std::to_string(getpid());
    }
    void TearDown() override {
        std::string log;
        run_command("tmux -L " + socket + " kill-server", &log);
        FileviewPictures::TearDown();
    }
    // fileview alone in a window of 80x25 without a status line; `config`
    // is tmux's configuration file, `term` the terminal's name for tmux.
    void start_in_tmux(VtSession& vt, const std::string& config, const std::string& term = "xterm-256color") {
        vt.set_terminal_identity("\x1b[?62;4;22c", 800, 500);
        std::string tmux_path = command_output("command -v tmux");
        while (!tmux_path.empty() && tmux_path.back() == '\n') tmux_path.pop_back();
        ASSERT_NE(tmux_path, "");
        // A lone command is a shell command line for tmux.
        vt.start({tmux_path, "-L", socket, "-f", config, "new-session", "-x", "80", "-y", "25",
                  shell_quote(dox_bin("fileview_pictures")), ";", "set", "-g", "status", "off"},
                 {"TERM=" + term}, dir);
        ASSERT_TRUE(vt.wait_until([&] { return vt.text(2, 8, 5) == "FILE:"; }, 10000)) << vt.row_text(2);
        vt.settle(300);
    }
    std::string tmux(const std::string& format) {
        return command_output("tmux -L " + socket + " display-message -p " + shell_quote(format));
    }
    std::vector<std::string> rows(VtSession& vt) {
        std::vector<std::string> all;
        for (int r = 1; r <= 25; ++r) all.push_back(vt.row_text(r));
        return all;
    }
    std::string socket;
};

TEST_F(PicturesInTmux, WithoutPassthroughThePictureIsCharacterArtAndNothingIsLeftBehind) {
    VtSession vt;
    start_in_tmux(vt, "/dev/null");
    const std::string title = tmux("#{pane_title}");
    ASSERT_NE(title, "");
    const std::vector<std::string> before = rows(vt);
    size_t mark = vt.output().size();
    vt.send(term_key(SCAN_F1));
    ASSERT_TRUE(vt.wait_until([&] { return vt.text(2, 8, 5) != "FILE:"; }, 10000));
    vt.settle(300);
    // Character art, in the colours the pane's terminal (screen) has.
    int blocks = 0;
    for (int c = 9; c <= 72; ++c) {
        const std::string t = vt.cell(12, c).text;
        blocks += t == " " || t == "" || (t.size() == 3 && t.compare(0, 2, "\xe2\x96") == 0);
    }
    EXPECT_EQ(blocks, 64) << vt.row_text(12);
    EXPECT_EQ(vt.output().find("\x1bP", mark), std::string::npos) << "no image through tmux";
    EXPECT_EQ(tmux("#{pane_title}"), title);
    key(vt, "x");
    ASSERT_TRUE(vt.wait_until([&] { return vt.text(2, 8, 5) == "FILE:"; }, 5000));
    vt.settle(300);
    EXPECT_EQ(rows(vt), before);
    EXPECT_EQ(tmux("#{pane_title}"), title);
}

// The terminal is one that libchafa's database knows to take sixel images.
TEST_F(PicturesInTmux, WithPassthroughTheSixelImageReachesTheTerminal) {
    const std::string config = dir + "/tmux.conf";
    ASSERT_TRUE(write_file(config, "set -g allow-passthrough on\n"));
    VtSession vt;
    start_in_tmux(vt, config, "mlterm");
    const std::string title = tmux("#{pane_title}");
    const std::vector<std::string> before = rows(vt);
    size_t mark = vt.output().size();
    vt.send(term_key(SCAN_F1));
    size_t begin = std::string::npos, end = std::string::npos;
    ASSERT_TRUE(vt.wait_until([&] {
        begin = vt.output().find("\x1bP", mark);
        end = begin == std::string::npos ? begin : vt.output().find("\x1b\\", begin);
        return end != std::string::npos;
    }, 10000));
    vt.settle(300);
    ASSERT_TRUE(write_file(dir + "/shown.six", vt.output().substr(begin, end + 2 - begin)));
    std::string log;
    ASSERT_EQ(run_command("sixel2png -i " + shell_quote(dir + "/shown.six") + " -o " + shell_quote(dir + "/shown.png"), &log), 0)
        << log;
    int w = 0, h = 0;
    std::sscanf(command_output("convert " + shell_quote(dir + "/shown.png") + " -format '%w %h' info:").c_str(), "%d %d", &w, &h);
    EXPECT_GE(w, W);
    EXPECT_GE(h, H);
    EXPECT_EQ(tmux("#{pane_title}"), title);
    key(vt, "x");
    ASSERT_TRUE(vt.wait_until([&] { return vt.text(2, 8, 5) == "FILE:"; }, 5000));
    vt.settle(300);
    EXPECT_EQ(rows(vt), before);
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
        ASSERT_TRUE(vt.wait_until([&] { return vt.text(2, 8, 5) != "FILE:"; }, 10000));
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
