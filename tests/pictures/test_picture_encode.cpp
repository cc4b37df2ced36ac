// The picture encoders, decoded back by real decoders: sixel images by
// sixel2png, PNG files (as kitty and iTerm2 carry them, base64 undone by
// coreutils) by ImageMagick. Every pixel of the image is compared with the
// frame scaled into its place through the DAC, and the black around it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/terminal/picture_encode.h"
#include "tests/common/command.h"
#include "tests/common/files.h"

namespace {

constexpr int W = 320, H = 200;

// Frames whose every pixel differs from its neighbours (a pseudo-random
// noise), over palettes in which each channel takes all 64 DAC levels.
enum class Colours {
    WithBlack,       // colour 0 black and used
    OneUnused,       // no black; colour 77 unused, to be made black
    AllUsedNoBlack,  // all 256 used, none black: the darkest goes around
};

struct Frame {
    uint8_t pixels[W * H];
    uint8_t dac[768];
    explicit Frame(Colours kind) {
        for (int i = 0; i < 256; ++i) {
            dac[3 * i] = static_cast<uint8_t>(i & 63);
            dac[3 * i + 1] = static_cast<uint8_t>((i * 5 + 17) & 63);
            dac[3 * i + 2] = static_cast<uint8_t>((i >> 2) ^ (i & 3) << 4);
        }
        if (kind == Colours::WithBlack) std::memset(dac, 0, 3);
        if (kind != Colours::WithBlack)
            for (int i = 0; i < 256; ++i)
                if ((dac[3 * i] | dac[3 * i + 1] | dac[3 * i + 2]) == 0) dac[3 * i + 2] = 9;
        uint32_t seed = 12345;
        for (int i = 0; i < W * H; ++i) {
            seed = seed * 1103515245u + 12345u;
            uint8_t c = static_cast<uint8_t>(seed >> 16);
            if (kind == Colours::OneUnused && c == 77) c = 78;
            pixels[i] = c;
        }
        // A few plain areas, where runs become repeats, and one dithered:
        // a colour with a column of another every fifth.
        for (int y = 40; y < 90; ++y) std::memset(pixels + y * W + 30, 200, 150);
        for (int y = 120; y < 200; ++y) std::memset(pixels + y * W + 250, 3, 70);
        for (int y = 100; y < 120; ++y)
            for (int x = 0; x < 200; ++x) pixels[y * W + x] = x % 5 ? 10 : 11;
    }
};

const Frame& frame(Colours kind) {
    static const Frame frames[] = {Frame(Colours::WithBlack), Frame(Colours::OneUnused), Frame(Colours::AllUsedNoBlack)};
    return frames[static_cast<int>(kind)];
}

const char* name_of(Colours kind) {
    return kind == Colours::WithBlack ? "black used" : kind == Colours::OneUnused ? "one colour unused" : "all used, no black";
}

// What the image should show at (x, y), as a DAC entry (6 bits a channel):
// the frame pixel scaled there, or the black around it (which is the
// darkest colour when the palette has no room for black).
void expected_at(const Frame& f, const FramePlace& p, int x, int y, bool black_exact, uint8_t want[3]) {
    if (x >= p.x && x < p.x + p.pw && y >= p.y && y < p.y + p.ph) {
        const uint8_t c = f.pixels[(y - p.y) * H / p.ph * W + (x - p.x) * W / p.pw];
        std::memcpy(want, f.dac + 3 * c, 3);
        return;
    }
    std::memset(want, 0, 3);
    if (black_exact) return;
    int darkest = 0;
    auto sum = [&](int c) { return f.dac[3 * c] + f.dac[3 * c + 1] + f.dac[3 * c + 2]; };
    for (int c = 1; c < 256; ++c)
        if (sum(c) < sum(darkest)) darkest = c;
    std::memcpy(want, f.dac + 3 * darkest, 3);
}

// An image file read by ImageMagick as 8-bit RGB.
struct Decoded {
    int w = 0, h = 0;
    std::string rgb;
};

Decoded read_image(const std::string& path) {
    Decoded d;
    std::sscanf(command_output("convert " + shell_quote(path) + " -format '%w %h' info:").c_str(), "%d %d", &d.w, &d.h);
    d.rgb = command_output("convert " + shell_quote(path) + " -depth 8 rgb:-");
    return d;
}

// Compares every pixel; to_dac: the decoded 8-bit value is brought back to
// the DAC's six bits (sixel colours are percentages), else it must be the
// DAC's value in 8 bits exactly.
void expect_pixels(const Decoded& d, const Frame& f, const FramePlace& p, bool black_exact, bool to_dac) {
    ASSERT_EQ(d.w, p.w);
    ASSERT_EQ(d.h, p.h);
    ASSERT_EQ(d.rgb.size(), 3u * p.w * p.h);
    int bad = 0;
    std::string where;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            uint8_t want[3];
            expected_at(f, p, x, y, black_exact, want);
            const auto* got = reinterpret_cast<const uint8_t*>(d.rgb.data()) + 3 * (static_cast<size_t>(y) * p.w + x);
            bool ok = true;
            for (int k = 0; k < 3; ++k) {
                const int g = to_dac ? (got[k] * 63 + 127) / 255 : got[k];
                const int w = to_dac ? want[k] : want[k] * 255 / 63;
                ok = ok && g == w;
            }
            if (!ok && bad++ < 4) {
                char buf[96];
                std::snprintf(buf, sizeof buf, " (%d,%d) %d,%d,%d for DAC %d,%d,%d", x, y, got[0], got[1], got[2], want[0],
                              want[1], want[2]);
                where += buf;
            }
        }
    EXPECT_EQ(bad, 0) << "of " << p.w * p.h << ":" << where;
}

