// What the terminal presenter sends for a 320x200 frame, read back: sixel
// images decoded by sixel2png, the PNG files of kitty and iTerm2 images by
// ImageMagick, character art through a terminal emulator. Each is checked
// for the 4:3 shape, the size, the place, the black around it and the
// picture's colours; then the choice of the form from the terminal's
// replies and the environment.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/terminal/graphics.h"
#include "tests/common/command.h"
#include "tests/common/files.h"
#include "tests/pictures/cell_art.h"
#include "tests/pictures/pcx_samples.h"

namespace {

constexpr int W = 320, H = 200;

// A frame with no black in it: a red-to-blue gradient over the left half
// (128 colours), four blocks of other colours on the right, a band of
// single-pixel columns alternating two colours at the bottom.
struct Frame {
    uint8_t pixels[64000];
    uint8_t dac[768];
    Frame() {
        for (int i = 0; i < 128; ++i) {
            dac[3 * i] = static_cast<uint8_t>(63 - i / 2);
            dac[3 * i + 1] = 12;
            dac[3 * i + 2] = static_cast<uint8_t>(i / 2);
        }
        const uint8_t others[][3] = {{63, 63, 0}, {0, 48, 16}, {63, 63, 63}, {63, 32, 0}, {20, 40, 63}, {40, 20, 40}};
        for (int i = 128; i < 256; ++i) std::memcpy(dac + 3 * i, others[(i - 128) % 6], 3);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                uint8_t c;
                if (y >= 180)
                    c = static_cast<uint8_t>(128 + 4 + (x & 1));
                else if (x < 160)
                    c = static_cast<uint8_t>(x * 128 / 160);
                else
                    c = static_cast<uint8_t>(128 + (y >= 90) * 2 + (x >= 240));
                pixels[y * W + x] = c;
            }
    }
    // The colour a pixel shows, in 8 bits a channel.
    art::Rgb at(int x, int y) const {
        const uint8_t* c = dac + 3 * pixels[y * W + x];
        return art::Rgb{c[0] * 255.0 / 63, c[1] * 255.0 / 63, c[2] * 255.0 / 63};
    }
};

const Frame& frame() {
    static Frame f;
    return f;
}

struct Term {
    const char* name;
    int cols, rows, px_w, px_h;
};

// Terminals: cells of 10x20, 8x16 and 9x18 pixels, and one that does not
// say its pixel size.
const Term terms[] = {
    {"80x25 of 10x20", 80, 25, 800, 500},
    {"200x60 of 10x20", 200, 60, 2000, 1200},
    {"80x24 of 8x16", 80, 24, 640, 384},
    {"132x43 of 9x18", 132, 43, 1188, 774},
    {"100x30 unknown", 100, 30, 0, 0},
};

std::string render(const GraphicsForm& form, const Term& t) {
    std::string out;
    graphics_render(out, form, frame().pixels, frame().dac, t.cols, t.rows, t.px_w, t.px_h);
    return out;
}

GraphicsForm form_of(GraphicsKind kind, int colors = 256, bool utf8 = true) {
    GraphicsForm f;
    f.kind = kind;
    f.colors = colors;
    f.utf8 = utf8;
    return f;
}

// ---------------------------------------------------------- image forms

struct Image {
    int w = 0, h = 0;
    std::string rgb;  // 8-bit RGB
    int cell_col = -1, cell_row = -1;  // where the cursor was put for it
    int cols = 0, rows = 0;            // cells it is to fill, where the form says
};

// The cursor position set last before `at`.
void cursor_before(const std::string& out, size_t at, Image* img) {
    size_t cup = out.rfind("\x1b[", at);
    while (cup != std::string::npos) {
        int r, c;
        char final = 0;
        if (std::sscanf(out.c_str() + cup, "\x1b[%d;%d%c", &r, &c, &final) == 3 && final == 'H') {
            img->cell_row = r - 1;
            img->cell_col = c - 1;
            return;
        }
        if (cup == 0) return;
        cup = out.rfind("\x1b[", cup - 1);
    }
}

std::string base64_decode(const std::string& text) {
    std::string bytes;
    uint32_t acc = 0;
    int bits = 0;
    for (char ch : text) {
        const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char* at = ch ? std::strchr(digits, ch) : nullptr;
        if (!at) break;  // padding ends it
        acc = acc << 6 | static_cast<uint32_t>(at - digits);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<char>(acc >> bits & 0xFF));
        }
    }
    return bytes;
}

int header_number(const std::string& head, const std::string& key) {
    size_t at = head.find(key + "=");
    return at == std::string::npos ? -1 : std::atoi(head.c_str() + at + key.size() + 1);
}

