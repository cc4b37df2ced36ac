// embedview's packed screens. Each lies in a reserved area of the program
// (4 blocks of 4,096 bytes and a marker, generated at build time from the
// sources in embedview/screens/), which holds its length and its bytes, so
// that doxpack can give a built program other screens.
#pragma once

#include <cstdint>

extern const uint8_t menu_screen_area[16400];
extern const uint8_t closing_screen_area[16400];

// Read from the areas when the program starts.
extern const uint8_t* const menu_screen;
extern const uint16_t menu_screen_len;
extern const uint8_t* const closing_screen;
extern const uint16_t closing_screen_len;
