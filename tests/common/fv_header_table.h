// The cells of fileview's header screen, as runs of one row: text, or one
// character repeated, in one attribute. Rows 7-22 (the blank text area in
// 18h) and the credit text of row 24 (columns 2-79, 74h) are not listed.
#pragma once

#include <cstdint>

struct HeaderSpan {
    int row, from, to;
    const char* text;  // nullptr: every cell holds fill
    uint8_t fill;
    uint8_t attr;
};

inline constexpr HeaderSpan kFvHeaderTable[] = {
    {1, 1, 80, nullptr, 0xDF, 0x7F},
    {2, 1, 7, nullptr, ' ', 0x7F},
    {2, 8, 12, "FILE:", 0, 0x74},
    {2, 13, 13, nullptr, 0xDD, 0x07},
    {2, 14, 25, nullptr, ' ', 0x07},
    {2, 26, 26, nullptr, 0xDE, 0x07},
    {2, 27, 33, nullptr, ' ', 0x77},
    {2, 34, 72, "COMMANDS:  [F1] - [F10] Load PCX Images", 0, 0x74},
    {2, 73, 80, nullptr, ' ', 0x74},
    {3, 1, 44, nullptr, ' ', 0x74},
    {3, 45, 73, "[S] Text Search [P] Print Dox", 0, 0x74},
    {3, 74, 80, nullptr, ' ', 0x74},
    {4, 1, 2, nullptr, ' ', 0x74},
    {4, 3, 3, nullptr, 0xDD, 0x07},
    {4, 4, 77, nullptr, ' ', 0x07},
    {4, 78, 78, nullptr, 0xDE, 0x07},
    {4, 79, 80, nullptr, ' ', 0x77},
    {5, 1, 80, nullptr, ' ', 0x77},
    {6, 1, 80, nullptr, 0xDF, 0x18},
    {23, 1, 80, nullptr, 0xDF, 0x7F},
    {24, 1, 1, nullptr, ' ', 0x7F},
    {24, 80, 80, nullptr, ' ', 0x74},
    {25, 1, 80, nullptr, 0xDC, 0x78},
};
