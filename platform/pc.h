// The PC that both programs run on: the services of the BIOS, DOS, the
// mouse driver and the hardware that the programs use, provided on Unix.
//
// The state of the PC (video memory, keyboard queue, mouse counters, DAC)
// lives in platform/pc.cpp. The presenter core (platform/presenter.cpp)
// makes it visible and feeds its input through one device
// (platform/device.h): the terminal, the window or, in the unit tests, the
// headless PC. The device is chosen once, at start.
//
// Presentation contract: what is stored in video memory is the screen. The
// presenter shows it whenever the program waits (a key read, a look for a
// waiting key, a delay) and when the program ends.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------- text video
constexpr int PC_TEXT_COLS = 80;
constexpr int PC_TEXT_ROWS = 25;
constexpr int PC_TEXT_CELLS = PC_TEXT_COLS * PC_TEXT_ROWS;  // 2000 visible
constexpr int PC_TEXT_CELLS_ALL = 2240;  // visible cells plus the hidden rows

// Text video memory (segment B800h): PC_TEXT_CELLS_ALL cells of two bytes,
// character then attribute. Cells from PC_TEXT_CELLS on are never shown.
uint8_t* pc_text_memory();

// Stores one cell; a cell number outside 0..PC_TEXT_CELLS_ALL-1 is dropped.
inline void pc_text_store(int cell, uint8_t ch, uint8_t attr) {
    if (cell >= 0 && cell < PC_TEXT_CELLS_ALL) {
        uint8_t* m = pc_text_memory();
        m[2 * cell] = ch;
        m[2 * cell + 1] = attr;
    }
}
inline void pc_text_store_attr(int cell, uint8_t attr) {
    if (cell >= 0 && cell < PC_TEXT_CELLS_ALL) pc_text_memory()[2 * cell + 1] = attr;
}
// Reads a cell; outside the memory it reads as a blank in attribute 0.
inline uint8_t pc_text_char(int cell) {
    return (cell >= 0 && cell < PC_TEXT_CELLS_ALL) ? pc_text_memory()[2 * cell] : 0x20;
}
inline uint8_t pc_text_attr(int cell) {
    return (cell >= 0 && cell < PC_TEXT_CELLS_ALL) ? pc_text_memory()[2 * cell + 1] : 0;
}

// ------------------------------------------------------- BIOS video (int 10h)
// Mode 3 is the 80x25 colour text mode, mode 13h the 320x200 256-colour
// mode. The program starts in the shell's screen, which reports mode 3.
uint8_t pc_bios_get_mode();
// Setting a mode clears its memory (text: blanks in 07h) and homes the
// cursor. Setting mode 3 or 13h takes the terminal's full screen.
void pc_bios_set_mode(uint8_t mode);
// Cursor shape by scan lines: start line with bit 5 set, or start > end,
// hides the cursor (13/0 hides, 12/13 and 6/7 show an underline).
void pc_bios_set_cursor_shape(uint8_t start, uint8_t end);
bool pc_cursor_visible();
void pc_bios_get_cursor_shape(uint8_t* start, uint8_t* end);
// Cursor position, 0-based row and column, display page (only page 0 shows).
void pc_bios_set_cursor_pos(uint8_t page, uint8_t row, uint8_t col);
void pc_bios_get_cursor_pos(uint8_t page, uint8_t* row, uint8_t* col);
// Function 06h with AL 0: the window (0-based, inclusive) becomes blanks in attr.
void pc_bios_clear_window(uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right);
// Function 09h: ch in attr, count times from the cursor; the cursor stays.
void pc_bios_write_char_attr(uint8_t ch, uint8_t attr, uint16_t count);
// Function 0Ah: ch count times from the cursor, keeping each cell's attribute.
void pc_bios_write_char(uint8_t ch, uint16_t count);
// Function 0Eh, the teletype: one byte of console output at the cursor. Bell
// (7) changes nothing on the screen, backspace steps left within the row,
// CR goes to column 0 and LF a row down; any other byte is stored and the
// cursor moves on, to the next row after column 80. The byte takes `attr`,
// or keeps the cell's attribute with PC_KEEP_ATTR. A row run off the bottom
// scrolls the visible screen up one row; the new bottom row is blank in
// attr (07h with PC_KEEP_ATTR).
constexpr int PC_KEEP_ATTR = -1;
void pc_teletype(uint8_t ch, int attr);
// Function 10h/03h, what bit 7 of a text attribute means: BL 1 makes the
// character blink (the power-on state, and again after every mode set),
// BL 0 makes it the background's intensity, so that backgrounds have all
// 16 colours and nothing blinks. Other values of BL change nothing.
void pc_bios_set_blink(uint8_t bl);
// Whether bit 7 blinks (false: it brightens the background).
bool pc_bios_blink();
// Function 1Ah/00h: the active display code (08h: VGA with colour display),
// or 0 when no display combination is known (no VGA).
uint8_t pc_bios_display_combination();

