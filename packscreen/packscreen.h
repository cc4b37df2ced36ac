// The packed screen decoder shared by both programs.
#pragma once

#include <cstddef>
#include <cstdint>

// Decodes `length` packed bytes from src into the cell buffer dest (two bytes
// a cell). Cells at or beyond dest_cells are not written; nothing beyond
// src[length - 1] is read.
void unpack_screen(const uint8_t* src, uint8_t* dest, uint16_t length, size_t dest_cells = 2240);
