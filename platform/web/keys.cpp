// The page's keys as the PC's. A key arrives as the browser names it (the
// `key` of a keydown: "ArrowUp", "F1", or the character typed, in the
// keyboard's own layout); this table gives the keys that carry no character
// or that the PC codes otherwise.
#include <cstring>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/utf8.h"
#include "platform/web/web.h"

namespace {

struct PageKey {
    const char* name;
    uint8_t ch;
    uint8_t scan;
};

constexpr PageKey page_keys[] = {
    {"Escape", KEY_ESC, SCAN_ESC},   {"Enter", KEY_ENTER, SCAN_ENTER}, {"Backspace", KEY_BACKSPACE, SCAN_BACKSPACE},
    {"Tab", '\t', SCAN_TAB},         {"F1", 0, SCAN_F1},               {"F2", 0, SCAN_F2},
    {"F3", 0, SCAN_F3},              {"F4", 0, SCAN_F4},               {"F5", 0, SCAN_F5},
    {"F6", 0, SCAN_F6},              {"F7", 0, SCAN_F7},               {"F8", 0, SCAN_F8},
    {"F9", 0, SCAN_F9},              {"F10", 0, SCAN_F10},             {"Home", 0, SCAN_HOME},
    {"ArrowUp", 0, SCAN_UP},         {"PageUp", 0, SCAN_PGUP},         {"ArrowLeft", 0, SCAN_LEFT},
    {"ArrowRight", 0, SCAN_RIGHT},   {"End", 0, SCAN_END},             {"ArrowDown", 0, SCAN_DOWN},
    {"PageDown", 0, SCAN_PGDN},      {"Insert", 0, SCAN_INS},          {"Delete", 0, SCAN_DEL},
};

// The one character that a UTF-8 text holds, or -1 when it holds another
// count of characters.
long single_character(const char* utf8) {
    const auto* text = reinterpret_cast<const uint8_t*>(utf8);
    const size_t size = std::strlen(utf8);
    char32_t c;
    if (size == 0 || utf8_decode(text, size, 0, &c) != size) return -1;
    return static_cast<long>(c);
}

}  // namespace

bool web_key_to_pc(const char* key, int mods, uint8_t* ch, uint8_t* scan) {
    if (mods & (WEB_MOD_ALT | WEB_MOD_META)) return false;  // the PC programs take no Alt keys
    for (const PageKey& k : page_keys)
        if (std::strcmp(k.name, key) == 0) {
            *ch = k.ch;
            *scan = k.scan;
            return true;
        }
    const long c = single_character(key);
    if (c < 0) return false;  // "Shift", "CapsLock", "Unidentified" and the like
    if (mods & WEB_MOD_CTRL) {
        // Ctrl with a letter: the control code, on the letter's key. Ctrl+2
        // is the character 0.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            *ch = static_cast<uint8_t>((c | 0x20) - 'a' + 1);
            *scan = us_scan_code(*ch);
            return true;
        }
        if (c == '2') {
            *ch = 0;
            *scan = SCAN_CTRL_2;
            return true;
        }
        return false;
    }
    const int b = cp437_from_unicode(static_cast<char32_t>(c));
    if (b < 0x20) return false;
    *ch = static_cast<uint8_t>(b);
    *scan = b < 0x80 ? us_scan_code(*ch) : 0;
    return true;
}
