// The text-window library: the screen model and console operations, windows
// with saved background, colour-coded text, key input, the line editor and
// the message box.
#pragma once

#include <cstdint>

#include "platform/keys.h"

// ------------------------------------------------------------ text screen
constexpr int16_t CURSOR_NONE = 0;
constexpr int16_t CURSOR_NORMAL = 2;

// The cell buffer: character then attribute, 80 x 25 visible cells plus the
// hidden rows below. Writers store through screen_put / screen_put_attr,
// which drop cells outside the buffer.
extern uint8_t* screen_cells;
void screen_put(int16_t cell, uint8_t ch, uint8_t attr);
void screen_put_attr(int16_t cell, uint8_t attr);
uint8_t screen_get_char(int16_t cell);
uint8_t screen_get_attr(int16_t cell);

int16_t cell_index(int16_t col, int16_t row);
int16_t make_attr(int16_t fg, int16_t bg);
[[noreturn]] void fatal_error(const char* message);

void con_clear();
void con_full_window();
void con_set_attr(uint8_t attr);
void con_set_color(int16_t color);
void con_set_background(int16_t color);
uint8_t con_get_attr();
void con_goto(int16_t col, int16_t row);
void con_printf(const char* format, ...);
void con_move_block(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t dest_left,
                    int16_t dest_top);
void con_cursor(int16_t shape);
void con_bell();
void con_delay(unsigned ms);
int con_getkey();
int con_key_waiting();

// ---------------------------------------------------------------- windows
struct Window {
    int16_t left, top, width, height, right, bottom, fg, bg, slot, pos, attr;
};

extern Window* screen_window;
extern uint8_t win_fill_char;
extern int16_t win_field_fg;
extern int16_t win_field_bg;

// With w null the record is taken from the heap (std::malloc); the caller
// gives it back with std::free. Null when no memory is left.
Window* win_init(Window* w, int16_t left, int16_t top, int16_t width, int16_t height, int16_t fg,
                 int16_t bg);
void win_open(Window* w, int16_t mode);
void win_save_cells(Window* w, int16_t slot);
void win_restore_cells(Window* w, int16_t slot);
void win_draw(Window* w);
void win_close(Window* w);
void win_clear(Window* w);
void win_goto(Window* w, int16_t col, int16_t row);
void win_putc(Window* w, uint8_t ch, int16_t col, int16_t row);
void win_putc_color(Window* w, uint8_t ch, int16_t col, int16_t row, int16_t fg, int16_t bg);
void win_highlight(Window* w, int16_t col, int16_t row, int16_t bg, int16_t len);
void win_puts(Window* w, const char* s, int16_t col, int16_t row);
void win_puts_color(Window* w, const char* s, int16_t col, int16_t row, int16_t fg, int16_t bg);
void win_puts_padded(Window* w, const char* s, int16_t col, int16_t row, int16_t size, uint8_t fill);
int16_t win_center_col(Window* w, const char* s);
int16_t win_get_fg(Window* w);
int16_t win_get_bg(Window* w);
void win_set_background(Window* w, int16_t bg);

// ------------------------------------------------------ colour-coded text
void win_puts_coded(Window* w, const char* s, int16_t col, int16_t row);

// -------------------------------------------------------------- key input
// KeyCode and the named keys come from platform/keys.h.
int key_in_set(uint8_t ch, const char* set);
KeyCode key_read(const char* normal_set, const char* ext_set, int upcase);

// ------------------------------------------------------------ line editor
int win_edit_line(Window* w, char* text, int16_t col, int16_t row, int16_t width, int pad);
int text_has_unprintable(const char* s);
char* text_pad_blanks(char* s, int16_t n);

// ------------------------------------------------------------ message box
void msg_box(const char* message, int16_t col, int16_t row, int16_t fg, int16_t bg, unsigned ms);
