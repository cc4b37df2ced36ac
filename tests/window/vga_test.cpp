// The window's drawing, in process: the text screen against ansilove's
// rendering of the same cells, the ninth column, blink and cursor, the 4:3
// frame against ImageMagick's enlargement, the placement in a window, the
// font reader and the key table.
#include <SDL_keycode.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/window/vga.h"
#include "platform/window/window.h"
#include "tests/common/files.h"
#include "tests/common/window_pictures.h"

namespace {

constexpr const char* FONT = "/usr/share/consolefonts/default8x16.psf.gz";

VgaFont& font() {
    static VgaFont f;
    static bool loaded = vga_font_load(FONT, &f, nullptr);
    EXPECT_TRUE(loaded);
    return f;
}

wt::Image draw(const std::vector<uint8_t>& cells, const VgaTextState& state = {}) {
    std::vector<uint32_t> px(VGA_TEXT_W * VGA_TEXT_H);
    vga_draw_text(font(), cells.data(), state, px.data());
    wt::Image img;
    img.w = VGA_TEXT_W;
    img.h = VGA_TEXT_H;
    for (uint32_t p : px) img.rgb.insert(img.rgb.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
    return img;
}

// Every character in every foreground, on every background, some blinking.
std::vector<uint8_t> all_cells() {
    std::vector<uint8_t> cells(4000);
    for (int i = 0; i < 2000; ++i) {
        cells[2 * i] = static_cast<uint8_t>(i % 256);
        cells[2 * i + 1] = static_cast<uint8_t>((i * 7 + i / 256) % 256);
    }
    return cells;
}

std::set<uint8_t> chars_of(const std::vector<uint8_t>& cells, const std::set<int>& which) {
    std::set<uint8_t> chars;
    for (int c : which) chars.insert(cells[2 * c]);
    return chars;
}

TEST(WindowText, AgreesWithAnsiloveApartFromTheListedGlyphs) {
    TempDir dir("vga");
    const std::vector<uint8_t> cells = all_cells();
    const wt::Image ours = draw(cells);
    const wt::Image theirs = wt::ansilove(dir.path(), cells.data());
    ASSERT_EQ(theirs.w, VGA_TEXT_W);
    ASSERT_EQ(theirs.h, VGA_TEXT_H);
    const std::set<int> differ = wt::differing_cells(ours, 0, 0, theirs, 0, 0);
    std::set<uint8_t> unlisted;
    for (uint8_t ch : chars_of(cells, differ))
        if (!wt::font_differences().count(ch)) unlisted.insert(ch);
    EXPECT_TRUE(unlisted.empty()) << "characters drawn unlike ansilove: " << ::testing::PrintToString(unlisted);
    // The list holds only glyphs that do differ.
    for (uint8_t ch : wt::font_differences())
        EXPECT_TRUE(chars_of(cells, differ).count(ch)) << "listed but drawn alike: " << int(ch);
}

TEST(WindowText, NinthColumnRepeatsTheEighthOnlyForC0ToDF) {
    // Full blocks of glyph rows would show it best: 0xDB is a full block
    // (columns 1-9 lit), 0xB2 a shade outside the range.
    std::vector<uint8_t> cells(4000, 0);
    for (int ch = 0; ch < 256; ++ch) {
        cells[2 * ch] = static_cast<uint8_t>(ch);
        cells[2 * ch + 1] = 0x0F;
    }
    const wt::Image img = draw(cells);
    for (int ch = 0; ch < 256; ++ch) {
        const int x0 = (ch % 80) * 9, y0 = (ch / 80) * 16;
        for (int y = 0; y < 16; ++y) {
            const bool eighth_lit = font().rows[ch][y] & 1;
            const bool ninth_lit = img.at(x0 + 8, y0 + y) == 0xFFFFFF;
            EXPECT_EQ(ninth_lit, eighth_lit && ch >= 0xC0 && ch <= 0xDF) << "character " << ch << " line " << y;
        }
    }
}

TEST(WindowText, BlinkingCellsShowTheirBackgroundInTheHiddenPhase) {
    std::vector<uint8_t> cells = all_cells();
    VgaTextState hidden;
    hidden.blink_visible = false;
    const wt::Image shown_img = draw(cells), hidden_img = draw(cells, hidden);
    int blinking = 0;
    for (int cell = 0; cell < 2000; ++cell) {
        const uint8_t attr = cells[2 * cell + 1];
        const uint32_t bg = vga_text_colors[(attr >> 4) & 7];
        bool all_bg = true;
        const int x0 = (cell % 80) * 9, y0 = (cell / 80) * 16;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 9; ++x) {
                all_bg = all_bg && hidden_img.at(x0 + x, y0 + y) == bg;
                if (!(attr & 0x80)) {
                    ASSERT_EQ(hidden_img.at(x0 + x, y0 + y), shown_img.at(x0 + x, y0 + y)) << "cell " << cell;
                }
            }
        if (attr & 0x80) {
            ++blinking;
            EXPECT_TRUE(all_bg) << "cell " << cell;
        }
    }
    EXPECT_GT(blinking, 900);
}

// A snapshot of these cells with the cursor hidden.
PcSnapshot text_snapshot(const std::vector<uint8_t>& cells, bool intensity) {
    PcSnapshot snap{};
    snap.mode = 3;
    snap.text = cells.data();
    snap.cursor_start = 0x20;
    snap.intensity = intensity;
    return snap;
}

TEST(WindowText, IntensityDrawsBitSevenAsABrightBackgroundLikeAnsiloveIce) {
    TempDir dir("vga-ice");
    const std::vector<uint8_t> cells = all_cells();
    // In the phase where blinking cells would be hidden: with intensity
    // nothing is.
    VgaTextState state = vga_text_state(text_snapshot(cells, true), VGA_BLINK_HALF_MS);
    EXPECT_TRUE(state.intensity);
    EXPECT_TRUE(state.blink_visible);
    state.blink_visible = false;
    const wt::Image ours = draw(cells, state);
    const wt::Image theirs = wt::ansilove(dir.path(), cells.data(), 1, true);
    ASSERT_EQ(theirs.w, VGA_TEXT_W);
    ASSERT_EQ(theirs.h, VGA_TEXT_H);
    std::set<uint8_t> unlisted;
    for (uint8_t ch : chars_of(cells, wt::differing_cells(ours, 0, 0, theirs, 0, 0)))
        if (!wt::font_differences().count(ch)) unlisted.insert(ch);
    EXPECT_TRUE(unlisted.empty()) << "characters drawn unlike ansilove: " << ::testing::PrintToString(unlisted);
    // A blank with bit 7: its whole cell in the bright background.
    std::vector<uint8_t> blanks(4000, 0);
    for (int i = 0; i < 2000; ++i) blanks[2 * i + 1] = static_cast<uint8_t>(0x80 | (i % 8) << 4 | 0x0E);
    const wt::Image img = draw(blanks, state);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(img.at(i * 9 + 4, 8), vga_text_colors[8 + i]) << "background " << 8 + i;
}

TEST(WindowText, BitSevenBlinksOnlyInBlinkMode) {
    std::vector<uint8_t> cells(4000, 0);
    cells[0] = 'A';
    cells[1] = 0x9E;  // yellow on blue, bit 7
    for (bool intensity : {false, true}) {
        const PcSnapshot snap = text_snapshot(cells, intensity);
        EXPECT_EQ(vga_ms_to_next_blink(snap, 0), intensity ? -1 : VGA_BLINK_HALF_MS) << intensity;
        const wt::Image shown = draw(cells, vga_text_state(snap, 0));
        const wt::Image later = draw(cells, vga_text_state(snap, VGA_BLINK_HALF_MS));
        int glyph_pixels = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 9; ++x) {
                glyph_pixels += shown.at(x, y) == 0xFFFF55u;
                // Intensity: the same in both phases, on light blue;
                // blink: on blue, and only blue in the hidden phase.
                EXPECT_EQ(later.at(x, y), intensity ? shown.at(x, y) : 0x0000AAu) << x << "," << y;
                EXPECT_NE(shown.at(x, y), intensity ? 0x0000AAu : 0x5555FFu) << x << "," << y;
            }
        EXPECT_GT(glyph_pixels, 10);
    }
}