Image decode_image(GraphicsKind kind, const std::string& out, const std::string& dir) {
    Image img;
    if (kind == GraphicsKind::Sixel) {
        size_t begin = out.find("\x1bP"), end = out.find("\x1b\\", begin);
        if (end == std::string::npos) return img;
        cursor_before(out, begin, &img);
        if (!write_file(dir + "/in", out.substr(begin, end + 2 - begin))) return img;
        std::string log;
        if (run_command("sixel2png -i " + shell_quote(dir + "/in") + " -o " + shell_quote(dir + "/out.png"), &log) != 0)
            return img;
        std::string size = command_output("convert " + shell_quote(dir + "/out.png") + " -format '%w %h' info:");
        std::sscanf(size.c_str(), "%d %d", &img.w, &img.h);
        img.rgb = command_output("convert " + shell_quote(dir + "/out.png") + " -depth 8 rgb:-");
    } else if (kind == GraphicsKind::Kitty) {
        size_t begin = out.find("\x1b_G");
        if (begin == std::string::npos) return img;
        cursor_before(out, begin, &img);
        size_t head_end = out.find("\x1b\\", begin);
        std::string head = out.substr(begin, head_end - begin);
        if (header_number(head, "f") != 100) return img;  // a PNG file
        img.cols = header_number(head, "c");
        img.rows = header_number(head, "r");
        // Each piece is base64 of its own, the first with the keys.
        std::string png;
        for (size_t at = begin; at != std::string::npos; at = out.find("\x1b_G", at + 1)) {
            size_t semi = out.find(';', at), end = out.find("\x1b\\", at);
            if (semi != std::string::npos && semi < end) png += base64_decode(out.substr(semi + 1, end - semi - 1));
        }
        if (!write_file(dir + "/image", png)) return img;
        std::string size = command_output("convert png:" + shell_quote(dir + "/image") + " -format '%w %h' info:");
        std::sscanf(size.c_str(), "%d %d", &img.w, &img.h);
        img.rgb = command_output("convert png:" + shell_quote(dir + "/image") + " -depth 8 rgb:-");
    } else if (kind == GraphicsKind::Iterm2) {
        size_t begin = out.find("\x1b]1337;File=");
        if (begin == std::string::npos) return img;
        cursor_before(out, begin, &img);
        size_t colon = out.find(':', begin), end = out.find('\a', begin);
        std::string head = out.substr(begin, colon - begin);
        img.cols = header_number(head, "width");
        img.rows = header_number(head, "height");
        if (!write_file(dir + "/in", out.substr(colon + 1, end - colon - 1))) return img;
        std::string log;
        if (run_command("base64 -d " + shell_quote(dir + "/in") + " > " + shell_quote(dir + "/image"), &log) != 0)
            return img;
        std::string size = command_output("convert " + shell_quote(dir + "/image") + " -format '%w %h' info:");
        std::sscanf(size.c_str(), "%d %d", &img.w, &img.h);
        img.rgb = command_output("convert " + shell_quote(dir + "/image") + " -depth 8 rgb:-");
    }
    return img;
}

// The bytes without their string sequences (ESC P, ESC _, ESC ] up to ST or BEL).
std::string without_strings(const std::string& out) {
    std::string text;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\x1b' && i + 1 < out.size() && (out[i + 1] == 'P' || out[i + 1] == '_' || out[i + 1] == ']')) {
            size_t st = out.find("\x1b\\", i + 2), bel = out.find('\a', i + 2);
            size_t end = std::min(st == std::string::npos ? out.size() : st + 1, bel == std::string::npos ? out.size() : bel);
            i = end;
            continue;
        }
        text.push_back(out[i]);
    }
    return text;
}

bool is_black(const uint8_t* px) { return px[0] < 16 && px[1] < 16 && px[2] < 16; }

// The smallest rectangle that holds every pixel of the image that is not
// black (x1 < x0 when there is none).
void not_black_extent(const Image& img, int* x0, int* y0, int* x1, int* y1) {
    const auto* px = reinterpret_cast<const uint8_t*>(img.rgb.data());
    *x0 = img.w;
    *y0 = img.h;
    *x1 = *y1 = -1;
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x)
            if (!is_black(px + 3 * (static_cast<size_t>(y) * img.w + x))) {
                *x0 = std::min(*x0, x);
                *x1 = std::max(*x1, x);
                *y0 = std::min(*y0, y);
                *y1 = std::max(*y1, y);
            }
}

class ImageForms : public ::testing::TestWithParam<GraphicsKind> {
protected:
    TempDir tmp{"picture-forms"};
    const std::string dir = tmp.path();
};

