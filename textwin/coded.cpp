// Colour-coded text: "|" and two bytes read as a decimal number switch the
// colour of the characters that follow.
#include "textwin/textwin.h"

namespace {

constexpr char CODE_MARK = '|';
constexpr int BLINK_CODE = 16;  // stands for attribute bit 7: black blinking text
constexpr int16_t BLINK_COLOUR = 128;

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The number in the two bytes of a code, read like a string-to-integer
// conversion: blanks skipped, an optional sign, digits up to the first
// non-digit; no digits give 0.
int16_t code_value(const char* p) {
    int k = 0;
    while (k < 2 && is_space(p[k])) ++k;
    bool negative = false;
    if (k < 2 && (p[k] == '+' || p[k] == '-')) {
        negative = p[k] == '-';
        ++k;
    }
    int value = 0;
    while (k < 2 && is_digit(p[k])) value = value * 10 + (p[k++] - '0');
    return static_cast<int16_t>(negative ? -value : value);
}

// Whether the code at p (pointing at the mark) is complete. A mark with
// fewer than two bytes after it ends the string.
bool code_complete(const char* p) { return p[1] != '\0' && p[2] != '\0'; }

// The number of characters the string shows.
int16_t visible_length(const char* s) {
    int n = 0;
    for (const char* p = s; *p;) {
        if (*p == CODE_MARK) {
            if (!code_complete(p)) break;
            p += 3;
        } else {
            ++n;
            ++p;
        }
    }
    return static_cast<int16_t>(n);
}

}  // namespace

void win_puts_coded(Window* w, const char* s, int16_t col, int16_t row) {
    if (col == 0) col = static_cast<int16_t>(static_cast<int16_t>(w->width - visible_length(s)) / 2 + 1);
    int16_t colour = win_get_fg(w);
    for (const char* p = s; *p;) {
        if (*p == CODE_MARK) {
            if (!code_complete(p)) break;
            int16_t value = code_value(p + 1);
            colour = value == BLINK_CODE ? BLINK_COLOUR : value;
            p += 3;
        } else {
            win_putc_color(w, static_cast<uint8_t>(*p), col, row, colour, w->bg);
            col = static_cast<int16_t>(col + 1);
            ++p;
        }
    }
}