// ------------------------------------------------------------ VGA graphics
// The 64 KiB frame of mode 13h (segment A000h); the first 64,000 bytes are
// the visible 320x200 pixels.
uint8_t* pc_vga_frame();
// Ports: 3C8h (DAC write index), 3C9h (DAC data, red, green, blue of 6 bits
// each, the index advancing after each blue), 3DAh (input status 1: bit 3 is
// the vertical retrace, which changes between reads).
void pc_outb(uint16_t port, uint8_t value);
uint8_t pc_inb(uint16_t port);
// The DAC: 256 colours of three 6-bit values.
const uint8_t* pc_vga_dac();

// ------------------------------------------------------------------ keyboard
struct PcKey {
    uint8_t ch;    // character code, 0 for an extended key
    uint8_t scan;  // scan code of a US PC keyboard
};
// BIOS int 16h function 0: waits for a key and takes it.
PcKey pc_bios_read_key();
// BIOS int 16h function 1: looks for a waiting key without taking it.
bool pc_bios_peek_key(PcKey* key);
// DOS console input without echo (int 21h function 07h): the character, or 0
// and then the scan code at the next call.
int pc_dos_getch();
// DOS function 0Bh: nonzero when a key (or the pending scan code) waits.
int pc_dos_key_waiting();
// Waits ms milliseconds; keys pressed meanwhile stay queued.
void pc_delay(unsigned ms);

// ------------------------------------------------------------- mouse (33h)
// DOS function 35h: the address stored in an interrupt vector.
void pc_dos_get_vector(uint8_t vector, uint16_t* segment, uint16_t* offset);
// A byte of conventional memory (the driver's entry, for the IRET test).
uint8_t pc_peek(uint16_t segment, uint16_t offset);
struct PcRegs {
    uint16_t ax, bx, cx, dx;
};
// Int 33h: function 0 (reset), 0Bh (motion counters: CX horizontal, DX
// vertical, signed mickeys since the last reading), 1Ah (sensitivity).
void pc_int33(PcRegs* regs);

// ---------------------------------------------------------- printer (LPT1)
// Int 17h function 2 (status) and 1 (initialise) for printer port `port`.
uint8_t pc_bios_printer_status(int port);
uint8_t pc_bios_printer_init(int port);
// The DOS standard printer stream (handle 4): bytes sent untranslated.
// Returns the count written, or -1 on an error.
long pc_prn_write(const void* data, size_t len);

// ------------------------------------------------------------ DOS services
// Console output: bytes in code page 437. Before the program takes the
// screen they go to the shell's terminal; afterwards they are written at the
// cursor into video memory, as the PC console does.
void pc_dos_write(const void* data, size_t len);
// Int 21h function 09h: writes up to (not including) the first '$'.
void pc_dos_print_dollar(const char* text);
// Files: open (mode 0 read, 1 write, 2 read and write), seek (whence 0 from
// the start, 2 from the end; the new position, or -1), read, close. A handle
// is a small nonnegative number; -1 means the call failed.
// Only regular files open (links are followed); nothing waits, so a FIFO
// fails at once.
int pc_dos_open(const char* name, int mode);
// Why the last open failed.
constexpr int PC_OPEN_MISSING = 2;     // not there (the DOS code: file not found)
constexpr int PC_OPEN_DENIED = 5;      // there, but not to be opened so (access denied)
constexpr int PC_OPEN_NOT_A_FILE = 1;  // there, but a directory, device, FIFO or socket
int pc_dos_open_error();
int64_t pc_dos_seek(int handle, int64_t offset, int whence);
long pc_dos_read(int handle, void* buffer, size_t len);
void pc_dos_close(int handle);
// Memory in 16-byte units (paragraphs): the largest block this process can
// really get, and an allocation (null when refused).
uint32_t pc_dos_largest_block();
void* pc_dos_alloc(uint32_t paragraphs);
// For unit tests: the largest block is at most `bytes` (0: no such limit).
void pc_set_memory_limit_for_test(uint64_t bytes);
// Why the last pc_dos_largest_block could not learn how much memory there
// is (it then answered 0): "Cannot read /proc/meminfo: Too many open files";
// null when it could. The rule takes the least of what the system has
// available, the process's limits and its memory cgroups' limits.
const char* pc_dos_memory_error();
// For unit tests: the files the rule reads (null: the system's own).
void pc_set_memory_sources_for_test(const char* meminfo, const char* cgroup_list, const char* cgroup_tree);
// Ends the program with an exit status; the terminal is left as it was found.
[[noreturn]] void pc_exit(int status);