TEST(WindowText, CursorCoversItsScanLinesInTheForeground) {
    struct Case {
        uint8_t start, end;
        bool visible;
        int first, last;
    } cases[] = {
        {6, 7, true, 14, 15},     // the CGA underline, stretched to 16 lines
        {12, 13, true, 12, 13},   // a 16-line underline as it is
        {0, 15, true, 0, 15},     // a block
        {0x20, 0, false, 0, 0},   // bit 5: hidden
        {13, 0, false, 0, 0},     // start after end: hidden
    };
    for (const Case& c : cases) {
        int first = -1, last = -1;
        ASSERT_EQ(vga_cursor_lines(c.start, c.end, &first, &last), c.visible) << int(c.start) << "/" << int(c.end);
        if (!c.visible) continue;
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
        std::vector<uint8_t> cells(4000, 0);
        for (int i = 0; i < 2000; ++i) cells[2 * i + 1] = 0x1E;  // yellow on blue, all blank
        VgaTextState s;
        s.cursor_on = true;
        s.cursor_row = 24;
        s.cursor_col = 79;
        s.cursor_first = first;
        s.cursor_last = last;
        const wt::Image img = draw(cells, s);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 9; ++x)
                EXPECT_EQ(img.at(79 * 9 + x, 24 * 16 + y), y >= first && y <= last ? 0xFFFF55u : 0x0000AAu);
    }
}

