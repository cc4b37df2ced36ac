// ANSI art written by the tests: a SAUCE record, and a whole screen of
// cells in every attribute.
#pragma once

#include <string>

namespace ansi_art {

// The end-of-file byte and a SAUCE record for ANSI art: data type 1, 80
// columns, the iCE flag (bit 7 a bright background) as given.
inline std::string sauce(bool ice) {
    std::string s(128, '\0');
    s.replace(0, 7, "SAUCE00");
    s[94] = 1;
    s[95] = 1;
    s[96] = 80;
    s[105] = ice ? 1 : 0;
    return "\x1a" + s;
}

// The attribute of cell i (0-1999) of the screen below: every attribute,
// half of them with bit 7.
inline int screen_attr(int i) { return (i * 7 + i / 80) % 256; }

// 80x25 cells without line ends (the rows wrap): blanks, lower half blocks
// and letters, each in its own SGR sequence (5 for bit 7, 1 for a bright
// foreground).
inline std::string screen() {
    static const int ansi_of_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    std::string art;
    for (int i = 0; i < 2000; ++i) {
        const int attr = screen_attr(i), fg = attr & 15, bg = (attr >> 4) & 7;
        art += "\x1b[0;" + std::string(attr & 0x80 ? "5;" : "") + (fg >= 8 ? "1;" : "") +
               std::to_string(30 + ansi_of_pc[fg & 7]) + ";" + std::to_string(40 + ansi_of_pc[bg]) + "m";
        art.push_back(i % 5 == 0 ? ' ' : i % 5 == 1 ? '\xdc' : static_cast<char>('A' + i % 26));
    }
    return art;
}

}  // namespace ansi_art
