// Key input: key sets (with "x..y" ranges) and the filtered key read.
#include <cstring>

#include "textwin/textwin.h"

int key_in_set(uint8_t ch, const char* set) {
    const int len = static_cast<int>(std::strlen(set));
    const int8_t sch = static_cast<int8_t>(ch);
    for (int i = 0; i < len; ++i) {
        // Two dots with a character on each side open a range; a dot at the
        // very start has no lower bound and counts as a plain member.
        if (set[i] == '.' && i >= 1 && i <= len - 3 && set[i + 1] == '.') {
            const int8_t low = static_cast<int8_t>(set[i - 1]);
            const int8_t high = static_cast<int8_t>(set[i + 2]);
            if (sch > low && sch < high) return i + 1;
            ++i;  // the loop's step lands on the upper bound, a plain member
            continue;
        }
        if (static_cast<uint8_t>(set[i]) == ch) return i + 1;
    }
    return 0;
}

KeyCode key_read(const char* normal_set, const char* ext_set, int upcase) {
    for (;;) {
        int code = con_getkey();
        if (code != 0) {
            if (upcase && code >= 'a' && code <= 'z') code = code - 'a' + 'A';
            if (key_in_set(static_cast<uint8_t>(code), normal_set)) return code;
        } else {
            int scan = con_getkey();
            if (key_in_set(static_cast<uint8_t>(scan), ext_set)) return key_extended(static_cast<uint8_t>(scan));
        }
        // Keys outside both sets are dropped silently.
    }
}
