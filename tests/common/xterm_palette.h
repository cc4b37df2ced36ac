// xterm's 256-colour palette above the 16 basic colours, for tests that
// judge the colours a program chose (the emulator of the tests has a
// palette of its own there).
#pragma once

// The colour of palette index 16-255 as 0xRRGGBB.
inline int xterm_rgb(int index) {
    if (index >= 232) {
        int v = 8 + 10 * (index - 232);
        return v << 16 | v << 8 | v;
    }
    static const int level[6] = {0, 95, 135, 175, 215, 255};
    int i = index - 16;
    return level[i / 36] << 16 | level[i / 6 % 6] << 8 | level[i % 6];
}
