// The closing screen that doxpack gives a viewer of another document
// (doxpack/closing.scr, packed at build time).
#pragma once

#include <cstdint>

extern const uint8_t neutral_closing[];
extern const uint16_t neutral_closing_len;
