// The pen's mapping to the terminal: for each kind of terminal, what a PC
// attribute looks like once the bytes sent for it reach a real emulator
// (libvterm), and that changing the pen from any attribute to any other
// looks the same as drawing the new one afresh.
#include <gtest/gtest.h>
#include <vterm.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/terminal/draw.h"
#include "platform/terminal/term.h"
#include "tests/pictures/cell_art.h"

namespace {

// What an emulator's cell shows.
struct Look {
    int fg = -1, bg = -1;  // palette index, -1 the default colour
    int fg_rgb = -1, bg_rgb = -1;
    bool bold = false, blink = false, reverse = false, underline = false;
    bool operator==(const Look& o) const {
        return fg == o.fg && bg == o.bg && fg_rgb == o.fg_rgb && bg_rgb == o.bg_rgb && bold == o.bold &&
               blink == o.blink && reverse == o.reverse && underline == o.underline;
    }
};

std::ostream& operator<<(std::ostream& os, const Look& l) {
    return os << "fg " << l.fg << " bg " << l.bg << " rgb " << std::hex << l.fg_rgb << "/" << l.bg_rgb << std::dec
              << (l.bold ? " bold" : "") << (l.blink ? " blink" : "") << (l.reverse ? " reverse" : "") << (l.underline ? " underline" : "");
}

class Emulator {
public:
    Emulator() {
        vt_ = vterm_new(2, 10);
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~Emulator() { vterm_free(vt_); }
    // Writes the bytes and an X at the top left, and reads the X's look.
    Look draw(const std::string& sgr) {
        std::string bytes = "\x1b[H" + sgr + "X";
        vterm_input_write(vt_, bytes.data(), bytes.size());
        VTermScreenCell c;
        vterm_screen_get_cell(screen_, VTermPos{0, 0}, &c);
        Look l;
        l.bold = c.attrs.bold;
        l.blink = c.attrs.blink;
        l.reverse = c.attrs.reverse;
        l.underline = c.attrs.underline != 0;
        if (!VTERM_COLOR_IS_DEFAULT_FG(&c.fg)) {
            if (VTERM_COLOR_IS_INDEXED(&c.fg)) l.fg = c.fg.indexed.idx;
            VTermColor rgb = c.fg;
            vterm_screen_convert_color_to_rgb(screen_, &rgb);
            l.fg_rgb = rgb.rgb.red << 16 | rgb.rgb.green << 8 | rgb.rgb.blue;
        }
        if (!VTERM_COLOR_IS_DEFAULT_BG(&c.bg)) {
            if (VTERM_COLOR_IS_INDEXED(&c.bg)) l.bg = c.bg.indexed.idx;
            VTermColor rgb = c.bg;
            vterm_screen_convert_color_to_rgb(screen_, &rgb);
            l.bg_rgb = rgb.rgb.red << 16 | rgb.rgb.green << 8 | rgb.rgb.blue;
        }
        return l;
    }
    // The look of a pen drawn on a fresh pen.
    Look fresh(const ColorStyle& style, int pen) {
        std::string s = "\x1b[m";
        sgr_change(s, style, PEN_DEFAULT, pen);
        return draw(s);
    }

private:
    VTerm* vt_;
    VTermScreen* screen_;
};

const char* mode_name(ColorMode m) {
    switch (m) {
        case ColorMode::Mono: return "mono";
        case ColorMode::Ansi8: return "8 colours";
        case ColorMode::Ansi16: return "16 colours";
        case ColorMode::Cube256: return "256 colours";
        case ColorMode::Direct: return "RGB";
    }
    return "?";
}

// The VGA colours of the PC's text mode as 0xRRGGBB.
const int vga_rgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                         0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
// The ANSI colour number of a dark VGA colour, from its RGB: red 1, green 2,
// blue 4 (brown counts as red and green).
int ansi_number(int vga) {
    int rgb = vga_rgb[vga & 7];
    return (rgb >> 16 & 255 ? 1 : 0) | (rgb >> 8 & 255 ? 2 : 0) | (rgb & 255 ? 4 : 0);
}

// xterm's colour of a palette index above 15, as 0xRRGGBB (the emulator of
// the tests has a cube of its own).
int xterm_rgb(int index) {
    art::Rgb c = art::palette_colour(index);
    return int(c.r) << 16 | int(c.g) << 8 | int(c.b);
}

int distance(int a, int b) {
    int d = 0;
    for (int shift : {16, 8, 0}) {
        int x = ((a >> shift) & 255) - ((b >> shift) & 255);
        d = std::max(d, x < 0 ? -x : x);
    }
    return d;
}

TEST(TerminalColors, ModeFromColourCountAndNoColor) {
    const struct {
        int colors;
        bool no_color;
        ColorMode want;
    } cases[] = {
        {-1, false, ColorMode::Mono},   {2, false, ColorMode::Mono},      {8, false, ColorMode::Ansi8},
        {15, false, ColorMode::Ansi8},  {16, false, ColorMode::Ansi16},   {88, false, ColorMode::Ansi16},
        {256, false, ColorMode::Cube256}, {16777216, false, ColorMode::Cube256}, {256, true, ColorMode::Mono},
        {8, true, ColorMode::Mono},
    };
    for (const auto& c : cases)
        EXPECT_EQ(color_mode_for(c.colors, c.no_color), c.want) << c.colors << (c.no_color ? " NO_COLOR" : "");
}

TEST(TerminalColors, CubeColoursAreCloseToTheVgaOnes) {
    Emulator vt;
    for (int fg = 0; fg < 16; ++fg)
        for (int bg = 0; bg < 8; ++bg) {
            Look l = vt.fresh(ColorMode::Cube256, bg << 4 | fg);
            EXPECT_GE(l.fg, 16) << "fg " << fg;  // from the cube, not the terminal's own 16
            EXPECT_GE(l.bg, 16) << "bg " << bg;
            EXPECT_LE(distance(xterm_rgb(l.fg), vga_rgb[fg]), 12) << "fg " << fg;
            EXPECT_LE(distance(xterm_rgb(l.bg), vga_rgb[bg]), 12) << "bg " << bg;
            EXPECT_FALSE(l.bold || l.blink || l.reverse);
        }
}

TEST(TerminalColors, SixteenAndEightColourPalettes) {
    Emulator vt;
    for (int fg = 0; fg < 16; ++fg)
        for (int bg = 0; bg < 8; ++bg) {
            Look l16 = vt.fresh(ColorMode::Ansi16, bg << 4 | fg);
            EXPECT_EQ(l16.fg, ansi_number(fg) + (fg & 8)) << "fg " << fg;
            EXPECT_EQ(l16.bg, ansi_number(bg)) << "bg " << bg;
            EXPECT_FALSE(l16.bold);
            Look l8 = vt.fresh(ColorMode::Ansi8, bg << 4 | fg);
            EXPECT_EQ(l8.fg, ansi_number(fg)) << "fg " << fg;
            EXPECT_EQ(l8.bg, ansi_number(bg)) << "bg " << bg;
            EXPECT_EQ(l8.bold, fg >= 8) << "fg " << fg;  // bright as bold
        }
}

TEST(TerminalColors, MonochromeLooks) {
    const struct {
        int attr;
        Look want;
    } cases[] = {
        {0x07, Look{}},                                          // grey on black, the paper: plain
        {0x08, Look{}},                                          // dark grey is not bright
        {0x0F, Look{-1, -1, -1, -1, true, false, false, false}},  // white: bold
        {0x70, Look{-1, -1, -1, -1, false, false, true, false}},  // black on grey: reverse
        {0x1E, Look{-1, -1, -1, -1, true, false, true, false}},   // yellow on blue: bold, reverse
        {0x0C, Look{-1, -1, -1, -1, true, false, false, true}},   // light red: bold, underlined
        {0x74, Look{-1, -1, -1, -1, false, false, true, true}},   // red on grey: reverse, underlined
        {0x87, Look{-1, -1, -1, -1, false, true, false, false}},  // blinking
    };
    Emulator vt;
    for (const auto& c : cases) EXPECT_EQ(vt.fresh(ColorMode::Mono, c.attr), c.want) << std::hex << c.attr;
}

TEST(TerminalColors, BlinkBitBlinksInEveryMode) {
    Emulator vt;
    for (ColorMode m : {ColorMode::Mono, ColorMode::Ansi8, ColorMode::Ansi16, ColorMode::Cube256}) {
        EXPECT_TRUE(vt.fresh(m, 0x9E).blink) << mode_name(m);
        EXPECT_FALSE(vt.fresh(m, 0x1E).blink) << mode_name(m);
    }
}

TEST(TerminalColors, TruecolorGivesTheExactVgaColours) {
    Emulator vt;
    for (int fg = 0; fg < 16; ++fg)
        for (int bg = 0; bg < 8; ++bg) {
            Look l = vt.fresh(ColorMode::Direct, bg << 4 | fg);
            EXPECT_EQ(l.fg_rgb, vga_rgb[fg]) << "fg " << fg;
            EXPECT_EQ(l.bg_rgb, vga_rgb[bg]) << "bg " << bg;
            EXPECT_EQ(l.fg, -1);  // as RGB, not from a palette
        }
}

TEST(TerminalColors, ModeFromColorterm) {
    EXPECT_EQ(color_mode_for(256, false, "truecolor"), ColorMode::Direct);
    EXPECT_EQ(color_mode_for(8, false, "24bit"), ColorMode::Direct);
    EXPECT_EQ(color_mode_for(-1, false, "truecolor"), ColorMode::Direct);
    EXPECT_EQ(color_mode_for(256, false, "yes"), ColorMode::Cube256);
    EXPECT_EQ(color_mode_for(256, false, ""), ColorMode::Cube256);
    EXPECT_EQ(color_mode_for(256, true, "truecolor"), ColorMode::Mono);  // NO_COLOR wins
}

// GNU screen drops 24-bit colour codes: inside it COLORTERM counts only
// where the description itself has direct colour.
TEST(TerminalColors, InsideScreenDirectColourOnlyFromTheDescription) {
    const struct {
        const char *sty, *term, *tmux;
        bool terminfo_direct;
        ColorMode want;
    } cases[] = {
        {nullptr, "xterm-256color", nullptr, false, ColorMode::Direct},         // no multiplexer
        {"1234.pts-0.host", "screen-256color", nullptr, false, ColorMode::Cube256},  // screen: its own colours
        {"1234.pts-0.host", "xterm-256color", nullptr, false, ColorMode::Cube256},   // STY alone says screen
        {nullptr, "screen.xterm-256color", nullptr, false, ColorMode::Cube256},      // TERM alone says screen
        {nullptr, "screen-256color", "/tmp/tmux-0/default,1,0", false, ColorMode::Direct},  // tmux with TERM=screen
        {"1234.pts-0.host", "screen-256color", nullptr, true, ColorMode::Direct},  // the description says RGB
        {"", "xterm-256color", nullptr, false, ColorMode::Direct},                // an empty STY is none
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.term) + (c.sty ? " STY" : "") + (c.tmux ? " TMUX" : ""));
        bool screen = inside_gnu_screen(c.sty, c.term, c.tmux);
        EXPECT_EQ(color_mode_for(256, false, "truecolor", screen, c.terminfo_direct), c.want);
        EXPECT_EQ(color_mode_for(256, false, nullptr, screen, c.terminfo_direct), ColorMode::Cube256);
    }
}

