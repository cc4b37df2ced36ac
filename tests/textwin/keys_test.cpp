// Key sets and the filtered key read.
#include "tests/common/keys.h"
#include "tests/textwin/textwin_fixture.h"

namespace {

using KeysTest = TextwinTest;

TEST_F(KeysTest, KeyInSet) {
    struct Case {
        const char* set;
        uint8_t ch;
        int result;
    } cases[] = {
        {";..@HIPQ", ';', 1},  {";..@HIPQ", '<', 2}, {";..@HIPQ", '?', 2},
        {";..@HIPQ", '@', 4},  {";..@HIPQ", 'H', 5}, {";..@HIPQ", 'Q', 8},
        {";..@HIPQ", 'A', 0},  {";..@HIPQ", '.', 0},
        {"\r\x08\x1bS ..~", 'S', 4}, {"\r\x08\x1bS ..~", ' ', 5}, {"\r\x08\x1bS ..~", 'a', 6},
        {"\r\x08\x1bS ..~", '~', 8}, {"\r\x08\x1bS ..~", 127, 0}, {"\r\x08\x1bS ..~", 200, 0},
        {"\r\x08\x1bS ..~", '\r', 1},
        {"a..", 'a', 1},  {"a..", '.', 2},  {"a..", 'b', 0},  // dots at the end are members
        {"a.bc", 'a', 1}, {"a.bc", '.', 2}, {"a.bc", 'b', 3}, {"a.bc", 'c', 4}, {"a.bc", 'd', 0},
        {"..x", '.', 1},  // a leading dot has no lower bound: a plain member
        {"", 'a', 0},     {"", 0, 0},
        {"GKMOS", 'M', 3}, {"GKMOS", 'H', 0},
        {"!..~", '!', 1}, {"!..~", 'm', 2}, {"!..~", ' ', 0}, {"!..~", 0xB0, 0},
        // Ranges compare as signed bytes: 0xF5 is -11, inside -16..16; 'b' is
        // above a bound of 0xC8 (-56).
        {"\xF0..\x10", 0x05, 2}, {"\xF0..\x10", 0xF5, 2}, {"\xF0..\x10", 0x20, 0}, {"a..\xC8", 'b', 0},
    };
    for (const Case& c : cases) EXPECT_EQ(key_in_set(c.ch, c.set), c.result) << c.set << " " << int(c.ch);
}

TEST_F(KeysTest, KeyRead) {
    const std::string up_down = scan_set({SCAN_UP, SCAN_DOWN});
    struct Case {
        const char* normal;
        std::string ext;   // scan codes of the extended keys taken
        int upcase;
        std::string keys;  // key script
        KeyCode result;
        size_t keys_left;
    } cases[] = {
        {"\r", up_down, 1, "hpx" + K_ENTER, KEY_ENTER, 0},  // h and p become H and P, tested against "\r"
        {"\r", up_down, 1, K_F1 + K_UP, KEY_UP, 0},
        {"\r", up_down, 1, K_DOWN + K_ENTER, KEY_DOWN, 1},
        {"Y", "", 1, "ny", 'Y', 0},
        {"y", "", 0, "Yy", 'y', 0},
        {"\x1b", "", 0, K_UP + K_DOWN + K_F2 + K_ESC, KEY_ESC, 0},  // the empty set drops every extended key
        {"x", "", 0, ext_key(SCAN_ENTER) + "x", 'x', 0},  // the extended key of Enter's scan code is not Enter
        {"\r", scan_set({SCAN_ENTER}), 0, ext_key(SCAN_ENTER), key_extended(SCAN_ENTER), 0},
        {"\r\x08\x1bS ..~", scan_set({SCAN_HOME, SCAN_LEFT, SCAN_RIGHT, SCAN_END, SCAN_DEL}), 0, K_PGUP + "~", '~', 0},
    };
    for (const Case& c : cases) {
        headless_reset();
        push_keys(c.keys);
        EXPECT_EQ(key_read(c.normal, c.ext.c_str(), c.upcase), c.result) << c.normal;
        EXPECT_EQ(headless_keys_left(), c.keys_left) << c.normal;
        EXPECT_TRUE(headless_console().empty());  // dropped keys make no sound
    }
}

TEST_F(KeysTest, KeyReadWaitsUntilAnAcceptedKeyComes) {
    push_keys("abc");
    int status = exit_status_of([] { key_read("\r", "", 0); });
    EXPECT_EQ(status, -1000);  // it waited for more keys after dropping all three
}

}  // namespace
