// The page's keys (the `key` of a keydown, with its modifiers) as the PC's.
#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/web/web.h"

namespace {

struct Case {
    const char* key;
    int mods;
    bool taken;
    uint8_t ch, scan;
};

const Case cases[] = {
    {"ArrowDown", 0, true, 0, SCAN_DOWN},
    {"PageUp", 0, true, 0, SCAN_PGUP},
    {"F1", 0, true, 0, SCAN_F1},
    {"F10", 0, true, 0, SCAN_F10},
    {"Escape", 0, true, 27, SCAN_ESC},
    {"Enter", 0, true, 13, SCAN_ENTER},
    {"Backspace", 0, true, 8, SCAN_BACKSPACE},
    {"a", 0, true, 'a', SCAN_A},
    {"A", 0, true, 'A', SCAN_A},
    {" ", 0, true, ' ', SCAN_SPACE},
    {"1", 0, true, '1', SCAN_1},
    {"\xC3\xA9", 0, true, 0x82, 0},  // é: in code page 437, on no US key
    {"x", WEB_MOD_CTRL, true, 24, us_scan_code('x')},  // Ctrl-X, the programs' stop, on the X key
    {"X", WEB_MOD_CTRL, true, 24, us_scan_code('x')},
    {"2", WEB_MOD_CTRL, true, 0, SCAN_CTRL_2},
    {"5", WEB_MOD_CTRL, false, 0, 0},
    {"x", WEB_MOD_ALT, false, 0, 0},  // the programs take no Alt keys
    {"ArrowUp", WEB_MOD_META, false, 0, 0},
    {"Shift", 0, false, 0, 0},
    {"Unidentified", 0, false, 0, 0},
    {"F11", 0, false, 0, 0},
    {"\xE2\x82\xAC", 0, false, 0, 0},  // the euro sign: not in code page 437
    {"\xC3", 0, false, 0, 0},          // a cut-off character
    {"ab", 0, false, 0, 0},
    {"", 0, false, 0, 0},
};

TEST(WebKeys, TableOfPageKeys) {
    for (const Case& c : cases) {
        uint8_t ch = 0xEE, scan = 0xEE;
        const bool taken = web_key_to_pc(c.key, c.mods, &ch, &scan);
        EXPECT_EQ(taken, c.taken) << c.key << " mods " << c.mods;
        if (taken && c.taken) {
            EXPECT_EQ(ch, c.ch) << c.key;
            EXPECT_EQ(scan, c.scan) << c.key;
        }
    }
}

}  // namespace