// Without colours, the pairs of attributes that the screens tell apart by
// colour alone: the cells must still look different.
TEST(TerminalColors, MonochromeKeepsTheScreensDistinctions) {
    const struct {
        const char* what;
        int paper;  // the background that most of that screen has
        int a, b;
    } cases[] = {
        {"menu: the bar against the other option", 0, 0x1F, 0x0C},
        {"pager: a hit against the text beside it", 1, 0x4E, 0x1E},
        {"pager: a key name in the status bar against its text", 1, 0x74, 0x70},
        {"pager: the status bar against the text", 1, 0x70, 0x1E},
        {"search dialog: the field against the dialog", 1, 0x1E, 0x70},
        {"message box against the text", 1, 0x70, 0x1E},
        {"fileview: the hit row against the text rows", 1, 0x0E, 0x1F},
        {"fileview: the hit row against the text rows (dark paper)", 0, 0x0E, 0x1F},
        {"fileview: the field against the message line", 1, 0x0F, 0x0C},
        {"fileview: the field against the message line (dark paper)", 0, 0x0F, 0x0C},
    };
    Emulator vt;
    for (const auto& c : cases) {
        ColorStyle mono(ColorMode::Mono, c.paper);
        Look a = vt.fresh(mono, c.a), b = vt.fresh(mono, c.b);
        EXPECT_FALSE(a == b) << c.what << ": both " << a;
    }
}

