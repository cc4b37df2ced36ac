// The window's keys as the PC's. Characters come as text (SDL's text input,
// in the keyboard's own layout); this table gives the keys that carry no
// text or that the PC codes otherwise.
#include <SDL_keycode.h>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/window/window.h"

namespace {

struct WindowKey {
    int32_t sdl;
    uint8_t ch;
    uint8_t scan;
};

constexpr WindowKey window_keys[] = {
    {SDLK_ESCAPE, KEY_ESC, SCAN_ESC},
    {SDLK_RETURN, KEY_ENTER, SCAN_ENTER},
    {SDLK_KP_ENTER, KEY_ENTER, SCAN_ENTER},
    {SDLK_BACKSPACE, KEY_BACKSPACE, SCAN_BACKSPACE},
    {SDLK_TAB, '\t', SCAN_TAB},
    {SDLK_F1, 0, SCAN_F1},
    {SDLK_F2, 0, SCAN_F2},
    {SDLK_F3, 0, SCAN_F3},
    {SDLK_F4, 0, SCAN_F4},
    {SDLK_F5, 0, SCAN_F5},
    {SDLK_F6, 0, SCAN_F6},
    {SDLK_F7, 0, SCAN_F7},
    {SDLK_F8, 0, SCAN_F8},
    {SDLK_F9, 0, SCAN_F9},
    {SDLK_F10, 0, SCAN_F10},
    {SDLK_HOME, 0, SCAN_HOME},
    {SDLK_UP, 0, SCAN_UP},
    {SDLK_PAGEUP, 0, SCAN_PGUP},
    {SDLK_LEFT, 0, SCAN_LEFT},
    {SDLK_RIGHT, 0, SCAN_RIGHT},
    {SDLK_END, 0, SCAN_END},
    {SDLK_DOWN, 0, SCAN_DOWN},
    {SDLK_PAGEDOWN, 0, SCAN_PGDN},
    {SDLK_INSERT, 0, SCAN_INS},
    {SDLK_DELETE, 0, SCAN_DEL},
    // The keypad without Num Lock.
    {SDLK_KP_7, 0, SCAN_HOME},
    {SDLK_KP_8, 0, SCAN_UP},
    {SDLK_KP_9, 0, SCAN_PGUP},
    {SDLK_KP_4, 0, SCAN_LEFT},
    {SDLK_KP_6, 0, SCAN_RIGHT},
    {SDLK_KP_1, 0, SCAN_END},
    {SDLK_KP_2, 0, SCAN_DOWN},
    {SDLK_KP_3, 0, SCAN_PGDN},
    {SDLK_KP_0, 0, SCAN_INS},
    {SDLK_KP_PERIOD, 0, SCAN_DEL},
};

}  // namespace

bool window_key_to_pc(int32_t sdl_key, uint16_t sdl_mods, uint8_t* ch, uint8_t* scan) {
    // With Num Lock the keypad types digits, which come as text.
    const bool keypad_digit = sdl_key >= SDLK_KP_1 && sdl_key <= SDLK_KP_PERIOD;
    if (keypad_digit && (sdl_mods & KMOD_NUM)) return false;
    for (const WindowKey& k : window_keys)
        if (k.sdl == sdl_key) {
            *ch = k.ch;
            *scan = k.scan;
            return true;
        }
    // Ctrl with a letter: the control code, on the letter's key. Ctrl+2 is
    // the character 0.
    if ((sdl_mods & KMOD_CTRL) && !(sdl_mods & KMOD_ALT)) {
        if (sdl_key >= SDLK_a && sdl_key <= SDLK_z) {
            *ch = static_cast<uint8_t>(sdl_key - SDLK_a + 1);
            *scan = us_scan_code(*ch);
            return true;
        }
        if (sdl_key == SDLK_2) {
            *ch = 0;
            *scan = SCAN_CTRL_2;
            return true;
        }
    }
    return false;
}
