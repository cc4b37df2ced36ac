// The 320x200 frame of mode 13h on the terminal.
#pragma once

#include <string>

#include "platform/terminal/term.h"

// Whether the terminal can show the frame at all.
bool graphics_available(ColorMode mode);
void graphics_set_terminal_size(int cols, int rows);
// Forget what was shown (the next present draws the whole picture).
void graphics_invalidate();
// Appends what the terminal needs to show the current frame and DAC.
void graphics_present(std::string& out, ColorMode mode, int ox, int oy);
