// The device interface: what the presenter core (platform/presenter.cpp)
// asks of whatever shows the PC and reads its user. The core owns the
// rules that every device shares (when to present, the wait loop and its
// deadlines, the mouse rules, the clock); a device only draws, reads input
// and reports its own deadlines.
//
// Devices: the terminal (platform/terminal/), the window (platform/window/),
// the web page (platform/web/) and the headless PC of the unit tests
// (platform/headless/). The device is chosen once, at the first call of the
// core, by pc_choose_device().
//
// Adding a device:
//   1. Fill a `const PcDevice` with its functions (every slot is called;
//      give a function that does nothing where the device has nothing to do).
//   2. Let pc_choose_device() return it: the programs' choice is in
//      platform/device_select.cpp; a build with one device only (the unit
//      tests, the web page) defines pc_choose_device() in the device's own
//      library instead.
//   3. Link the device's library where it is wanted (platform/CMakeLists.txt).
// Nothing in the core changes for a new device.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pc.h"

// What changed in video memory since the device last presented.
enum PcSnapshotChange : unsigned {
    PC_CHANGED_TEXT = 1u << 0,    // a visible cell of text video memory, or what bit 7 means
    PC_CHANGED_CURSOR = 1u << 1,  // cursor position, shape or visibility
    PC_CHANGED_FRAME = 1u << 2,   // the 320x200 frame or the DAC
    PC_CHANGED_MODE = 1u << 3,    // the video mode
    PC_CHANGED_ALL = 0xFu,
};

// The PC's video memory as a device shows it. The pointers are valid for
// the call that gets the snapshot.
struct PcSnapshot {
    uint8_t mode;         // 3 (80x25 text) or 0x13 (320x200 in 256 colours)
    const uint8_t* text;  // PC_TEXT_CELLS cells of character and attribute
    uint8_t cursor_row, cursor_col;
    uint8_t cursor_start, cursor_end;  // scan lines, as set by int 10h function 01h
    bool cursor_shown;
    const uint8_t* frame;  // 64,000 pixels, row by row
    const uint8_t* dac;    // 256 colours of red, green, blue in 6 bits each
    unsigned changed;      // PC_CHANGED_* since the last present to this device
    // Bit 7 of an attribute is the background's intensity (16 backgrounds,
    // nothing blinks), not blink (int 10h function 10h/03h).
    bool intensity;
};

// Fills a snapshot of the PC's video memory as it is now (changed: 0).
PcSnapshot pc_snapshot_now();

struct PcDevice {
    const char* name;
    // At the start of every wait. The first call takes the display (the
    // terminal's screen, the window). Returns false when the device has
    // finished: the wait then returns at once.
    bool (*begin_wait)(int timeout_ms);
    // Shows the snapshot. The core calls it once a wait before waiting, and
    // after every poll that brought no input while the wait goes on; the
    // device draws what `changed` names and whatever it knows to be stale
    // (a resize, an exposed window, a blink phase).
    void (*present)(const PcSnapshot& snapshot);
    // Waits up to timeout_ms (negative: without end, 0: only what is there
    // already) for its user, and feeds what arrives into the PC
    // (pc_feed_key, pc_feed_mouse in platform/presenter.h). May return
    // early without input (a signal, a resize); the core then loops.
    void (*poll)(int timeout_ms);
    // Milliseconds from now_ms until the device must be polled or presented
    // again without input (a blink, a lone Esc that becomes a key), or -1.
    int (*next_change_ms)(uint64_t now_ms);
    // Console output (code page 437 bytes) while the program has the
    // screen or before it; see pc_dos_write in pc.h.
    void (*console_write)(const uint8_t* data, size_t len);
    // The program ends: leave the user's terminal as it was found, and show
    // there what the PC's console showed at the end.
    void (*finish)(int status);
    // Whether the device has a mouse: 3 a mouse, 2 a driver that finds
    // none, 1 a lone IRET, 0 nothing (see presenter_mouse_setup). The core
    // applies DOX_MOUSE before asking.
    int (*mouse_setup)();
    // The driver was reset with a mouse present: start reporting motion,
    // in mickeys of PC_MICKEYS_PER_CELL a character cell.
    void (*mouse_enable)();
    // The video mode changed (text mode 3 or graphics 13h).
    void (*mode_changed)(uint8_t mode);
    // The display combination code: 08h when the device can show the
    // 320x200 frame, 0 otherwise.
    uint8_t (*display_code)();
    // Milliseconds of the device's monotonic clock.
    uint64_t (*now_ms)();
};

// Mouse motion of one character cell, in mickeys, on every device.
constexpr int PC_MICKEYS_PER_CELL = 8;

// The characters that show as a blank cell: blank, 0 and 0xFF.
constexpr bool pc_blank_glyph(uint8_t ch) { return ch == 0x20 || ch == 0x00 || ch == 0xFF; }

// What the PC's console showed when the program ended, for the device to
// leave in the user's terminal: rows 0 to rows-1 of text video memory,
// each up to (not including) column row_end[r]. A cell counts when it
// shows a glyph or a background other than black. No rows when the program
// never took the screen, or ended in graphics mode.
struct PcTranscript {
    int rows;
    int row_end[PC_TEXT_ROWS];
    const uint8_t* cells;  // text video memory
};
PcTranscript pc_console_transcript();

// Whether the locale's character set is UTF-8 (asked once), for the
// devices that write text to a terminal.
bool pc_locale_is_utf8();

// The one choice of device, made at the first call of the core.
const PcDevice& pc_choose_device();
