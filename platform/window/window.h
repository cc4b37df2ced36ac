// The window device on SDL2: the PC's screen as a VGA card draws it, keys
// and mouse from the window (see platform/device.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/device.h"

// Whether a window can be had: SDL2 loads, the display opens, the font is
// there. Called once, by the choice of device.
bool window_available();

extern const PcDevice pc_window_device;

// What TERM's terminfo entry says (platform/window/term_entry.cpp): for the
// choice of device (a terminal that cannot place its cursor cannot show the
// program) and for the colours of what the window leaves in the terminal.
struct TermEntry {
    bool found = false;              // TERM names an entry
    bool cursor_addressing = false;  // cup
    int colors = -1;
};
TermEntry term_entry();

// Where the window shows a screen of src_w x src_h pixels in its output of
// out_w x out_h, centred. In square pixels (DOX_ASPECT=square): enlarged by
// the largest whole factor that fits (see vga_place). At 4:3, as a VGA
// monitor showed text and frame alike: the largest 4:3 area that fits; the
// screen is enlarged by the whole factors kx, ky (without filtering), then
// stretched to the area with a linear filter.
struct WindowLayout {
    int x, y, w, h;
    int kx, ky;
};
WindowLayout window_layout(bool square, int src_w, int src_h, int out_w, int out_h);

// A key of the window (an SDL key code with its modifiers) as the PC's
// (character, scan code) pair; false for a key that is no PC key or that
// arrives as text instead.
bool window_key_to_pc(int32_t sdl_key, uint16_t sdl_mods, uint8_t* ch, uint8_t* scan);
