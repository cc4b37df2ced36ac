/*
 * Turns a PSF font, text cells or a 320x200 indexed frame into 32-bit pixels, keeping nothing
 * between calls. vga_font_parse fills the glyph rows that vga_draw_text reads. For text,
 * vga_text_state first settles the blink phases and the cursor for one moment, so equal states
 * over equal cells and font give the same picture. vga_ms_to_next_blink tells how long until a
 * phase flips.
 */
#include "platform/window/vga.h"

#include <algorithm>
#include <cstring>

namespace {

// Built byte by byte, so p needs no alignment and the host's byte order does not matter.
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

bool fail(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

// A DAC component (0-63) as 8 bits, the top bits repeated below.
uint32_t dac8(uint8_t v) { return static_cast<uint32_t>((v & 0x3F) << 2 | (v & 0x3F) >> 4); }

}  // namespace

bool vga_font_parse(const uint8_t* data, size_t len, VgaFont* font, std::string* error) {
    size_t offset = 0, count = 0, bytes_per_glyph = 0;
    if (len >= 4 && data[0] == 0x36 && data[1] == 0x04) {  // version 1: 8 pixels wide
        count = (data[2] & 0x01) ? 512 : 256;
        bytes_per_glyph = data[3];
        if (bytes_per_glyph != 16) return fail(error, "the font's glyphs are not 16 lines tall");
        offset = 4;
    } else if (len >= 32 && le32(data) == 0x864AB572u) {  // version 2
        // The header gives its own size, so glyphs are found behind a longer header too.
        offset = le32(data + 8);
        count = le32(data + 16);
        bytes_per_glyph = le32(data + 20);
        if (le32(data + 24) != 16 || le32(data + 28) != 8 || bytes_per_glyph != 16)
            return fail(error, "the font's glyphs are not 8x16");
    } else {
        return fail(error, "not a PSF font");
    }
    if (count < 256) return fail(error, "the font has fewer than 256 glyphs");
    // offset is checked first, or the subtraction would wrap around. Only the first 256 glyphs are
    // needed, 4096 bytes, even when the font has 512.
    if (offset > len || len - offset < 256 * bytes_per_glyph) return fail(error, "the font is cut short");
    std::memcpy(font->rows, data + offset, sizeof font->rows);
    return true;
}

// Bit 5 of start, or a start below the end line on the screen, hides the cursor; first and last
// are then left untouched.
bool vga_cursor_lines(uint8_t start, uint8_t end, int* first, int* last) {
    if (start & 0x20) return false;
    int s = start & 0x1F, e = end & 0x1F;
    if (s > e) return false;
    if (e < 8) {
        // A shape for 8 scan lines: an underline stays on the cell's last
        // two lines, anything else scales to the 16 lines.
        if (e != s + 1) s = (s + 1) * VGA_CELL_H / 8 - 1;
        else s = (e + 1) * VGA_CELL_H / 8 - 2;
        // Must follow the lines above, which read the unscaled e. Shape 6-7 becomes 14-15, and 4-7
        // becomes 9-15.
        e = (e + 1) * VGA_CELL_H / 8 - 1;
    }
    *first = std::min(s, VGA_CELL_H - 1);
    *last = std::min(e, VGA_CELL_H - 1);
    return true;
}

namespace {

bool any_blinking_cell(const PcSnapshot& snap) {
    if (snap.intensity) return false;
    const uint8_t* cells = snap.text;
    for (int i = 0; i < PC_TEXT_CELLS; ++i)
        if (cells[2 * i + 1] & 0x80) return true;
    return false;
}

}  // namespace

VgaTextState vga_text_state(const PcSnapshot& snap, int64_t t) {
    VgaTextState s;
    s.intensity = snap.intensity;
    // Without blinking cells this stays true, so the state does not change with t and causes no
    // needless redraw.
    s.blink_visible = !any_blinking_cell(snap) || (t / VGA_BLINK_HALF_MS) % 2 == 0;
    if (snap.cursor_shown && vga_cursor_lines(snap.cursor_start, snap.cursor_end, &s.cursor_first, &s.cursor_last)) {
        s.cursor_on = (t / VGA_CURSOR_HALF_MS) % 2 == 0;
        s.cursor_row = snap.cursor_row;
        s.cursor_col = snap.cursor_col;
    } else {
        s.cursor_first = s.cursor_last = 0;
    }
    return s;
}

// The nearer of the two phase ends: at t = 300 the cursor flips in 99 ms and the characters in
// 234, so 99 is returned.
int vga_ms_to_next_blink(const PcSnapshot& snap, int64_t t) {
    if (snap.mode == 0x13) return -1;
    int next = -1;
    for (const int half : {snap.cursor_shown ? VGA_CURSOR_HALF_MS : 0,
                           any_blinking_cell(snap) ? VGA_BLINK_HALF_MS : 0})
        if (half > 0 && (next < 0 || half - t % half < next)) next = static_cast<int>(half - t % half);
    return next;
}

void vga_draw_text(const VgaFont& font, const uint8_t* cells, const VgaTextState& state, uint32_t* pixels) {
    for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < 80; ++col) {
            const uint8_t ch = cells[2 * (row * 80 + col)];
            const uint8_t attr = cells[2 * (row * 80 + col) + 1];
            const uint32_t fg = vga_text_colors[attr & 0x0F];
            // Attribute 0x9E gives background 1 and blinks, or background 9 and steady with
            // intensity.
            const uint32_t bg = vga_text_colors[(attr >> 4) & (state.intensity ? 0x0F : 0x07)];
            const bool shown = !(attr & 0x80) || state.intensity || state.blink_visible;
            // The line-drawing characters 0xC0-0xDF carry their last column
            // into the ninth, so that their lines join.
            const bool line_char = ch >= 0xC0 && ch <= 0xDF;
            const bool cursor_here = state.cursor_on && row == state.cursor_row && col == state.cursor_col;
            uint32_t* cell = pixels + (row * VGA_CELL_H) * VGA_TEXT_W + col * VGA_CELL_W;
            for (int y = 0; y < VGA_CELL_H; ++y) {
                unsigned bits = shown ? font.rows[ch][y] : 0;
                bits = bits << 1 | (line_char ? (bits & 1) : 0);  // nine pixels, bit 8 leftmost
                // Comes after the blink, so the cursor shows even over a character in its hidden
                // phase.
                if (cursor_here && y >= state.cursor_first && y <= state.cursor_last) bits = 0x1FF;
                uint32_t* line = cell + y * VGA_TEXT_W;
                for (int x = 0; x < VGA_CELL_W; ++x) line[x] = (bits >> (8 - x)) & 1 ? fg : bg;
            }
        }
    }
}

