// The PC's 16 colours on terminals of every kind: exact RGB, the nearest
// colours of the 256-colour cube, the terminal's own 16 or 8 colours, or,
// without colours, reverse video, bold and underline chosen so that cells
// in different attributes stay told apart.
#include <cstdio>
#include <cstring>

#include "platform/ansi_colors.h"
#include "platform/terminal/term.h"

namespace {

// Turns PC text attributes into terminal escape sequences for the colour mode that color_mode_for
// chooses. look_of is the centre: it translates a pen under a ColorStyle into a Look, the features
// the terminal will show. sgr_change compares two Looks and appends only what differs, while
// blanks_look_alike and pen_erases answer from the same Look, so their answers agree with what is
// sent. Nothing here keeps state between calls; the caller supplies the style and the pen in
// force.
struct Rgb {
    int r, g, b;
};

// The 16 colours of the PC's text mode.
const Rgb vga_colors[16] = {
    {0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},  {170, 0, 0},    {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
    {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
};

constexpr int VGA_RED = 4, VGA_LIGHT_RED = 12;

// Takes an index from 16 to 255. From 232 up it is a grey ramp, 8 to 238 in steps of 10; below
// that, a cube of 6 levels per channel. Index 196 gives 180 after the subtraction, so levels 5, 0,
// 0: pure red.
Rgb xterm_rgb(int i) {
    if (i >= 232) {
        int v = 8 + 10 * (i - 232);
        return {v, v, v};
    }
    static const int level[6] = {0, 95, 135, 175, 215, 255};
    i -= 16;
    return {level[i / 36], level[(i / 6) % 6], level[i % 6]};
}

}  // namespace

bool colorterm_direct(const char* colorterm) {
    return colorterm && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0);
}

// tmux may also set a TERM that starts with "screen", so the name alone counts only when TMUX is
// unset or empty. A non-empty STY decides at once.
bool inside_gnu_screen(const char* sty, const char* term, const char* tmux) {
    if (sty && *sty) return true;
    return term && std::strncmp(term, "screen", 6) == 0 && !(tmux && *tmux);
}

// The order of the tests matters: no_color beats everything, and a COLORTERM announcing direct
// colour beats the colour count. Inside screen that variable may describe the outer terminal, so
// terminfo_direct must confirm it. Counts between the steps round down: 88 colours give Ansi16.
ColorMode color_mode_for(int colors, bool no_color, const char* colorterm, bool inside_screen, bool terminfo_direct) {
    if (no_color) return ColorMode::Mono;
    if (colorterm_direct(colorterm) && (!inside_screen || terminfo_direct)) return ColorMode::Direct;
    if (colors < 8) return ColorMode::Mono;
    if (colors >= 256) return ColorMode::Cube256;
    if (colors >= 16) return ColorMode::Ansi16;
    return ColorMode::Ansi8;
}

int vga_to_256(int vga) {
    const Rgb& c = vga_colors[vga & 15];
    int best = 16;
    long best_d = -1;
    // Indexes 0 to 15 are left out because users can redefine them. Brown (170, 85, 0) finds 130,
    // which is (175, 95, 0). On a tie the lower index stays.
    for (int i = 16; i < 256; ++i) {
        Rgb x = xterm_rgb(i);
        long d = (long)(x.r - c.r) * (x.r - c.r) + (long)(x.g - c.g) * (x.g - c.g) + (long)(x.b - c.b) * (x.b - c.b);
        if (best_d < 0 || d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return best;
}

namespace {

// What a pen looks like on the terminal, as separate features.
struct Look {
    int fg = -1;  // VGA colour 0-15, -1: terminal default
    int bg = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool underline = false;
};

// Every decision about how an attribute appears is made here, so a change affects the sequences
// and the blank tests together.
Look look_of(const ColorStyle& style, int pen) {
    Look l;
    if (pen == PEN_DEFAULT) return l;
    if (pen & PEN_SOLID) {
        // Equal foreground and background make the cell one colour whatever character it holds.
        l.fg = l.bg = pen & 15;
        return l;
    }
    // Bit 7 is either blink or the background's bright bit. Attribute 0x9E is blinking yellow on
    // blue without intensity, and steady yellow on light blue with it.
    int fg = pen & 15, bg = (pen >> 4) & (style.intensity ? 15 : 7);
    l.blink = (pen & 0x80) != 0 && !style.intensity;
    switch (style.mode) {
        case ColorMode::Direct:
        case ColorMode::Cube256:
        case ColorMode::Ansi16:
            l.fg = fg;
            l.bg = bg;
            break;
        case ColorMode::Ansi8:
            l.fg = fg & 7;
            l.bg = bg & 7;
            l.bold = fg >= 8;
            // Bold stands in for the missing bright foregrounds and underline for the bright
            // backgrounds, so background 15 becomes 7 with underline.
            l.underline = bg >= 8;
            break;
        case ColorMode::Mono:
            // Any background but the paper stands out as reverse video;
            // the bright colours are bold, and red (the screens' colour of
            // key names and messages) is underlined.
            l.reverse = bg != style.paper;
            // Dark grey (8) stays plain. Light red (12) is both bold and underlined, red (4) only
            // underlined.
            l.bold = fg >= 9;
            l.underline = (fg == VGA_RED || fg == VGA_LIGHT_RED);
            break;
    }
    return l;
}

void add(std::string& params, const char* text) {
    if (!params.empty()) params.push_back(';');
    params += text;
}

// A negative colour selects the terminal's default, 39 or 49. The longest text, such as
// 48;2;255;255;255, has 16 characters and fits the buffer.
void add_color(std::string& params, ColorMode mode, int vga, bool background) {
    char buf[24];
    if (vga < 0) {
        add(params, background ? "49" : "39");
        return;
    }
    int base = background ? 40 : 30;
    if (mode == ColorMode::Direct) {
        const Rgb& c = vga_colors[vga & 15];
        std::snprintf(buf, sizeof buf, "%d;2;%d;%d;%d", base + 8, c.r, c.g, c.b);
    } else if (mode == ColorMode::Cube256) {
        std::snprintf(buf, sizeof buf, "%d;5;%d", base + 8, vga_to_256(vga));
    } else {
        int ansi = pc_to_ansi(vga);
        // The bright colours have their own range 60 higher, starting at 90 for the foreground and
        // 100 for the background.
        std::snprintf(buf, sizeof buf, "%d", vga >= 8 ? base + 60 + ansi : base + ansi);
    }
    add(params, buf);
}

}  // namespace

// The pen that paints a cell wholly in the attribute's foreground colour, or -1 where the mode
// cannot. With 8 colours a bright foreground depends on bold, which a background cannot show: 0x1C
// gives -1 there, but PEN_SOLID | 12 in Direct mode.
int solid_pen(const ColorStyle& style, int attr) {
    if ((attr & 0x80) && !style.intensity) return -1;  // a blinking block shows the background between blinks
    int fg = attr & 15;
    switch (style.mode) {
        case ColorMode::Mono:
            return -1;
        case ColorMode::Ansi8:
            if (fg >= 8) return -1;
            break;
        default:
            break;
    }
    return PEN_SOLID | fg;
}

// The terminal must really be in pen `from`, since unchanged features are not sent. In Direct mode
// 0x07 to 0x17 appends only 48;2;0;0;170 between the escape and the m.
void sgr_change(std::string& out, const ColorStyle& style, int from, int to) {
    Look a = look_of(style, from), b = look_of(style, to);
    std::string params;
    // Turning a feature off: a reset is shorter than the separate offs when
    // little else of the old pen survives.
    if ((a.bold && !b.bold) || (a.blink && !b.blink) || (a.reverse && !b.reverse) || (a.underline && !b.underline)) {
        if (to == PEN_DEFAULT) {
            out += "\x1b[m";
            return;
        }
        params.assign(1, '0');
        // The leading 0 clears everything, so the comparison restarts from a blank Look and sends
        // again whatever `to` needs.
        a = Look{};
    }
    if (b.bold && !a.bold) add(params, "1");
    if (b.underline && !a.underline) add(params, "4");
    if (b.blink && !a.blink) add(params, "5");
    if (b.reverse && !a.reverse) add(params, "7");
    if (b.fg != a.fg) add_color(params, style.mode, b.fg, false);
    if (b.bg != a.bg) add_color(params, style.mode, b.bg, true);
    // An empty parameter list would not be neutral: the terminal reads it as a full reset.
    if (params.empty()) return;
    out += "\x1b[";
    out += params;
    out += 'm';
}

// A blank shows no foreground, so 0x17 and 0x1E are alike in Direct mode. Bold and blink are
// ignored for the same reason.
bool blanks_look_alike(const ColorStyle& style, int a, int b) {
    Look x = look_of(style, a), y = look_of(style, b);
    if (style.mode != ColorMode::Mono) return x.bg == y.bg && x.underline == y.underline;
    return x.reverse == y.reverse && x.underline == y.underline;
}

int blank_pen(const ColorStyle& style, int attr) {
    // Without colours the foreground is dropped, since red would underline the blank. Attribute
    // 0x9E without intensity becomes 0x10 here and 0x1E in the colour modes.
    if (style.mode == ColorMode::Mono) return attr & (style.intensity ? 0xF0 : 0x70);
    return attr & (style.intensity ? 0xFF : 0x7F);
}

// Erasing fills with the background colour at most; it does not draw underline or reverse video.
// Among the colour modes this rules out the bright backgrounds of Ansi8.
bool pen_erases(const ColorStyle& style, int pen) {
    if (style.mode == ColorMode::Mono) return false;
    Look l = look_of(style, pen);
    return !l.underline && !l.reverse;
}

// cells holds two bytes per cell with the attribute second, so 2 * count bytes are read. Without
// intensity the blink bit is masked off and 0x97 counts as background 1. Ties go to the lower
// number, and a count of 0 gives 0.
int paper_of(const uint8_t* cells, int count, bool intensity) {
    const int backgrounds = intensity ? 16 : 8;
    int n[16] = {};
    for (int i = 0; i < count; ++i) ++n[(cells[2 * i + 1] >> 4) & (backgrounds - 1)];
    int best = 0;
    for (int bg = 1; bg < backgrounds; ++bg)
        if (n[bg] > n[best]) best = bg;
    return best;
}
