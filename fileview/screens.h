// fileview's packed header screen, generated at build time from
// fileview/screens/header.scr.
#pragma once

#include <cstdint>

extern const uint8_t fv_header_screen[];
extern const uint16_t fv_header_screen_len;