TEST_P(ImageForms, PictureShowsAtFourToThreeAsLargeAsFitsCentredOnBlack) {
    const GraphicsKind kind = GetParam();
    for (const Term& t : terms) {
        SCOPED_TRACE(t.name);
        const std::string out = render(form_of(kind), t);
        Image img = decode_image(kind, out, dir);
        ASSERT_GT(img.w, 0);
        ASSERT_EQ(img.rgb.size(), 3u * img.w * img.h);
        // Cells as the terminal has them (twice as tall as wide when it
        // does not say). A kitty or iTerm2 image is scaled to its cells by
        // the terminal; a sixel image is shown pixel for pixel.
        const int cell_w = t.px_w ? t.px_w / t.cols : 10, cell_h = t.px_h ? t.px_h / t.rows : 20;
        double sx = 1, sy = 1;
        if (img.cols > 0) {
            sx = double(img.cols * cell_w) / img.w;
            sy = double(img.rows * cell_h) / img.h;
        } else {
            EXPECT_EQ(img.w % cell_w, 0);
            EXPECT_EQ(img.h % cell_h, 0);
        }
        ASSERT_GE(img.cell_col, 0);
        // The picture: what is not black.
        const auto* px = reinterpret_cast<const uint8_t*>(img.rgb.data());
        int x0, y0, x1, y1;
        not_black_extent(img, &x0, &y0, &x1, &y1);
        ASSERT_GE(x1, x0);
        const int pw = x1 - x0 + 1, ph = y1 - y0 + 1;
        EXPECT_GE(pw, std::min(W, static_cast<int>(pw * sx))) << "fewer pixels than the frame has";
        EXPECT_GE(ph, std::min(H, static_cast<int>(ph * sy)));
        // On the terminal, in its pixels; one of the image's pixels may
        // cover several of them.
        const double left = img.cell_col * cell_w + x0 * sx, top = img.cell_row * cell_h + y0 * sy;
        const double tw = pw * sx, th = ph * sy;
        const double slack_x = std::max(1.0, sx), slack_y = std::max(1.0, sy);
        EXPECT_LE(std::abs(tw * 3 - th * 4), 3 * slack_x + 4 * slack_y) << tw << "x" << th << " is not 4:3";
        // As large as fits above the last row: the full width or the full height.
        const int avail_w = t.cols * cell_w, avail_h = (t.rows - 1) * cell_h;
        EXPECT_TRUE(std::abs(tw - avail_w) <= slack_x || (th <= avail_h + slack_y && th >= avail_h - slack_y))
            << tw << "x" << th;
        EXPECT_LE(tw, avail_w + slack_x);
        EXPECT_LE(th, avail_h + slack_y);
        // Centred.
        EXPECT_LE(std::abs(left - (avail_w - left - tw)), 2 * slack_x);
        EXPECT_LE(std::abs(top - (avail_h - top - th)), 2 * slack_y);
        EXPECT_LE(img.cell_row * cell_h + img.h * sy, avail_h + 0.5) << "the image reaches into the last row";

        // Each pixel in the colour of its frame pixel (a neighbour at the
        // edges of the scaling), the palette's colours exact (sixel colours
        // are percentages: a channel may be off by 2).
        const double tolerance = kind == GraphicsKind::Sixel ? 3 : 2;
        int bad = 0;
        std::string where;
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x) {
                const uint8_t* p = px + 3 * (static_cast<size_t>(y0 + y) * img.w + x0 + x);
                art::Rgb got{double(p[0]), double(p[1]), double(p[2])};
                int fx0 = x * W / pw, fy0 = y * H / ph;
                bool ok = false;
                for (int dy = -1; dy <= 1 && !ok; ++dy)
                    for (int dx = -1; dx <= 1 && !ok; ++dx) {
                        int fx = std::clamp(fx0 + dx, 0, W - 1), fy = std::clamp(fy0 + dy, 0, H - 1);
                        ok = art::distance(got, frame().at(fx, fy)) <= tolerance * 1.8;
                    }
                if (!ok && bad++ < 3) {
                    art::Rgb want = frame().at(fx0, fy0);
                    char buf[120];
                    std::snprintf(buf, sizeof buf, " (%d,%d) %.0f,%.0f,%.0f for %.0f,%.0f,%.0f", x, y, got.r, got.g, got.b,
                                  want.r, want.g, want.b);
                    where += buf;
                }
            }
        EXPECT_EQ(bad, 0) << "of " << pw * ph << ":" << where;

        // The rest of the terminal black, to the last cell. (This emulator
        // shows no images, and this version of it does not survive long
        // image strings: they are left out.)
        art::Screen screen(t.cols, t.rows);
        screen.write(without_strings(out));
        int not_black = 0;
        for (int r = 0; r < t.rows; ++r)
            for (int c = 0; c < t.cols; ++c) {
                art::Cell cell = screen.cell(c, r);
                if (cell.bg.r + cell.bg.g + cell.bg.b != 0 || cell.bg_index == -2) ++not_black;
            }
        EXPECT_EQ(not_black, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, ImageForms,
                         ::testing::Values(GraphicsKind::Sixel, GraphicsKind::Kitty, GraphicsKind::Iterm2),
                         [](const ::testing::TestParamInfo<GraphicsKind>& i) {
                             return i.param == GraphicsKind::Sixel ? "Sixel"
                                    : i.param == GraphicsKind::Kitty ? "Kitty"
                                                                     : "Iterm2";
                         });

// The black around a sixel picture needs a colour number of its own: one
// that is black already, one the picture does not use, or else the darkest.
TEST(ImageForms, SixelSurroundIsBlackOrTheDarkestColour) {
    TempDir tmp("picture-forms");
    const std::string& dir = tmp.path();
    struct Case {
        const char* name;
        int darkest;  // the darkest colour's value in every channel (6 bits)
        bool all_used;
        int surround;  // what the black around shows (8 bits)
    };
    const Case cases[] = {
        {"black in the picture", 0, true, 0},
        {"a colour number unused", 10, false, 0},
        {"all 256 used, none black", 10, true, 10 * 255 / 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        static uint8_t pixels[64000];
        uint8_t dac[768];
        for (int i = 0; i < 256; ++i) {
            dac[3 * i] = static_cast<uint8_t>(c.darkest + i * (63 - c.darkest) / 255);
            dac[3 * i + 1] = dac[3 * i + 2] = static_cast<uint8_t>(c.darkest);
        }
        for (int i = 0; i < 64000; ++i) pixels[i] = static_cast<uint8_t>(c.all_used ? i % 256 : 1 + i % 200);
        std::string out;
        graphics_render(out, form_of(GraphicsKind::Sixel), pixels, dac, 100, 30, 1000, 600);
        Image img = decode_image(GraphicsKind::Sixel, out, dir);
        ASSERT_GT(img.w, 0);
        // The top left corner lies outside the picture (773 pixels wide
        // from 113, in cells of 10).
        const auto* p = reinterpret_cast<const uint8_t*>(img.rgb.data());
        EXPECT_LE(std::abs(p[0] - c.surround), 3);
        EXPECT_LE(std::abs(p[1] - c.surround), 3) << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
    }
}

// A terminal that tells (or a reply that claims) very many pixels: a sixel
// picture grows to the full height of a 4K screen and no further, centred
// in the rest; the forms that the terminal scales keep filling it. Cells
// count as at most 64x128 pixels.
TEST(PictureBox, SixelStopsGrowingAtAFourKScreensHeight) {
    struct Case {
        const char* name;
        int cols, rows, px_w, px_h;
        GraphicsKind kind;
        int w, h, left, top;  // the picture in the terminal's pixels
    };
    const Case cases[] = {
        {"80x25 of 10x20", 80, 25, 800, 500, GraphicsKind::Sixel, 640, 480, 80, 0},
        {"a 4K screen of 16x32 cells", 240, 67, 3840, 2144, GraphicsKind::Sixel, 2816, 2112, 512, 0},
        {"80x25 of 64x128, sixel", 80, 25, 5120, 3200, GraphicsKind::Sixel, 2880, 2160, 1120, 456},
        {"80x25 of 64x128, kitty", 80, 25, 5120, 3200, GraphicsKind::Kitty, 4096, 3072, 512, 0},
        {"cells claimed larger, sixel", 250, 100, 16384, 16384, GraphicsKind::Sixel, 2880, 2160, 6560, 5256},
        {"cells claimed larger, iTerm2", 250, 100, 16384, 16384, GraphicsKind::Iterm2, 16000, 12000, 0, 336},
        {"one cell claimed larger", 1, 1, 16384, 16384, GraphicsKind::Sixel, 64, 48, 0, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureBox b = graphics_picture_box(c.kind, c.cols, c.rows, c.px_w, c.px_h);
        EXPECT_LE(b.cell_w, 64);
        EXPECT_LE(b.cell_h, 128);
        EXPECT_EQ(b.w, c.w);
        EXPECT_EQ(b.h, c.h);
        EXPECT_EQ(b.col * b.cell_w + b.x, c.left);
        EXPECT_EQ(b.row * b.cell_h + b.y, c.top);
        if (c.kind == GraphicsKind::Sixel) {
            EXPECT_EQ(b.image_w, b.cols * b.cell_w) << "pixel for pixel";
            EXPECT_LE(static_cast<long>(b.image_w) * b.image_h, (2880L + 2 * 64) * (2160 + 2 * 128));
        }
    }
}

// The capped picture as it is sent: decoded, the image covers its cells
// and the picture in it is 2880x2160.
TEST(ImageForms, ASixelPictureForVeryManyPixelsIsTheCappedOne) {
    TempDir tmp("picture-forms");
    std::string out;
    graphics_render(out, form_of(GraphicsKind::Sixel), frame().pixels, frame().dac, 80, 25, 5120, 3200);
    Image img = decode_image(GraphicsKind::Sixel, out, tmp.path());
    const PictureBox b = graphics_picture_box(GraphicsKind::Sixel, 80, 25, 5120, 3200);
    ASSERT_EQ(img.w, b.cols * 64);
    ASSERT_EQ(img.h, b.rows * 128);
    EXPECT_EQ(img.cell_col, b.col);
    EXPECT_EQ(img.cell_row, b.row);
    int x0, y0, x1, y1;
    not_black_extent(img, &x0, &y0, &x1, &y1);
    EXPECT_EQ(x1 - x0 + 1, 2880);
    EXPECT_EQ(y1 - y0 + 1, 2160);
    EXPECT_EQ(b.col * 64 + x0, 1120);
    EXPECT_EQ(b.row * 128 + y0, 456);
}

TEST(ImageForms, KittyImagesAskForNoReplyAndGoAwayAfterwards) {
    std::string out = render(form_of(GraphicsKind::Kitty), terms[0]);
    size_t first = out.find("\x1b_G");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(out.substr(first, out.find("\x1b\\", first) - first).find("q=2"), std::string::npos);
    graphics_set_form(form_of(GraphicsKind::Kitty));
    std::string leave;
    graphics_leave(leave);
    EXPECT_EQ(leave, "\x1b_Ga=d,q=2\x1b\\");
}

// Inside tmux each string sequence goes through as a passthrough of its
// own, ESC doubled, the cursor placed in the outer terminal's coordinates.
// The frame is noise, which does not compress: its image takes many
// sequences.
TEST(ImageForms, PassthroughWrapsEachSequenceForTmux) {
    static uint8_t noise[64000];
    uint32_t seed = 7;
    for (uint8_t& p : noise) p = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
    GraphicsForm f = form_of(GraphicsKind::Kitty);
    f.passthrough = true;
    f.pane_left = 7;
    f.pane_top = 3;
    std::string out;
    graphics_render(out, f, noise, frame().dac, 80, 25, 800, 500);
    PictureBox b = graphics_picture_box(GraphicsKind::Kitty, 80, 25, 800, 500);
    const std::string start = "\x1bPtmux;\x1b\x1b[" + std::to_string(3 + b.row + 1) + ";" + std::to_string(7 + b.col + 1) + "H";
    size_t at = out.find("\x1bPtmux;");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(out.substr(at, start.size()), start);
    // Nothing of the image outside a passthrough: every ESC inside one is
    // doubled, and each passthrough ends at its own ST.
    int wrapped = 0;
    for (size_t p = at; p < out.size();) {
        if (out.compare(p, 7, "\x1bPtmux;") != 0) {
            EXPECT_EQ(out.substr(p), "\x1b[m") << "left over at " << p;
            break;
        }
        size_t q = p + 7;
        while (q + 1 < out.size() && !(out[q] == '\x1b' && out[q + 1] == '\\' && (q == p + 7 || out[q - 1] != '\x1b')))
            q += out[q] == '\x1b' ? 2 : 1;
        ASSERT_LT(q + 1, out.size());
        ++wrapped;
        p = q + 2;
    }
    EXPECT_GT(wrapped, 10);
}

// ------------------------------------------------------- character art

struct ArtCase {
    const char* name;
    int colors;
    bool utf8;
    double max_error;  // mean distance of a cell's look from the pixels under it
};

TEST(CharacterArt, CellsShowThePixelsTheyCoverInTheTerminalsColours) {
    const ArtCase cases[] = {
        // (Eight dim colours reach none of the bright ones.)
        {"direct colour", 1 << 24, true, 6},
        {"256 colours", 256, true, 20},
        {"16 colours", 16, true, 28},
        {"8 colours", 8, true, 88},
        {"ASCII, 256 colours", 256, false, 28},
        {"ASCII, 16 colours", 16, false, 65},
    };
    for (const ArtCase& k : cases)
        for (const Term& t : terms) {
            SCOPED_TRACE(std::string(k.name) + ", " + t.name);
            GraphicsForm f = form_of(GraphicsKind::Symbols, k.colors, k.utf8);
            const std::string out = render(f, t);
            art::Screen screen(t.cols, t.rows, k.utf8);
            screen.write(out);
            const double aspect = t.px_w ? double(t.px_h) / t.rows / (double(t.px_w) / t.cols) : 2.0;
            const std::string raster =
                art::picture_raster(t.cols, t.rows, aspect, [](int x, int y) { return frame().at(x, y); });
            art::Placed placed{&raster, t.cols * 8, t.rows * 8, 0, 0, t.cols, t.rows};
            art::Error e = art::colour_error(screen, placed);
            EXPECT_EQ(e.cells, t.cols * t.rows);
            EXPECT_LT(e.mean, k.max_error);

            int wrong_palette = 0, wrong_symbol = 0, own_background = 0;
            for (int r = 0; r < t.rows; ++r)
                for (int c = 0; c < t.cols; ++c) {
                    art::Cell cell = screen.cell(c, r);
                    // The default foreground only for a blank, the background always given.
                    bool blank = cell.ch == 0 || cell.ch == ' ';
                    for (int fg = 0; fg <= 1; ++fg) {
                        int index = fg ? cell.fg_index : cell.bg_index;
                        bool ok = (index == -2 && blank && fg) ||
                                  (k.colors > 256   ? index == -1 || index == 16
                                   : k.colors == 256 ? index >= 16
                                                     : index >= 0 && index < k.colors);
                        if (!ok && wrong_palette++ < 3)
                            ADD_FAILURE() << "cell " << c << "," << r << " '" << static_cast<unsigned>(cell.ch) << "' index " << index;
                    }
                    // Nowhere the terminal's own background (white in some).
                    if (cell.bg_index == -2 && cell.ch != 0x2588) ++own_background;
                    bool block = cell.ch == 0 || cell.ch == ' ' || art::block_covers(cell.ch, 0, 0) >= 0;
                    bool ascii = cell.ch == 0 || (cell.ch >= 0x20 && cell.ch < 0x7F);  // 0: erased
                    if (!(k.utf8 ? block : ascii)) ++wrong_symbol;
                }
            EXPECT_EQ(wrong_palette, 0);
            EXPECT_EQ(wrong_symbol, 0);
            EXPECT_EQ(own_background, 0);
            if (!k.utf8) {
                for (unsigned char b : out) ASSERT_LT(b, 0x80) << "a byte the locale cannot show";
            }
        }
}

// A gradient of 128 steps in 256 colours: dithered, the cells across it
// take many more colours than the cube's few reds and blues would give.
TEST(CharacterArt, GradientsAreDitheredRatherThanBanded) {
    GraphicsForm f = form_of(GraphicsKind::Symbols, 256);
    const Term& t = terms[0];
    art::Screen screen(t.cols, t.rows);
    screen.write(render(f, t));
    PictureBox b = graphics_picture_box(GraphicsKind::Symbols, t.cols, t.rows, t.px_w, t.px_h);
    std::vector<int> seen;
    int r = b.row + b.rows / 4;
    for (int c = b.col; c < b.col + b.cols / 2; ++c) {
        art::Cell cell = screen.cell(c, r);
        for (int i : {cell.fg_index, cell.bg_index})
            if (std::find(seen.begin(), seen.end(), i) == seen.end()) seen.push_back(i);
    }
    EXPECT_GE(seen.size(), 16u);
}

TEST(CharacterArt, TheLinuxConsoleGetsOnlyTheBlocksOfThePcFont) {
    GraphicsForm f = form_of(GraphicsKind::Symbols, 16);
    f.console_font = true;
    const std::string out = render(f, terms[0]);
    art::Screen screen(80, 25);
    screen.write(out);
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            char32_t ch = screen.cell(c, r).ch;
            EXPECT_TRUE(ch == 0 || ch == ' ' || ch == 0x2580 || ch == 0x2584 || ch == 0x2588 || ch == 0x258C || ch == 0x2590)
                << std::hex << static_cast<unsigned>(ch);
        }
}

// A frame of bands of colours that the palette of 16 (and the DAC's six
// bits) has exactly: every cell wholly within a band shows that colour
// number and nothing else, a space in it or a full block; where bright
// backgrounds are dim (the Linux console), a bright one as a full block.
TEST(CharacterArt, FlatColoursOfThePaletteComeOutAsTheirNumbers) {
    const struct {
        uint8_t dac[3];
        int index;  // in the palette of 16
    } bands[] = {{{0, 0, 0}, 0},    {{16, 16, 16}, 8}, {{63, 0, 0}, 9},  {{0, 63, 0}, 10},
                 {{63, 63, 0}, 11}, {{0, 0, 63}, 12},  {{63, 0, 63}, 13}, {{0, 63, 63}, 14}, {{63, 63, 63}, 15}};
    const int n = static_cast<int>(std::size(bands));
    std::vector<uint8_t> pixels(64000), dac(768, 0);
    for (int i = 0; i < n; ++i) std::memcpy(&dac[3 * i], bands[i].dac, 3);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) pixels[y * W + x] = static_cast<uint8_t>(x * n / W);
    const struct {
        const char* name;
        bool console_font;
    } forms[] = {{"blocks", false}, {"Linux console", true}};
    for (const auto& k : forms) {
        SCOPED_TRACE(k.name);
        GraphicsForm f = form_of(GraphicsKind::Symbols, 16);
        f.console_font = k.console_font;
        const Term& t = terms[0];
        std::string out;
        graphics_render(out, f, pixels.data(), dac.data(), t.cols, t.rows, t.px_w, t.px_h);
        art::Screen screen(t.cols, t.rows);
        screen.write(out);
        const PictureBox b = graphics_picture_box(GraphicsKind::Symbols, t.cols, t.rows, t.px_w, t.px_h);
        const std::string image = graphics_box_image(b, pixels.data(), dac.data());
        int flat = 0;
        for (int r = 0; r < b.rows; ++r)
            for (int c = 0; c < b.cols; ++c) {
                // The cell's colour where all its 8x8 pixels have one.
                const char* first = &image[3 * (static_cast<size_t>(r) * 8 * b.image_w + c * 8)];
                bool one = true;
                for (int y = 0; y < 8 && one; ++y)
                    for (int x = 0; x < 8 && one; ++x)
                        one = std::memcmp(first, &image[3 * ((static_cast<size_t>(r) * 8 + y) * b.image_w + c * 8 + x)], 3) == 0;
                if (!one) continue;
                int want = -1;
                for (const auto& band : bands)
                    if (static_cast<uint8_t>(first[0]) == band.dac[0] * 255 / 63 &&
                        static_cast<uint8_t>(first[1]) == band.dac[1] * 255 / 63 &&
                        static_cast<uint8_t>(first[2]) == band.dac[2] * 255 / 63)
                        want = band.index;
                ASSERT_GE(want, 0);
                ++flat;
                const art::Cell cell = screen.cell(b.col + c, b.row + r);
                const bool full = cell.ch == 0x2588;
                EXPECT_TRUE(cell.ch == ' ' || full) << c << "," << r << " U+" << std::hex << unsigned(cell.ch);
                EXPECT_EQ(full ? cell.fg_index : cell.bg_index, want) << c << "," << r;
                if (k.console_font) {
                    EXPECT_LT(cell.bg_index, 8) << c << "," << r;
                }
            }
        EXPECT_GT(flat, b.cols * b.rows * 3 / 4);
    }
}

// ------------------------------------------------------------ the choice

struct ChoiceCase {
    const char* name;
    std::vector<std::string> env;
    const char* attributes;  // nullptr: no reply
    bool kitty_reply;
    int colors;
    bool utf8;
    GraphicsMultiplexer mux;
    GraphicsKind kind;
    int art_colors;  // for Symbols
};

TEST(GraphicsChoice, FromTheRepliesAndTheEnvironment) {
    GraphicsMultiplexer none, tmux_closed, tmux_open, tmux_plain_outer, tmux_kitty;
    tmux_closed.inside = tmux_open.inside = tmux_plain_outer.inside = tmux_kitty.inside = true;
    tmux_open.passthrough = tmux_plain_outer.passthrough = tmux_kitty.passthrough = true;
    tmux_kitty.outer_term = "xterm-256color";
    tmux_kitty.outer_type = "kitty(0.26.5)";
    tmux_open.outer_term = "xterm-256color";
    tmux_open.outer_features = "256,RGB,title,sixel";
    tmux_plain_outer.outer_term = "xterm-256color";
    tmux_plain_outer.outer_features = "256,RGB,title";
    const ChoiceCase cases[] = {
        {"sixel in the attributes", {"TERM=xterm-256color"}, "62;4;22", false, 256, true, none, GraphicsKind::Sixel, 0},
        {"kitty answers its query", {"TERM=xterm-256color"}, "62;22", true, 256, true, none, GraphicsKind::Kitty, 0},
        {"kitty by name", {"TERM=xterm-kitty"}, "62;22", false, 256, true, none, GraphicsKind::Kitty, 0},
        {"kitty by its window", {"TERM=xterm-256color", "KITTY_WINDOW_ID=3"}, "62", false, 256, true, none,
         GraphicsKind::Kitty, 0},
        {"iTerm2", {"TERM=xterm-256color", "TERM_PROGRAM=iTerm.app"}, "62;22", false, 256, true, none,
         GraphicsKind::Iterm2, 0},
        {"mintty", {"TERM=xterm", "TERM_PROGRAM=mintty"}, "67;22", false, 256, true, none, GraphicsKind::Iterm2, 0},
        {"foot without a reply", {"TERM=foot"}, nullptr, false, 256, true, none, GraphicsKind::Sixel, 0},
        {"256 colours", {"TERM=xterm-256color"}, "62;22", false, 256, true, none, GraphicsKind::Symbols, 256},
        {"direct colour", {"TERM=xterm-256color", "COLORTERM=truecolor"}, "62;22", false, 256, true, none,
         GraphicsKind::Symbols, 1 << 24},
        {"16 colours", {"TERM=xterm-16color"}, "62;22", false, 16, true, none, GraphicsKind::Symbols, 16},
        {"8 colours", {"TERM=xterm"}, "1;2", false, 8, true, none, GraphicsKind::Symbols, 8},
        {"Linux console", {"TERM=linux"}, "6", false, 8, true, none, GraphicsKind::Symbols, 8},
        {"no colours", {"TERM=vt100"}, "1;2", false, -1, true, none, GraphicsKind::None, 0},
        {"NO_COLOR", {"TERM=xterm-256color", "NO_COLOR=1"}, "62;4;22", true, 256, true, none, GraphicsKind::None, 0},
        {"tmux without passthrough", {"TERM=tmux-256color", "TMUX=/tmp/s,1,0"}, "62;4;22", false, 256, true,
         tmux_closed, GraphicsKind::Symbols, 256},
        {"tmux passing to a sixel terminal", {"TERM=tmux-256color", "TMUX=/tmp/s,1,0"}, "1;2", false, 256, true,
         tmux_open, GraphicsKind::Sixel, 0},
        {"tmux passing to a terminal without images", {"TERM=tmux-256color", "TMUX=/tmp/s,1,0"}, "1;2", false, 256,
         true, tmux_plain_outer, GraphicsKind::Symbols, 256},
        {"tmux passing to a terminal that named itself kitty", {"TERM=tmux-256color", "TMUX=/tmp/s,1,0"}, "1;2",
         false, 256, true, tmux_kitty, GraphicsKind::Kitty, 0},
        {"screen", {"TERM=screen", "STY=1.pts"}, "1;2;4", false, 8, true, tmux_closed, GraphicsKind::Symbols, 8},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> env = c.env;
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        TerminalReplies r;
        r.attributes_seen = c.attributes != nullptr;
        r.attributes = c.attributes ? c.attributes : "";
        r.graphics_ok = c.kitty_reply;
        GraphicsForm f = graphics_choose(envp.data(), r, c.colors, c.utf8, c.mux);
        EXPECT_EQ(static_cast<int>(f.kind), static_cast<int>(c.kind));
        if (c.kind == GraphicsKind::Symbols) {
            EXPECT_EQ(f.colors, c.art_colors);
        }
        EXPECT_EQ(f.passthrough, c.mux.passthrough && c.kind != GraphicsKind::Symbols);
    }
}

TEST(GraphicsChoice, TheKittyQueryIsNotAskedWhereItWouldShow) {
    struct Case {
        std::vector<std::string> env;
        bool in_mux;
        bool kitty_query;
    };
    const Case cases[] = {
        {{"TERM=xterm-256color"}, false, true},
        {{"TERM=linux"}, false, false},
        {{"TERM=tmux-256color", "TMUX=/tmp/s,1,0"}, true, false},
        {{"TERM=screen.xterm-256color", "STY=1.pts"}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env[0]);
        std::vector<std::string> env = c.env;
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        GraphicsMultiplexer mux = graphics_multiplexer(envp.data());
        EXPECT_EQ(mux.inside, c.in_mux);
        std::string q = graphics_questions(envp.data(), mux);
        EXPECT_EQ(q.find("\x1b_") != std::string::npos, c.kitty_query);
        ASSERT_GE(q.size(), 3u);
        EXPECT_EQ(q.substr(q.size() - 3), "\x1b[c") << "the device attributes come last";
    }
}

}  // namespace