TEST(TerminalColors, MonochromePaperIsPlain) {
    Emulator vt;
    for (int paper = 0; paper < 8; ++paper)
        for (int bg = 0; bg < 8; ++bg) {
            Look l = vt.fresh(ColorStyle(ColorMode::Mono, paper), bg << 4 | 7);
            EXPECT_EQ(l.reverse, bg != paper) << "paper " << paper << " bg " << bg;
        }
}

TEST(TerminalColors, PaperIsTheCommonestBackground) {
    uint8_t cells[2 * 10] = {};
    for (int i = 0; i < 10; ++i) cells[2 * i + 1] = i < 4 ? 0x70 : i < 9 ? 0x1E : 0x07;
    EXPECT_EQ(paper_of(cells, 10), 1);
    EXPECT_EQ(paper_of(cells, 4), 7);
    EXPECT_EQ(paper_of(cells, 0), 0);
}

// A full block is drawn as a blank of its colour where that looks the same.
TEST(TerminalColors, SolidPenForFullBlocks) {
    Emulator vt;
    for (ColorMode m : {ColorMode::Ansi8, ColorMode::Ansi16, ColorMode::Cube256, ColorMode::Direct})
        for (int fg = 0; fg < 16; ++fg) {
            int pen = solid_pen(m, 0x10 | fg);
            if (m == ColorMode::Ansi8 && fg >= 8) {
                EXPECT_EQ(pen, -1) << "a bright background is not there";
                continue;
            }
            ASSERT_GE(pen, 0) << mode_name(m) << " fg " << fg;
            Look block = vt.fresh(m, 0x10 | fg), solid = vt.fresh(m, pen);
            EXPECT_EQ(solid.bg_rgb, block.fg_rgb) << mode_name(m) << " fg " << fg;
            EXPECT_FALSE(solid.reverse || solid.blink) << mode_name(m);
        }
    EXPECT_EQ(solid_pen(ColorMode::Cube256, 0x9E), -1);  // a blinking block blinks
    EXPECT_EQ(solid_pen(ColorMode::Mono, 0x0F), -1);
}