struct PlaceCase {
    const char* name;
    FramePlace place;
};

// Places of the frame in an image: filling it, scaled by other than whole
// factors with black on every side and a height that is no multiple of 6,
// smaller than the frame, reaching out of the image, and the largest.
const PlaceCase places[] = {
    {"80x25 of 10x20: 640x480", {640, 480, 0, 0, 640, 480}},
    {"the frame's own size", {320, 200, 0, 0, 320, 200}},
    {"black around, 2.1x2.5", {700, 533, 13, 7, 672, 500}},
    {"smaller than the frame", {150, 101, 20, 10, 100, 61}},
    {"beyond the image's edges", {400, 300, 50, 40, 480, 360}},
    {"a 4K screen: 2816x2112", {2816, 2112, 0, 0, 2816, 2112}},
};

class Encoders : public ::testing::Test {
protected:
    TempDir tmp{"picture-encode"};
    const std::string dir = tmp.path();
};

TEST_F(Encoders, SixelDecodedBackIsTheFrameScaledInTheDacsColours) {
    for (Colours kind : {Colours::WithBlack, Colours::OneUnused, Colours::AllUsedNoBlack})
        for (const PlaceCase& c : places) {
            SCOPED_TRACE(std::string(name_of(kind)) + ", " + c.name);
            const Frame& f = frame(kind);
            std::string six;
            sixel_encode(six, f.pixels, f.dac, c.place);
            ASSERT_EQ(six.compare(0, 2, "\x1bP"), 0);
            ASSERT_EQ(six.compare(six.size() - 2, 2, "\x1b\\"), 0);
            for (unsigned char b : six) ASSERT_LT(b, 0x80) << "7-bit only";
            ASSERT_TRUE(write_file(dir + "/in.six", six));
            std::string log;
            ASSERT_EQ(run_command("sixel2png -i " + shell_quote(dir + "/in.six") + " -o " + shell_quote(dir + "/out.png"), &log), 0)
                << log;
            expect_pixels(read_image(dir + "/out.png"), f, c.place, kind != Colours::AllUsedNoBlack, true);
        }
}

TEST_F(Encoders, SixelOfAnEmptyPlaceIsNothing) {
    std::string six;
    sixel_encode(six, frame(Colours::WithBlack).pixels, frame(Colours::WithBlack).dac, FramePlace{0, 10, 0, 0, 0, 10});
    EXPECT_EQ(six, "");
}

// Plain areas are sent as repeats, not pixel by pixel: a frame of one
// colour at 4K is a few bytes a band.
TEST_F(Encoders, SixelRepeatsRunsOfOneColour) {
    Frame f(Colours::WithBlack);
    std::memset(f.pixels, 5, sizeof f.pixels);
    std::string six;
    sixel_encode(six, f.pixels, f.dac, FramePlace{2816, 2112, 0, 0, 2816, 2112});
    EXPECT_LT(six.size(), 2112 / 6 * 16u);
}

TEST_F(Encoders, PngDecodedBackIsTheFrameThroughTheDac) {
    for (Colours kind : {Colours::WithBlack, Colours::OneUnused, Colours::AllUsedNoBlack})
        for (const PlaceCase& c : places) {
            SCOPED_TRACE(std::string(name_of(kind)) + ", " + c.name);
            const Frame& f = frame(kind);
            const std::string png = png_encode(f.pixels, f.dac, c.place);
            ASSERT_GT(png.size(), 33u);
            // Indexed unless there is black around and no number for it.
            const bool black_around = c.place.x > 0 || c.place.y > 0 || c.place.x + c.place.pw < c.place.w ||
                                      c.place.y + c.place.ph < c.place.h;
            EXPECT_EQ(png[25], kind == Colours::AllUsedNoBlack && black_around ? 2 : 3) << "colour type";
            ASSERT_TRUE(write_file(dir + "/image.png", png));
            expect_pixels(read_image("png:" + dir + "/image.png"), f, c.place, true, false);
        }
}

