// The key vocabulary of the PC: scan codes of the US PC keyboard, and the
// one rule that turns an extended key into the programs' KeyCode.
//
// Every table of keys in the tree (the programs' commands, the terminal's
// sequences and terminfo names, the fuzz targets, the tests) names its keys
// with these constants; no other file spells a scan code as a number.
#pragma once

#include <cstdint>

// Scan codes (set 1, make codes) of the keys that the programs and the
// presenters deal with.
enum PcScan : uint8_t {
    SCAN_NONE = 0x00,
    SCAN_ESC = 0x01,
    SCAN_1 = 0x02,       // first key of the digit row, "1" to "="
    SCAN_CTRL_2 = 0x03,  // Ctrl+2 gives the character 0
    SCAN_BACKSPACE = 0x0E,
    SCAN_TAB = 0x0F,
    SCAN_Q = 0x10,  // first key of the row "q" to "]"
    SCAN_ENTER = 0x1C,
    SCAN_A = 0x1E,          // first key of the row "a" to "`"
    SCAN_BACKSLASH = 0x2B,  // first key of the row "\\" to "/"
    SCAN_SPACE = 0x39,
    SCAN_F1 = 0x3B,
    SCAN_F2 = 0x3C,
    SCAN_F3 = 0x3D,
    SCAN_F4 = 0x3E,
    SCAN_F5 = 0x3F,
    SCAN_F6 = 0x40,
    SCAN_F7 = 0x41,
    SCAN_F8 = 0x42,
    SCAN_F9 = 0x43,
    SCAN_F10 = 0x44,
    SCAN_HOME = 0x47,
    SCAN_UP = 0x48,
    SCAN_PGUP = 0x49,
    SCAN_LEFT = 0x4B,
    SCAN_RIGHT = 0x4D,
    SCAN_END = 0x4F,
    SCAN_DOWN = 0x50,
    SCAN_PGDN = 0x51,
    SCAN_INS = 0x52,
    SCAN_DEL = 0x53,
};

// The function keys F1..F10 by number (1..10); SCAN_NONE outside.
constexpr uint8_t pc_scan_function_key(int n) {
    return (n >= 1 && n <= 10) ? static_cast<uint8_t>(SCAN_F1 + n - 1) : uint8_t{SCAN_NONE};
}

// KeyCode: the character code of an ordinary key, or KEY_EXTENDED_BASE plus
// the scan code of an extended key (one that the BIOS gives as character 0).
using KeyCode = int;
constexpr KeyCode KEY_EXTENDED_BASE = 100;
constexpr KeyCode key_extended(uint8_t scan) { return KEY_EXTENDED_BASE + scan; }

// Ordinary keys by their character code.
constexpr KeyCode KEY_CTRL_A = 1;
constexpr KeyCode KEY_BACKSPACE = 8;
constexpr KeyCode KEY_ENTER = 13;
constexpr KeyCode KEY_CTRL_X = 24;
constexpr KeyCode KEY_ESC = 27;
constexpr KeyCode KEY_SPACE = 32;

// Extended keys.
constexpr KeyCode KEY_F1 = key_extended(SCAN_F1);
constexpr KeyCode KEY_F2 = key_extended(SCAN_F2);
constexpr KeyCode KEY_F6 = key_extended(SCAN_F6);
constexpr KeyCode KEY_HOME = key_extended(SCAN_HOME);
constexpr KeyCode KEY_UP = key_extended(SCAN_UP);
constexpr KeyCode KEY_PGUP = key_extended(SCAN_PGUP);
constexpr KeyCode KEY_LEFT = key_extended(SCAN_LEFT);
constexpr KeyCode KEY_RIGHT = key_extended(SCAN_RIGHT);
constexpr KeyCode KEY_END = key_extended(SCAN_END);
constexpr KeyCode KEY_DOWN = key_extended(SCAN_DOWN);
constexpr KeyCode KEY_PGDN = key_extended(SCAN_PGDN);
constexpr KeyCode KEY_DEL = key_extended(SCAN_DEL);

static_assert(KEY_F1 == 159 && KEY_F2 == 160 && KEY_HOME == 171 && KEY_UP == 172 && KEY_PGUP == 173 &&
              KEY_END == 179 && KEY_DOWN == 180 && KEY_PGDN == 181);
