// The headless presenter for unit tests: keys come from a script, the clock
// advances only through waits and delays, and everything the PC did can be
// read back. Nothing here touches a terminal.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/pc.h"

// Thrown out of the program's code when it ends (pc_exit) or when it waits
// for a key while the script is empty and the idle hook adds none.
struct HeadlessStop {
    int status;        // exit status, or -1 when the keys ran out
    bool out_of_keys;  // true when the program waited with no key left
};

// A fresh PC: video memory cleared to blanks in 07h, cursor at 0,0 and
// visible, mode 3, empty keyboard, clock 0, mouse counters 0, mouse setup 3,
// display code 08h, printer calls as the real printer layer answers them.
void headless_reset();

void headless_push_key(uint8_t ch, uint8_t scan);
// Ordinary keys: each byte as its character with the US keyboard scan code.
void headless_push_text(const std::string& text);
// An extended key: 0 and the scan code.
void headless_push_ext(uint8_t scan);
size_t headless_keys_left();

// Called when the program waits for a key and none is queued; it may push
// keys. When it pushes none, HeadlessStop{-1, true} is thrown.
void headless_set_idle_hook(std::function<void()> hook);

// Called at the start of every wait (key read, key look, motion read,
// delay step) with the running number of that wait, counted from 1 after
// the reset; it may push keys or mouse motion, which that wait then sees.
void headless_set_wait_hook(std::function<void(unsigned)> hook);

// Mouse: what vector 33h holds (see presenter_mouse_setup) and motion fed
// into the driver's counters.
void headless_set_mouse_setup(int setup);
void headless_push_mouse(int dx, int dy);
// Every int 33h call made, in order (the registers as passed in).
const std::vector<PcRegs>& headless_mouse_calls();

// Display combination code reported by the BIOS (0: no VGA).
void headless_set_display_code(uint8_t code);

// Milliseconds passed on the headless clock.
uint64_t headless_clock_ms();
// Everything written to the console (code page 437 bytes), bells included.
const std::string& headless_console();
// Number of times the screen was presented (each wait presents once).
unsigned headless_present_count();
// Whether the last presentation showed bit 7 as the background's intensity
// (not blink), and how many presentations were told the text had changed.
bool headless_shown_intensity();
unsigned headless_text_changes();

// Text of a screen row (1-based), characters only, as stored.
std::string headless_row(int row);