// The presenter changes the pen from whatever it was: every pair of
// attributes, in every mode, ends in the look of the new one.
TEST(TerminalColors, EveryChangeLooksLikeAFreshPen) {
    Emulator vt;
    for (ColorStyle st : {ColorStyle(ColorMode::Mono, 0), ColorStyle(ColorMode::Mono, 1), ColorStyle(ColorMode::Ansi8),
                          ColorStyle(ColorMode::Ansi16), ColorStyle(ColorMode::Cube256), ColorStyle(ColorMode::Direct)}) {
        ColorMode m = st.mode;
        // Every attribute, the terminal's own pen and the solid pens.
        std::vector<int> pens;
        for (int a = 0; a < 256; ++a) pens.push_back(a);
        pens.push_back(PEN_DEFAULT);
        for (int fg = 0; fg < 16; ++fg)
            if (solid_pen(st, fg) >= 0) pens.push_back(solid_pen(st, fg));
        std::vector<Look> fresh;
        for (int p : pens) fresh.push_back(vt.fresh(st, p));
        EXPECT_EQ(fresh[256], Look{}) << mode_name(m);
        int failures = 0;
        for (size_t from = 0; from < pens.size() && failures < 5; ++from)
            for (size_t to = 0; to < pens.size() && failures < 5; ++to) {
                int pf = pens[from], pt = pens[to];
                std::string s = "\x1b[m";
                sgr_change(s, st, PEN_DEFAULT, pf);
                sgr_change(s, st, pf, pt);
                Look got = vt.draw(s);
                if (!(got == fresh[to])) ++failures;
                EXPECT_EQ(got, fresh[to]) << mode_name(m) << std::hex << " from " << pf << " to " << pt;
            }
    }
}

