// The reserved block of embedview's static data that holds the thanks line,
// so that doxpack can give a made viewer an author's own: two blocks of
// THANKS_BLOCK_SIZE bytes (the colour-coded line, NUL-terminated, from the
// first byte, at most THANKS_LINE_MAX bytes so that it stays in the first
// block; the digit "2" at the start of the second) and the 16-byte end
// marker "THANKS".
#pragma once

#include <cstddef>

constexpr size_t THANKS_BLOCK_SIZE = 256;
constexpr size_t THANKS_BLOCK_COUNT = 2;
constexpr size_t THANKS_LINE_MAX = THANKS_BLOCK_SIZE - 1;  // bytes before the NUL
constexpr const char* THANKS_AREA_MARKER = "THANKS";

struct ThanksArea {
    char line[THANKS_BLOCK_SIZE];
    char block2[THANKS_BLOCK_SIZE];
    char marker[16];
};
static_assert(sizeof(ThanksArea) == THANKS_BLOCK_SIZE * THANKS_BLOCK_COUNT + 16, "no padding");

extern const ThanksArea thanks_area;
