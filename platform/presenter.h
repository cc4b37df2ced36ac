// What the PC core (platform/pc.cpp) asks of the presenter core
// (platform/presenter.cpp), which passes it on to the device chosen at
// start (platform/device.h), and what the devices call to feed input in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/pc.h"

// Shows the PC's screen, then waits up to timeout_ms (negative: until input
// arrives) for input, which the device passes on with pc_feed_key /
// pc_feed_mouse. Returns early when input arrived. timeout_ms 0 only
// presents and reads what is already there.
void presenter_wait(int timeout_ms);
// Console output while the program has the screen or before (see pc.h).
void presenter_console_write(const uint8_t* data, size_t len);
// The program ends: leave the terminal as it was found.
void presenter_finish(int status);
// What interrupt vector 33h holds: 0 nothing (0000:0000), 1 an entry that
// is a lone IRET, 2 a driver that finds no mouse, 3 a driver with a mouse.
// DOX_MOUSE=off gives 0 on every device.
int presenter_mouse_setup();
// The driver was reset with a mouse present: start reporting motion.
void presenter_mouse_enable();
// The video mode changed (text mode 3 or graphics 13h).
void presenter_mode_changed(uint8_t mode);
// The display combination the device can show (08h when it can show the
// 320x200 frame, 0 otherwise).
uint8_t presenter_display_code();
// Milliseconds of the device's monotonic clock (the headless clock
// advances only by delays and waits).
uint64_t presenter_now_ms();

// Input into the PC, called by the devices.
void pc_feed_key(uint8_t ch, uint8_t scan);
// Mouse motion in mickeys (down and right positive).
void pc_feed_mouse(int dx, int dy);
// Counts every key and mouse report fed in, so that a wait can tell new
// input from keys that were queued already.
unsigned pc_input_count();
// Whether the keyboard queue holds a key (devices stop waiting then).
bool pc_keys_queued();
// The program did something other than looking for input (printing, file
// work): the next empty looks do not sleep.
void pc_note_activity();
// Every int 33h call made since the last reset, registers as passed in,
// while the log is kept (for tests: a program's run would grow it forever).
const std::vector<PcRegs>& pc_mouse_call_log();
void pc_keep_mouse_call_log(bool on);
// Puts the PC back into its power-on state (for the headless device).
void pc_reset_state();
// The PC has taken the full screen (mode set, or first presentation of
// text written by the program).
bool pc_screen_taken();
