// The mouse driver interface: whether a driver and a mouse are there, the
// vertical motion as a direction, and the driver's sensitivity. Only the
// motion counters are used; the pointer is never shown and the buttons are
// never read.
//
// No driver function may be called unless mouse_present has given 1 in this
// run; mouse_present itself calls the driver only after its address tests.
#pragma once

#include <cstdint>

// Direction codes written by mouse_motion.
constexpr int16_t MOUSE_NONE = 0;
constexpr int16_t MOUSE_UP = 3;
constexpr int16_t MOUSE_DOWN = 4;

// 1 when interrupt vector 33h leads to a driver whose reset reports a mouse,
// else 0. A vector of 0000:0000 or one that points at a lone IRET gives 0
// without any driver call.
int16_t mouse_present();
// Reads the motion counters and writes the direction of the vertical motion
// since the last reading: MOUSE_DOWN for motion towards the user, MOUSE_UP
// away from the user, MOUSE_NONE for none. The size of the count and the
// horizontal motion play no part.
void mouse_motion(int16_t* direction);
// Sets the horizontal and vertical sensitivity to speed and the
// double-speed threshold to threshold.
void mouse_set_speed(int16_t speed, int16_t threshold);
// Driver function 0 (reset); the driver's AX: 0 when no mouse is present.
int16_t mouse_reset();
// Driver function n (0-255) with the other registers 0; the driver's AX.
int16_t mouse_call(int16_t n);
