// The eight colour numbers of ANSI sequences (SGR 30-37 and 40-47, red
// first) against the PC's text attribute colours (blue first). The order
// swaps red and blue, so the one table maps either way; bright colours keep
// their bit 3 (PC 8-15, ANSI 90-97 or bold).
#pragma once

#include <cstdint>

inline constexpr uint8_t ansi_pc_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The PC colour (0-7) of ANSI colour n (0-7), and the ANSI colour of PC colour n.
constexpr int ansi_to_pc(int n) { return ansi_pc_colour[n & 7]; }
constexpr int pc_to_ansi(int n) { return ansi_pc_colour[n & 7]; }

static_assert(ansi_to_pc(1) == 4 && pc_to_ansi(1) == 4, "ANSI red is PC colour 4, PC blue ANSI colour 4");
static_assert(ansi_to_pc(pc_to_ansi(3)) == 3 && ansi_to_pc(pc_to_ansi(6)) == 6, "the table is its own inverse");
