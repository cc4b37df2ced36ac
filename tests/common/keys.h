// Keys for the tests, named with platform/keys.h: the PC's key pairs that
// the headless presenter queues, and the bytes that a terminal sends.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/pc.h"

// The key pair of an ordinary key: its character and the scan code of the
// US keyboard's key for it.
inline PcKey pc_key(uint8_t ch) { return PcKey{ch, us_scan_code(ch)}; }
// The key pair of an extended key: character 0 and the scan code.
inline PcKey pc_ext(uint8_t scan) { return PcKey{0, scan}; }

// A set of extended keys as the key filters take it: one character per
// scan code.
inline std::string scan_set(std::initializer_list<uint8_t> scans) {
    std::string set;
    for (uint8_t s : scans) set.push_back(static_cast<char>(s));
    return set;
}

// The bytes that xterm (TERM=xterm-256color, cursor keys in normal mode)
// sends for the key with this scan code; "" for a key not listed.
inline std::string term_key(uint8_t scan) {
    switch (scan) {
    case SCAN_ESC: return "\x1b";
    case SCAN_BACKSPACE: return "\x7f";
    case SCAN_TAB: return "\t";
    case SCAN_ENTER: return "\r";
    case SCAN_SPACE: return " ";
    case SCAN_F1: return "\x1bOP";
    case SCAN_F2: return "\x1bOQ";
    case SCAN_F3: return "\x1bOR";
    case SCAN_F4: return "\x1bOS";
    case SCAN_F5: return "\x1b[15~";
    case SCAN_F6: return "\x1b[17~";
    case SCAN_F7: return "\x1b[18~";
    case SCAN_F8: return "\x1b[19~";
    case SCAN_F9: return "\x1b[20~";
    case SCAN_F10: return "\x1b[21~";
    case SCAN_HOME: return "\x1b[H";
    case SCAN_UP: return "\x1b[A";
    case SCAN_PGUP: return "\x1b[5~";
    case SCAN_LEFT: return "\x1b[D";
    case SCAN_RIGHT: return "\x1b[C";
    case SCAN_END: return "\x1b[F";
    case SCAN_DOWN: return "\x1b[B";
    case SCAN_PGDN: return "\x1b[6~";
    case SCAN_INS: return "\x1b[2~";
    case SCAN_DEL: return "\x1b[3~";
    default: return "";
    }
}

// The bytes of `count` presses of that key.
inline std::string term_keys(uint8_t scan, int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes += term_key(scan);
    return bytes;
}
