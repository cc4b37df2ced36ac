// The presenter for a window on SDL2: the PC's screen as a VGA card draws
// it, keys and mouse from the window. Its functions are those of
// platform/presenter.h under the prefix window_; platform/presenter_select.cpp
// chooses it or the terminal's at start.
#pragma once

#include <cstddef>
#include <cstdint>

// Whether a window can be had: SDL2 loads, the display opens, the font is
// there. Called once, by the choice of presenter.
bool window_available();

void window_wait(int timeout_ms);
void window_console_write(const uint8_t* data, size_t len);
void window_finish(int status);
int window_mouse_setup();
void window_mouse_enable();
void window_mode_changed(uint8_t mode);
uint8_t window_display_code();
uint64_t window_now_ms();

// A key of the window (an SDL key code with its modifiers) as the PC's
// (character, scan code) pair; false for a key that is no PC key or that
// arrives as text instead.
bool window_key_to_pc(int32_t sdl_key, uint16_t sdl_mods, uint8_t* ch, uint8_t* scan);
