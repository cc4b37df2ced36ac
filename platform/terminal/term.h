// Internals of the terminal presenter.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pc.h"

// ------------------------------------------------------------------ colours
// How the terminal shows colours: none, the 8 or 16 of its own palette, the
// 256-colour cube, or any colour given as RGB.
enum class ColorMode { Mono, Ansi8, Ansi16, Cube256, Direct };

// Chooses the colour mode from NO_COLOR, COLORTERM (truecolor or 24bit
// give RGB) and the terminal's colour count. Inside GNU screen, which drops
// 24-bit colour codes whatever its own terminal has, COLORTERM counts only
// where the terminal's description itself says it has direct colour
// (terminfo_direct: the RGB flag, or 2^24 colours).
ColorMode color_mode_for(int colors, bool no_color, const char* colorterm = nullptr, bool inside_screen = false,
                         bool terminfo_direct = false);
// Whether COLORTERM asks for direct colour (truecolor or 24bit).
bool colorterm_direct(const char* colorterm);
// Whether the program runs inside GNU screen: STY set, or a TERM of
// screen* outside tmux (whose TERM may be screen too, and which keeps
// 24-bit colour).
bool inside_gnu_screen(const char* sty, const char* term, const char* tmux);
// The xterm-256 palette index nearest to a VGA colour (0-15).
int vga_to_256(int vga);

// What the pens are drawn with: the colour mode and, without colours, the
// frame's paper: the background that most of the screen has, shown in the
// terminal's own video; any other background is reverse video.
// With intensity, bit 7 of an attribute is the background's intensity
// (int 10h function 10h/03h): 16 backgrounds and no blink. Where the
// terminal has no bright backgrounds (8 colours) they are underlined; without
// colours they stand out from the paper as any other background does.
struct ColorStyle {
    ColorMode mode = ColorMode::Cube256;
    int paper = 0;
    bool intensity = false;
    ColorStyle(ColorMode m = ColorMode::Cube256, int p = 0, bool i = false) : mode(m), paper(p), intensity(i) {}
};

// The pen: what the terminal draws with. A PC attribute byte, PEN_DEFAULT
// for the terminal's own colours, or a solid pen: a blank whose background
// is the foreground colour of a full block (0xDB).
constexpr int PEN_DEFAULT = 0x100;
constexpr int PEN_SOLID = 0x200;
// The solid pen that draws a full block of this attribute as a blank of its
// colour, or -1 where that would not look the same (no colours, blinking,
// a bright colour that only the foreground can have).
int solid_pen(const ColorStyle& style, int attr);
// Appends an SGR sequence that changes the pen from `from` to `to` (either
// may be PEN_DEFAULT); nothing when they draw alike.
void sgr_change(std::string& out, const ColorStyle& style, int from, int to);
// Whether two blank cells in these pens look alike: the same background
// colour, or without colours the same video (reverse or plain, underlined
// or not).
bool blanks_look_alike(const ColorStyle& style, int a, int b);
// The pen a blank cell in attribute attr needs: without the blink, which
// shows nothing on a blank, and without colours only its background.
int blank_pen(const ColorStyle& style, int attr);
// Whether a blank in this pen looks the same when the terminal erases it
// (erasing keeps only the background colour, no video attributes).
bool pen_erases(const ColorStyle& style, int pen);
// The most common background of the cells of a screen (attribute bytes at
// every second byte from attrs + 1), for ColorStyle::paper; one of 16 with
// intensity.
int paper_of(const uint8_t* cells, int count, bool intensity = false);

// ------------------------------------------------------------------- glyphs
// Sets whether the terminal takes UTF-8 (otherwise ASCII fallbacks).
void glyphs_set_utf8(bool utf8);
bool glyphs_utf8();
// Draws the ASCII stand-ins even in UTF-8 (the terminal draws the box and
// block glyphs two cells wide); input is still read as UTF-8.
void glyphs_set_ascii_only(bool on);
bool glyphs_ascii_only();
// Appends the glyph of a code page 437 byte.
void glyph_append(std::string& out, uint8_t b);

// -------------------------------------------------------------------- input
// The input decoder (platform/terminal/input.cpp).
#include "platform/terminal/input.h"