void vga_draw_frame(const uint8_t* frame, const uint8_t* dac, uint32_t* pixels) {
    uint32_t colors[256];
    for (int i = 0; i < 256; ++i)
        colors[i] = dac8(dac[3 * i]) << 16 | dac8(dac[3 * i + 1]) << 8 | dac8(dac[3 * i + 2]);
    for (int y = 0; y < VGA_FRAME_H; ++y) {
        // The source line whose span holds this line's centre.
        const int sy = (2 * y + 1) * 200 / (2 * VGA_FRAME_H);
        const uint8_t* src = frame + sy * 320;
        uint32_t* line = pixels + y * VGA_FRAME_W;
        for (int x = 0; x < VGA_FRAME_W; ++x) line[x] = colors[src[x / 2]];
    }
}

// Whole division makes k 0 when either side is too small. A 720x400 screen in 1500x900 gets k = 2:
// 1440x800 at (30, 50).
VgaPlacement vga_place(int screen_w, int screen_h, int area_w, int area_h) {
    int k = std::min(area_w / screen_w, area_h / screen_h);
    int w = screen_w * k, h = screen_h * k;
    if (k < 1) {  // shrink, keeping the shape
        // Compares the two ratios by cross-multiplying, in 64 bits against overflow; the tighter
        // side fills its area. 720x400 in 360x400 becomes 360x200 at (0, 100).
        if (static_cast<int64_t>(area_w) * screen_h <= static_cast<int64_t>(area_h) * screen_w) {
            w = area_w;
            h = static_cast<int>(static_cast<int64_t>(area_w) * screen_h / screen_w);
        } else {
            h = area_h;
            w = static_cast<int>(static_cast<int64_t>(area_h) * screen_w / screen_h);
        }
    }
    return VgaPlacement{(area_w - w) / 2, (area_h - h) / 2, w, h};
}
