// embedview's packed screens, generated at build time from the sources in
// embedview/screens/.
#pragma once

#include <cstdint>

extern const uint8_t menu_screen[];
extern const uint16_t menu_screen_len;
extern const uint8_t closing_screen[];
extern const uint16_t closing_screen_len;