// The frame at its own pixels in the image that the terminal scales to the
// picture's cells: each place as a table of the area (terminal pixels) and
// the picture in it; the image shown there puts the frame where the picture
// goes, within one of its pixels.
TEST(FrameOwnScale, TheFrameLandsInThePicturesPlaceWhenScaledToTheArea) {
    struct Case {
        const char* name;
        int area_w, area_h, x, y, w, h;
    };
    const Case cases[] = {
        {"80x25 of 10x20", 640, 480, 0, 0, 640, 480},
        {"200x60 of 10x20", 1580, 1180, 3, 0, 1573, 1180},
        {"132x43 of 9x18", 1017, 756, 4, 0, 1008, 756},
        {"one cell", 10, 20, 0, 6, 10, 8},
        {"80x25 of 64x128", 4096, 3072, 0, 0, 4096, 3072},
        {"a picture of 3x2 pixels in two cells of 64x128", 128, 128, 62, 63, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FramePlace p = frame_own_scale(c.area_w, c.area_h, c.x, c.y, c.w, c.h);
        // The frame whole where the image has room for it.
        ASSERT_LE(p.w, FRAME_IMAGE_MAX);
        ASSERT_LE(p.h, FRAME_IMAGE_MAX);
        EXPECT_EQ(p.pw, p.w < FRAME_IMAGE_MAX ? W : p.pw);
        EXPECT_EQ(p.ph, p.h < FRAME_IMAGE_MAX ? H : p.ph);
        ASSERT_GE(p.w, p.x + p.pw);
        ASSERT_GE(p.h, p.y + p.ph);
        const double sx = double(c.area_w) / p.w, sy = double(c.area_h) / p.h;
        EXPECT_NEAR(p.x * sx, c.x, sx);
        EXPECT_NEAR(p.y * sy, c.y, sy);
        EXPECT_NEAR(p.pw * sx, c.w, sx);
        EXPECT_NEAR(p.ph * sy, c.h, sy);
        if (c.area_w == c.w && c.area_h == c.h) {
            EXPECT_EQ(p.w, W) << "no black where the picture fills its cells";
            EXPECT_EQ(p.h, H);
        }
    }
    const FramePlace none = frame_own_scale(0, 20, 0, 0, 0, 20);
    EXPECT_EQ(none.w, 0);
}

// The sequences carry the PNG file whole: kitty's in pieces of at most
// 4096 base64 bytes, the first with the keys, the last with m=0.
TEST_F(Encoders, KittyAndIterm2SequencesCarryThePngWhole) {
    const Frame& f = frame(Colours::WithBlack);
    const std::string png = png_encode(f.pixels, f.dac, FramePlace{323, 200, 2, 0, 320, 200});
    ASSERT_GT(png.size(), 3 * 4096u);  // noise: several pieces

    std::string out;
    kitty_png(out, png, 159, 59);
    std::string text;
    size_t at = 0;
    int pieces = 0;
    while (at < out.size()) {
        ASSERT_EQ(out.compare(at, 3, "\x1b_G"), 0) << "at " << at;
        const size_t semi = out.find(';', at), end = out.find("\x1b\\", at);
        ASSERT_LT(semi, end);
        const std::string keys = out.substr(at + 3, semi - at - 3), data = out.substr(semi + 1, end - semi - 1);
        EXPECT_LE(data.size(), 4096u);
        const bool last = end + 2 == out.size();
        if (pieces == 0)
            EXPECT_EQ(keys, "a=T,f=100,c=159,r=59,q=2,m=1");
        else
            EXPECT_EQ(keys, last ? "m=0" : "m=1");
        text += data;
        ++pieces;
        at = end + 2;
    }
    EXPECT_GT(pieces, 3);
    ASSERT_TRUE(write_file(dir + "/kitty.b64", text));
    EXPECT_EQ(command_output("base64 -d " + shell_quote(dir + "/kitty.b64")), png);

    out.clear();
    iterm2_png(out, png, 159, 59);
    const std::string head = "\x1b]1337;File=inline=1;size=" + std::to_string(png.size()) +
                             ";width=159;height=59;preserveAspectRatio=0:";
    ASSERT_EQ(out.compare(0, head.size(), head), 0);
    ASSERT_EQ(out.back(), '\a');
    ASSERT_TRUE(write_file(dir + "/iterm2.b64", out.substr(head.size(), out.size() - head.size() - 1)));
    EXPECT_EQ(command_output("base64 -d " + shell_quote(dir + "/iterm2.b64")), png);

    // A file small enough for one piece: keys and m=0 together.
    std::string one;
    kitty_png(one, "\x89PNG", 2, 1);
    EXPECT_EQ(one, "\x1b_Ga=T,f=100,c=2,r=1,q=2,m=0;iVBORw==\x1b\\");
}

}  // namespace