TEST(WindowFrame, IsTheFrameInTheDacColoursAtFourToThree) {
    TempDir dir("vga");
    std::vector<uint8_t> frame(65536), dac(768);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) frame[y * 320 + x] = static_cast<uint8_t>((x * 3 + y * 5 + (x * y) % 7) & 0xFF);
    for (int i = 0; i < 256; ++i) {
        dac[3 * i] = static_cast<uint8_t>(i % 64);
        dac[3 * i + 1] = static_cast<uint8_t>((i * 5) % 64);
        dac[3 * i + 2] = static_cast<uint8_t>(63 - i % 64);
    }
    // The frame as a 320x200 picture, each 6-bit component widened the way
    // a DAC's 6 bits reach 8 (the top bits repeated), enlarged by ImageMagick.
    std::string ppm = "P6 320 200 255\n";
    for (int i = 0; i < 64000; ++i)
        for (int c = 0; c < 3; ++c) {
            const uint8_t v = dac[3 * frame[i] + c];
            ppm.push_back(static_cast<char>(v << 2 | v >> 4));
        }
    ASSERT_TRUE(write_file(dir.file("frame.ppm"), ppm));
    const wt::Image expected = wt::magick(dir.file("frame.ppm"), "-sample 640x480!");
    ASSERT_EQ(expected.w, VGA_FRAME_W);
    std::vector<uint32_t> px(VGA_FRAME_W * VGA_FRAME_H);
    vga_draw_frame(frame.data(), dac.data(), px.data());
    int wrong = 0;
    for (int y = 0; y < VGA_FRAME_H; ++y)
        for (int x = 0; x < VGA_FRAME_W; ++x) wrong += px[y * VGA_FRAME_W + x] != expected.at(x, y);
    EXPECT_EQ(wrong, 0);
}

TEST(WindowPlacement, LargestWholeFactorCentred) {
    struct Case {
        int sw, sh, aw, ah;
        VgaPlacement want;
    } cases[] = {
        {720, 400, 720, 480, {0, 40, 720, 400}},
        {720, 400, 1500, 900, {30, 50, 1440, 800}},
        {640, 480, 720, 480, {40, 0, 640, 480}},
        {640, 480, 1920, 1080, {320, 60, 1280, 960}},
        {720, 400, 2159, 1199, {359, 199, 1440, 800}},  // short of 3x by a pixel either way: 2x, not 3x
        {720, 400, 360, 400, {0, 100, 360, 200}},   // smaller than the screen: shrunk, same shape
    };
    for (const Case& c : cases) {
        const VgaPlacement p = vga_place(c.sw, c.sh, c.aw, c.ah);
        EXPECT_EQ(std::vector<int>({p.x, p.y, p.w, p.h}), std::vector<int>({c.want.x, c.want.y, c.want.w, c.want.h}))
            << c.sw << "x" << c.sh << " in " << c.aw << "x" << c.ah;
    }
}

// The window's layout: at 4:3 the largest centred 4:3 area, reached by the
// smallest whole factors at least as large, so that the stretch only
// shrinks (by less than half); in square pixels vga_place, unstretched.
TEST(WindowPlacement, FourToThreeAreaAfterWholeFactors) {
    struct Case {
        bool square;
        int sw, sh, aw, ah;
        WindowLayout want;
    } cases[] = {
        {false, 720, 400, 1440, 1080, {0, 0, 1440, 1080, 2, 3}},
        {false, 720, 400, 1600, 900, {200, 0, 1200, 900, 2, 3}},    // wider than 4:3: bars left and right
        {false, 720, 400, 800, 1000, {0, 200, 800, 600, 2, 2}},     // taller: bars above and below
        {false, 720, 400, 720, 540, {0, 0, 720, 540, 1, 2}},        // the window's first size at scale 1
        {false, 720, 400, 300, 200, {17, 0, 266, 200, 1, 1}},       // smaller than the screen: shrunk only
        {false, 640, 480, 1440, 1080, {0, 0, 1440, 1080, 3, 3}},    // the frame fills the same area
        {false, 640, 480, 1280, 960, {0, 0, 1280, 960, 2, 2}},      // whole factors reach it exactly
        {true, 720, 400, 1440, 1080, {0, 140, 1440, 800, 1, 1}},
        {true, 640, 480, 1440, 1080, {80, 60, 1280, 960, 1, 1}},
    };
    for (const Case& c : cases) {
        const WindowLayout l = window_layout(c.square, c.sw, c.sh, c.aw, c.ah);
        EXPECT_EQ(std::vector<int>({l.x, l.y, l.w, l.h, l.kx, l.ky}),
                  std::vector<int>({c.want.x, c.want.y, c.want.w, c.want.h, c.want.kx, c.want.ky}))
            << (c.square ? "square: " : "4:3: ") << c.sw << "x" << c.sh << " in " << c.aw << "x" << c.ah;
    }
}

