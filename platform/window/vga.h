// The PC's screen drawn as a VGA card draws it, into 0xRRGGBB pixels: text
// mode in 9x16 cells from an 8x16 font, mode 13h in the DAC's colours at
// 4:3. No window system here; the window presenter shows the pixels.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ansi_colors.h"
#include "platform/device.h"

constexpr int VGA_CELL_W = 9, VGA_CELL_H = 16;
constexpr int VGA_TEXT_W = 80 * VGA_CELL_W;  // 720
constexpr int VGA_TEXT_H = 25 * VGA_CELL_H;  // 400
// The 320x200 frame as a 4:3 monitor shows it: pixels twice as wide and 2.4
// times as tall, to the nearest whole pixel.
constexpr int VGA_FRAME_W = 640, VGA_FRAME_H = 480;

// Half periods of the two blinks, in ms: the attribute's top bit (about 1.9
// Hz) and the cursor (about 3.75 Hz).
constexpr int VGA_BLINK_HALF_MS = 267;
constexpr int VGA_CURSOR_HALF_MS = 133;

// The 16 colours of the text attributes.
inline constexpr const uint32_t (&vga_text_colors)[16] = pc_colour_rgb;

struct VgaFont {
    uint8_t rows[256][16];  // one byte a scan line, the leftmost pixel in bit 7
};
// Reads a console font in PSF (version 1 or 2, gzip-compressed or plain)
// with at least 256 glyphs of 8x16. On failure: false and a reason.
bool vga_font_load(const char* path, VgaFont* font, std::string* error);
// Takes a font from the bytes of a PSF file (already uncompressed).
bool vga_font_parse(const uint8_t* data, size_t len, VgaFont* font, std::string* error);

// The cursor's scan lines (0-15) for a BIOS cursor shape; false when the
// shape hides it. Shapes made for 8-line cells (both lines below 8) are
// stretched to the 16-line cell as the VGA BIOS does.
bool vga_cursor_lines(uint8_t start, uint8_t end, int* first, int* last);

// What a text frame shows beside the cells.
struct VgaTextState {
    bool intensity = false;     // bit 7 is the background's intensity, not blink
    bool blink_visible = true;  // blinking characters in their shown phase
    bool cursor_on = false;     // the cursor drawn (visible, and in its shown phase)
    int cursor_row = 0, cursor_col = 0;
    int cursor_first = 0, cursor_last = 0;
    bool operator==(const VgaTextState&) const = default;
};
// The text frame's state t ms after the blinks started: what bit 7 means,
// the blink phases (the attribute's only while a visible cell blinks), the
// cursor.
VgaTextState vga_text_state(const PcSnapshot& s, int64_t t);
// Milliseconds from t until the picture of s changes by itself (a blink),
// or -1.
int vga_ms_to_next_blink(const PcSnapshot& s, int64_t t);
// Draws the 80x25 cells (character, attribute) into VGA_TEXT_W x VGA_TEXT_H
// pixels. The attribute's top bit blinks, and backgrounds have 8 colours;
// with state.intensity it makes the background bright, and nothing blinks.
void vga_draw_text(const VgaFont& font, const uint8_t* cells, const VgaTextState& state, uint32_t* pixels);
// Draws the 320x200 frame through the DAC (6 bits a component) into
// VGA_FRAME_W x VGA_FRAME_H pixels.
void vga_draw_frame(const uint8_t* frame, const uint8_t* dac, uint32_t* pixels);

// Where a screen of screen_w x screen_h goes in an area of area_w x area_h:
// scaled by the largest whole factor that fits, centred. In an area smaller
// than the screen it is shrunk to fit, keeping its shape.
struct VgaPlacement {
    int x, y, w, h;
};
VgaPlacement vga_place(int screen_w, int screen_h, int area_w, int area_h);