TEST(TerminalColors, NothingSentWhenThePenDrawsAlike) {
    for (ColorMode m : {ColorMode::Mono, ColorMode::Ansi8, ColorMode::Ansi16, ColorMode::Cube256})
        for (int a : {0x07, 0x1E, 0x70, 0x9F, PEN_DEFAULT}) {
            std::string s;
            sgr_change(s, m, a, a);
            EXPECT_EQ(s, "") << mode_name(m) << " " << a;
        }
    // Without colours, two pens of the same features are one.
    std::string s;
    sgr_change(s, ColorMode::Mono, 0x07, 0x02);
    EXPECT_EQ(s, "");
}

TEST(TerminalColors, BlanksThatLookAlike) {
    const struct {
        ColorStyle mode;
        int a, b;
        bool alike;
    } cases[] = {
        {ColorMode::Cube256, 0x17, 0x1E, true},   // same blue background
        {ColorMode::Cube256, 0x17, 0x27, false},  // blue against green
        {ColorMode::Cube256, 0x17, 0x97, true},   // blink does not show on a blank
        {ColorMode::Ansi8, 0x70, 0x7F, true},
        {ColorMode::Mono, 0x07, 0x0E, true},      // both on the paper
        {ColorMode::Mono, 0x07, 0x1E, false},     // blue is not the paper
        {ColorStyle(ColorMode::Mono, 1), 0x17, 0x1E, true},  // blue paper
        {ColorMode::Mono, 0x07, 0x0C, false},     // an underlined blank shows its line
        {ColorMode::Mono, 0x07, 0x70, false},     // plain against reverse
        {ColorMode::Mono, 0x70, 0x30, true},      // both reverse
    };
    for (const auto& c : cases)
        EXPECT_EQ(blanks_look_alike(c.mode, c.a, c.b), c.alike) << mode_name(c.mode.mode) << std::hex << " " << c.a << " "
                                                                 << c.b;
}

// Bit 7 of an attribute under blink (the PC's power-on state) and under
// intensity (int 10h 10h/03h with BL 0): a blinking cell on its dark
// background, or a steady cell on the bright one, in every colour mode.
TEST(TerminalColors, BitSevenUnderBlinkAndUnderIntensity) {
    const struct {
        int attr;
        bool intensity;
        int bg;  // the VGA background the cell must show
        bool blink;
    } cases[] = {
        {0x9E, false, 1, true},   // yellow on blue, blinking
        {0x9E, true, 9, false},   // yellow on light blue
        {0x1E, true, 1, false},   // without bit 7 nothing changes
        {0x87, true, 8, false},   // grey on dark grey
        {0xF0, true, 15, false},  // black on white
        {0xF0, false, 7, true},   // black on grey, blinking
        {0xC4, true, 12, false},  // red on light red
    };
    Emulator vt;
    for (const auto& c : cases) {
        const int fg = c.attr & 15;
        for (ColorMode m : {ColorMode::Direct, ColorMode::Cube256, ColorMode::Ansi16, ColorMode::Ansi8, ColorMode::Mono}) {
            const Look l = vt.fresh(ColorStyle(m, 0, c.intensity), c.attr);
            const std::string what = std::string(mode_name(m)) + (c.intensity ? " intensity " : " blink ") +
                                     ::testing::PrintToString(c.attr) + ": " + ::testing::PrintToString(l);
            EXPECT_EQ(l.blink, c.blink) << what;
            switch (m) {
                case ColorMode::Direct:
                    EXPECT_EQ(l.bg_rgb, vga_rgb[c.bg]) << what;
                    EXPECT_EQ(l.fg_rgb, vga_rgb[fg]) << what;
                    break;
                case ColorMode::Cube256:
                    EXPECT_LE(distance(xterm_rgb(l.bg), vga_rgb[c.bg]), 12) << what;
                    EXPECT_LE(distance(xterm_rgb(l.fg), vga_rgb[fg]), 12) << what;
                    break;
                case ColorMode::Ansi16:
                    EXPECT_EQ(l.bg, ansi_number(c.bg) + (c.bg & 8)) << what;
                    EXPECT_EQ(l.fg, ansi_number(fg) + (fg & 8)) << what;
                    break;
                case ColorMode::Ansi8:
                    // The terminal's background, the brightness underlined.
                    EXPECT_EQ(l.bg, ansi_number(c.bg)) << what;
                    EXPECT_EQ(l.underline, c.bg >= 8) << what;
                    break;
                case ColorMode::Mono:
                    // On black paper every other background is reverse.
                    EXPECT_EQ(l.reverse, c.bg != 0) << what;
                    break;
            }
        }
    }
}