TEST(WindowFont, ReadsPsfAndRefusesWhatIsNotOne) {
    VgaFont f;
    std::string error;
    ASSERT_TRUE(vga_font_load(FONT, &f, &error)) << error;
    // The console font's full block and blank, as code page 437 has them.
    for (int y = 0; y < 16; ++y) {
        EXPECT_EQ(f.rows[0xDB][y], 0xFF);
        EXPECT_EQ(f.rows[0x20][y], 0x00);
    }
    std::vector<uint8_t> psf1 = {0x36, 0x04, 0x00, 16};
    psf1.resize(4 + 256 * 16, 0x81);
    std::vector<uint8_t> psf2 = {0x72, 0xB5, 0x4A, 0x86, 0, 0, 0, 0, 32, 0, 0, 0, 0, 0, 0, 0,
                                 0,    1,    0,    0,    16, 0, 0, 0, 16, 0, 0, 0, 8, 0, 0, 0};
    psf2.resize(32 + 256 * 16, 0x42);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
    } cases[] = {
        {"version 1", psf1, true},
        {"version 2", psf2, true},
        {"empty", {}, false},
        {"no magic", std::vector<uint8_t>(4100, 0x36), false},
        {"version 1 cut short", std::vector<uint8_t>(psf1.begin(), psf1.end() - 1), false},
        {"version 1 of 8 lines", [&] { auto b = psf1; b[3] = 8; return b; }(), false},
        {"version 2 cut short", std::vector<uint8_t>(psf2.begin(), psf2.end() - 16), false},
        {"version 2 of 9 pixels", [&] { auto b = psf2; b[28] = 9; return b; }(), false},
        {"version 2 of 128 glyphs", [&] { auto b = psf2; b[17] = 0; b[16] = 128; return b; }(), false},
        {"version 2 header past the end", [&] { auto b = psf2; b[10] = 0x10; return b; }(), false},
    };
    for (const Case& c : cases) {
        VgaFont g;
        std::memset(&g, 0, sizeof g);
        EXPECT_EQ(vga_font_parse(c.bytes.data(), c.bytes.size(), &g, &error), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(g.rows[255][15], c.bytes.back()) << c.name;
        }
    }
    EXPECT_FALSE(vga_font_load("/nonexistent/font.psf.gz", &f, &error));
}

TEST(WindowKeys, KeysWithoutTextAsPcPairs) {
    struct Case {
        int32_t key;
        uint16_t mods;
        bool pc;
        uint8_t ch, scan;
    } cases[] = {
        {SDLK_F1, 0, true, 0, SCAN_F1},
        {SDLK_F10, KMOD_NUM, true, 0, SCAN_F10},
        {SDLK_UP, 0, true, 0, SCAN_UP},
        {SDLK_PAGEDOWN, 0, true, 0, SCAN_PGDN},
        {SDLK_KP_8, 0, true, 0, SCAN_UP},      // the keypad without Num Lock
        {SDLK_KP_8, KMOD_NUM, false, 0, 0},    // with it: the digit comes as text
        {SDLK_KP_ENTER, KMOD_NUM, true, KEY_ENTER, SCAN_ENTER},
        {SDLK_RETURN, 0, true, KEY_ENTER, SCAN_ENTER},
        {SDLK_ESCAPE, 0, true, KEY_ESC, SCAN_ESC},
        {SDLK_BACKSPACE, 0, true, KEY_BACKSPACE, SCAN_BACKSPACE},
        {SDLK_x, KMOD_LCTRL, true, KEY_CTRL_X, 0x2D},
        {SDLK_a, KMOD_RCTRL, true, KEY_CTRL_A, SCAN_A},
        {SDLK_2, KMOD_LCTRL, true, 0, SCAN_CTRL_2},
        {SDLK_a, 0, false, 0, 0},              // a letter comes as text
        {SDLK_a, KMOD_LCTRL | KMOD_LALT, false, 0, 0},
        {SDLK_LSHIFT, KMOD_LSHIFT, false, 0, 0},
    };
    for (const Case& c : cases) {
        uint8_t ch = 0xEE, scan = 0xEE;
        ASSERT_EQ(window_key_to_pc(c.key, c.mods, &ch, &scan), c.pc) << c.key;
        if (!c.pc) continue;
        EXPECT_EQ(ch, c.ch) << c.key;
        EXPECT_EQ(scan, c.scan) << c.key;
    }
}

}  // namespace
