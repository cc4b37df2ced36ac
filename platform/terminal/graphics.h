// The 320x200 frame of mode 13h on the terminal.
#pragma once

#include <string>

#include "platform/terminal/term.h"

enum class GraphicsKind { None, HalfBlocks, Sixel, Kitty };

void graphics_set_kind(GraphicsKind kind);
GraphicsKind graphics_kind();
// The terminal's size in cells and, where it says, in pixels (0: unknown).
void graphics_set_terminal_size(int cols, int rows, int pixel_width, int pixel_height);
// Forget what was shown (the next present draws the whole picture).
void graphics_invalidate();
// Appends what the terminal needs to show the current frame in the DAC's
// colours; nothing when they have not changed since the last time.
void graphics_present(std::string& out);
// Appends what takes a picture away again when the text screen comes back.
void graphics_leave(std::string& out);

// The pieces, for tests and benchmarks: the frame scaled by a whole factor
// as a sixel image, and as half blocks over cols x rows cells.
void graphics_encode_sixel(std::string& out, const uint8_t* frame, const uint8_t* dac, int scale);
void graphics_encode_half_blocks(std::string& out, const uint8_t* frame, const uint8_t* dac, int cols, int rows);
// The xterm-256 colour nearest to a 6-bit DAC colour.
int graphics_dac_to_256(const uint8_t* rgb);
