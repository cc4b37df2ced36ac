/*
 * Splits each reserved area into its two-byte length and the packed bytes behind it.
 */
#include "embedview/screens.h"

namespace {

// Low byte first: 0x34, 0x12 give 0x1234.
uint16_t area_length(const uint8_t* area) { return static_cast<uint16_t>(area[0] | (area[1] << 8)); }

}  // namespace

const uint8_t* const menu_screen = menu_screen_area + 2;
const uint16_t menu_screen_len = area_length(menu_screen_area);
const uint8_t* const closing_screen = closing_screen_area + 2;
const uint16_t closing_screen_len = area_length(closing_screen_area);