// Under intensity a bright background is a background of its own: blanks
// on it differ from blanks on its dark half, and paper can be one.
TEST(TerminalColors, BrightBackgroundsAreBackgroundsOfTheirOwn) {
    for (ColorMode m : {ColorMode::Direct, ColorMode::Cube256, ColorMode::Ansi16, ColorMode::Ansi8}) {
        EXPECT_FALSE(blanks_look_alike(ColorStyle(m, 0, true), 0x97, 0x17)) << mode_name(m);
        EXPECT_TRUE(blanks_look_alike(ColorStyle(m, 0, false), 0x97, 0x17)) << mode_name(m);
    }
    // A blank keeps bit 7 where it is the background, drops it where it blinks.
    EXPECT_EQ(blank_pen(ColorStyle(ColorMode::Cube256, 0, true), 0x9E), 0x9E);
    EXPECT_EQ(blank_pen(ColorStyle(ColorMode::Cube256, 0, false), 0x9E), 0x1E);
    EXPECT_EQ(blank_pen(ColorStyle(ColorMode::Mono, 0, true), 0x9E), 0x90);
    // Erasing keeps only the colour: an underlined bright background in 8
    // colours must be written.
    EXPECT_FALSE(pen_erases(ColorStyle(ColorMode::Ansi8, 0, true), 0x9E));
    EXPECT_TRUE(pen_erases(ColorStyle(ColorMode::Ansi16, 0, true), 0x9E));
    uint8_t cells[2 * 10] = {};
    for (int i = 0; i < 10; ++i) cells[2 * i + 1] = i < 6 ? 0x9F : 0x1F;
    EXPECT_EQ(paper_of(cells, 10, true), 9);
    EXPECT_EQ(paper_of(cells, 10, false), 1);
    // A full block with bit 7 does not blink under intensity: drawn solid.
    EXPECT_EQ(solid_pen(ColorStyle(ColorMode::Cube256, 0, true), 0x9E), PEN_SOLID | 0x0E);
    EXPECT_EQ(solid_pen(ColorStyle(ColorMode::Cube256, 0, false), 0x9E), -1);
}

// Changes between any two pens under intensity end in the new pen's look.
TEST(TerminalColors, EveryChangeUnderIntensityLooksLikeAFreshPen) {
    Emulator vt;
    for (ColorMode m : {ColorMode::Mono, ColorMode::Ansi8, ColorMode::Ansi16, ColorMode::Cube256, ColorMode::Direct}) {
        const ColorStyle st(m, 0, true);
        int failures = 0;
        for (int from = 0; from < 256 && failures < 5; from += 3)
            for (int to = 0; to < 256 && failures < 5; ++to) {
                std::string s = "\x1b[m";
                sgr_change(s, st, PEN_DEFAULT, from);
                sgr_change(s, st, from, to);
                const Look got = vt.draw(s), want = vt.fresh(st, to);
                if (!(got == want)) ++failures;
                EXPECT_EQ(got, want) << mode_name(m) << std::hex << " from " << from << " to " << to;
            }
    }
}

