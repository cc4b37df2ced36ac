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

// A key of the window (an SDL key code with its modifiers) as the PC's
// (character, scan code) pair; false for a key that is no PC key or that
// arrives as text instead.
bool window_key_to_pc(int32_t sdl_key, uint16_t sdl_mods, uint8_t* ch, uint8_t* scan);
