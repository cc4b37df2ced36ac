// The one-line input field: a text edited in a field of a given width inside
// a window, ended by Enter or ESC, or by a leave key pressed first.
#include <cstring>

#include "textwin/textwin.h"

namespace {

constexpr int EDIT_MAX = 81;  // longest text the working copy holds

// Enter, Backspace, ESC and every character from blank to "~".
const char ORDINARY_KEYS[] = "\r\x08\x1bS ..~";
// The edit keys: Home, Left, Right, End, Del.
const char EDIT_KEYS[] = {SCAN_HOME, SCAN_LEFT, SCAN_RIGHT, SCAN_END, SCAN_DEL, '\0'};
// The keys of the first read: F1-F6 (a range), Up, PgUp, Down, PgDn, then
// the edit keys.
const char FIRST_KEYS[] = {SCAN_F1,   '.',       '.',       SCAN_F6,   SCAN_UP,    SCAN_PGUP, SCAN_DOWN,
                           SCAN_PGDN, SCAN_HOME, SCAN_LEFT, SCAN_RIGHT, SCAN_END, SCAN_DEL,  '\0'};

// The leave keys as key codes: F1-F6, Up, PgUp, Down, PgDn.
const KeyCode LEAVE_KEYS[] = {KEY_F1,
                              KEY_F2,
                              key_extended(SCAN_F3),
                              key_extended(SCAN_F4),
                              key_extended(SCAN_F5),
                              KEY_F6,
                              KEY_UP,
                              KEY_PGUP,
                              KEY_DOWN,
                              KEY_PGDN};

bool is_leave_key(KeyCode key) {
    for (KeyCode k : LEAVE_KEYS)
        if (k == key) return true;
    return false;
}

// The state of one edit.
struct LineEdit {
    Window* w;
    int16_t col, row, width;
    int16_t room;  // characters the field can take: width, at most EDIT_MAX
    char text[EDIT_MAX + 1];
    int16_t len;
    int16_t i;  // cursor index in the text, 0 to room - 1
};

void draw_field(LineEdit* e) { win_puts_padded(e->w, e->text, e->col, e->row, e->width, 0); }

void remove_at(LineEdit* e, int16_t at) {
    std::memmove(e->text + at, e->text + at + 1, static_cast<size_t>(e->len - at));
    --e->len;
}

void type_char(LineEdit* e, char ch) {
    if (e->room <= 0) return;  // a field without cells takes nothing
    if (e->i == e->len) {
        // At the end of the text: appended, shown in the cell under the cursor.
        e->text[e->i] = ch;
        e->text[e->i + 1] = '\0';
        ++e->len;
        win_putc(e->w, static_cast<uint8_t>(ch), 0, e->row);
    } else {
        // Inside the text: inserted; a full field drops its last character.
        int16_t n = e->len < EDIT_MAX ? static_cast<int16_t>(e->len + 1) : EDIT_MAX;
        std::memmove(e->text + e->i + 1, e->text + e->i, static_cast<size_t>(n - 1 - e->i));
        e->text[e->i] = ch;
        e->text[n] = '\0';
        e->len = n;
        if (e->len > e->room) {
            e->text[e->room] = '\0';
            e->len = e->room;
        }
        draw_field(e);
    }
    if (e->i < e->room - 1) ++e->i;
}

void handle_key(LineEdit* e, KeyCode key) {
    switch (key) {
        case KEY_BACKSPACE:
            if (e->i > 0) {
                --e->i;
                remove_at(e, e->i);
                draw_field(e);
            } else {
                con_bell();
            }
            break;
        case KEY_HOME:
            e->i = 0;
            break;
        case KEY_LEFT:
            if (e->i > 0)
                --e->i;
            else
                con_bell();
            break;
        case KEY_RIGHT:
            if (e->i < e->len && e->i < e->room - 1)
                ++e->i;
            else
                con_bell();
            break;
        case KEY_END:
            if (e->len < e->room)
                e->i = e->len;
            else
                e->i = e->room > 0 ? static_cast<int16_t>(e->room - 1) : 0;
            break;
        case KEY_DEL:
            if (e->i < e->len) remove_at(e, e->i);
            draw_field(e);
            break;
        default:
            if (key >= 32 && key <= 126) type_char(e, static_cast<char>(key));
            break;
    }
}

}  // namespace

int text_has_unprintable(const char* s) {
    for (; *s; ++s) {
        uint8_t b = static_cast<uint8_t>(*s);
        if (b < 32 || b > 126) return 1;
    }
    return 0;
}

char* text_pad_blanks(char* s, int16_t n) {
    int len = static_cast<int>(std::strlen(s));
    if (len < n) {
        std::memset(s + len, ' ', static_cast<size_t>(n - len));
        s[n] = '\0';
    }
    return s;
}

int win_edit_line(Window* w, char* text, int16_t col, int16_t row, int16_t width, int pad) {
    con_cursor(CURSOR_NORMAL);
    w->attr = make_attr(win_field_fg, win_field_bg);

    if (text_has_unprintable(text)) text[0] = '\0';

    LineEdit e;
    e.w = w;
    e.col = col;
    e.row = row;
    e.width = width;
    e.room = width < 0 ? 0 : width > EDIT_MAX ? EDIT_MAX : width;
    size_t len = std::strlen(text);
    if (len > EDIT_MAX) len = EDIT_MAX;  // a longer text is cut to what the copy holds
    std::memcpy(e.text, text, len);
    e.text[len] = '\0';
    e.len = static_cast<int16_t>(len);
    e.i = 0;

    draw_field(&e);
    win_goto(w, col, row);

    KeyCode key = key_read(ORDINARY_KEYS, FIRST_KEYS, 0);
    if (key != KEY_ENTER && key != KEY_ESC && !is_leave_key(key)) {
        for (;;) {
            handle_key(&e, key);
            win_goto(w, static_cast<int16_t>(col + e.i), row);
            key = key_read(ORDINARY_KEYS, EDIT_KEYS, 0);
            if (key == KEY_ENTER || key == KEY_ESC) break;
        }
    }

    if (key == KEY_ENTER) std::memcpy(text, e.text, static_cast<size_t>(e.len) + 1);
    if (pad) text_pad_blanks(text, width);

    w->attr = make_attr(w->fg, w->bg);
    con_cursor(CURSOR_NONE);
    return key == KEY_ESC ? 0 : 1;
}