// A screen of art in bright and dark backgrounds (runs of blanks, half
// blocks, letters) drawn by the terminal's drawing into an 80x25 emulator,
// under blink, then intensity, then blink again: every cell ends up looking
// as its attribute does in a fresh pen of that state.
TEST(TerminalColors, DrawnScreensFollowTheBlinkState) {
    TermCaps caps;
    caps.cup = "\x1b[%i%p1%d;%p2%dH";
    caps.clear = "\x1b[H\x1b[2J";
    caps.civis = "\x1b[?25l";
    caps.cnorm = "\x1b[?25h";
    caps.ech = "\x1b[%p1%dX";
    caps.cuf = "\x1b[%p1%dC";
    caps.bce = true;
    caps.xenl = true;
    std::vector<uint8_t> text(2 * PC_TEXT_CELLS);
    for (int i = 0; i < PC_TEXT_CELLS; ++i) {
        const int r = i / PC_TEXT_COLS, c = i % PC_TEXT_COLS;
        const int run = c / 10;  // runs of 10 cells
        text[2 * i] = run % 3 == 0 ? ' ' : run % 3 == 1 ? 0xDC : static_cast<uint8_t>('A' + r);
        text[2 * i + 1] = static_cast<uint8_t>(((r + run) % 2 ? 0x80 : 0) | ((r + run) % 8) << 4 | ((r * 3 + run) % 16));
    }
    glyphs_set_utf8(true);
    for (ColorMode m : {ColorMode::Direct, ColorMode::Cube256, ColorMode::Ansi16, ColorMode::Ansi8, ColorMode::Mono}) {
        VTerm* vt = vterm_new(25, 80);
        vterm_set_utf8(vt, 1);
        VTermScreen* screen = vterm_obtain_screen(vt);
        vterm_screen_reset(screen, 1);
        Emulator pens;
        auto screen_state = std::make_unique<TermScreen>();
        screen_state->style = ColorStyle(m, 0);
        for (bool intensity : {false, true, false}) {
            PcSnapshot snap{};
            snap.mode = 3;
            snap.text = text.data();
            snap.cursor_start = 0x20;
            snap.changed = PC_CHANGED_ALL;
            snap.intensity = intensity;
            std::string out;
            term_draw(caps, term_geometry(80, 25), snap, screen_state.get(), &out);
            ASSERT_FALSE(out.empty()) << mode_name(m) << " intensity " << intensity << ": nothing redrawn";
            vterm_input_write(vt, out.data(), out.size());
            const ColorStyle st(m, paper_of(text.data(), PC_TEXT_CELLS, intensity), intensity);
            int failures = 0;
            for (int i = 0; i < PC_TEXT_CELLS && failures < 5; ++i) {
                VTermScreenCell cell;
                vterm_screen_get_cell(screen, VTermPos{i / PC_TEXT_COLS, i % PC_TEXT_COLS}, &cell);
                Look got;
                got.reverse = cell.attrs.reverse;
                got.underline = cell.attrs.underline != 0;
                got.blink = cell.attrs.blink;
                got.bold = cell.attrs.bold;
                if (!VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) {
                    VTermColor rgb = cell.bg;
                    vterm_screen_convert_color_to_rgb(screen, &rgb);
                    got.bg_rgb = rgb.rgb.red << 16 | rgb.rgb.green << 8 | rgb.rgb.blue;
                }
                const Look want = pens.fresh(st, text[2 * i + 1]);
                const bool blank = text[2 * i] == ' ';
                // A blank shows its background (and, without colours, its
                // video); a glyph everything but blink, which an emulator
                // only records.
                bool same = got.bg_rgb == want.bg_rgb && got.reverse == want.reverse;
                if (m == ColorMode::Ansi8 || !blank) same = same && got.underline == want.underline;
                if (!blank) same = same && got.blink == want.blink && got.bold == want.bold;
                if (m == ColorMode::Mono && blank) same = got.reverse == want.reverse;
                // Without colours a half block shows its parts: the paper's
                // plain, any other colour's in reverse video; parts of one
                // look a blank, of both reverse video with the glyph over
                // the paper's part. A blinking one keeps its glyph.
                if (m == ColorMode::Mono && text[2 * i] == 0xDC && (intensity || !(text[2 * i + 1] & 0x80))) {
                    const int a = text[2 * i + 1];
                    const bool upper = ((a >> 4) & (intensity ? 15 : 7)) != st.paper, lower = (a & 15) != st.paper;
                    const uint32_t glyph = upper == lower ? 0 : upper ? 0x2584 : 0x2580;
                    const uint32_t shown = cell.chars[0] == ' ' ? 0 : cell.chars[0];
                    same = got.reverse == (upper || lower) && shown == glyph && !got.underline;
                }
                if (!same) ++failures;
                EXPECT_TRUE(same) << mode_name(m) << " intensity " << intensity << " cell " << i << " attr "
                                  << std::hex << int(text[2 * i + 1]) << ": " << got << " want " << want;
            }
        }
        vterm_free(vt);
    }
}

}  // namespace
