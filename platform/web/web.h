// The device for a web page: the PC's screen drawn as a VGA card draws it
// onto the page's canvas, keys and mouse from the page, and what a DOS
// program did with the outside world (files written, printing, the console)
// done as a page does it. The page's side is web/page.js.
#pragma once

#include <cstdint>

// The modifier keys held with a key, as the page passes them.
constexpr int WEB_MOD_CTRL = 1, WEB_MOD_ALT = 2, WEB_MOD_META = 4;

// A key of the page (the `key` of a keydown event, UTF-8, with the
// modifiers) as the PC's (character, scan code) pair; false for a key that
// is no PC key.
bool web_key_to_pc(const char* key, int mods, uint8_t* ch, uint8_t* scan);
