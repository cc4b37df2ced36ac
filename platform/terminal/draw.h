// The frame diff and drawing of the terminal device: what the terminal
// shows now (TermScreen) and a snapshot of the PC in, the bytes that make
// the terminal show the snapshot out. Block moves become scrolls of a
// region, runs of blanks become erases, and the pen is kept from frame to
// frame, so that a frame costs as few bytes as the terminal's capabilities
// allow: a scroll of any number of lines is one sequence, trailing blanks
// are an erase to the end of the line, a run of one character is a repeat,
// and the rows a scroll uncovers are erased in the pen they are drawn
// with. Nothing here touches a terminal: the capabilities are expanded
// with terminfo's tiparm and tputs, and the only other state is the
// picture encoder's (graphics.h) in mode 13h.
#pragma once

#include <cstdint>
#include <string>

#include "platform/device.h"
#include "platform/terminal/term.h"

// What the terminal's description offers (terminfo capabilities, null
// where the terminal has none).
struct TermCaps {
    const char* smcup = nullptr;
    const char* rmcup = nullptr;
    const char* cup = nullptr;
    const char* civis = nullptr;
    const char* cnorm = nullptr;
    const char* clear = nullptr;
    const char* csr = nullptr;
    const char* ind = nullptr;
    const char* ri = nullptr;
    const char* indn = nullptr;  // scrolls of N lines in one sequence
    const char* rin = nullptr;
    const char* ech = nullptr;
    const char* el = nullptr;
    const char* rep = nullptr;  // a character written N times
    const char* cuf = nullptr;
    const char* cud1 = nullptr;
    const char* ich = nullptr;   // N blanks inserted at the cursor
    const char* ich1 = nullptr;  // one blank inserted
    const char* set_style = nullptr;    // Ss: the cursor's shape
    const char* reset_style = nullptr;  // Se
    const char* kmous = nullptr;        // the terminal reports a mouse
    bool bce = false;
    bool xenl = false;
};

// The terminal's size and where the 80x25 screen stands in it.
struct TermGeometry {
    int cols = 80, rows = 25;
    int ox = 0, oy = 0;      // where the 80x25 area starts
    bool too_small = false;  // not even 80x24
    bool short_row = false;  // 24 rows: a row that carries nothing is left out
};
// The geometry of a terminal of cols x rows (0 or less: 80x25).
TermGeometry term_geometry(int cols, int rows);

struct TermCell {
    uint8_t ch;
    int attr;  // PC attribute, or PEN_DEFAULT for what a clear leaves
};

// What the terminal shows now, as the drawing left it.
struct TermScreen {
    TermCell cells[PC_TEXT_CELLS];
    bool need_full = true;  // the next frame is drawn whole
    uint8_t mode = 3;       // the PC's video mode shown
    bool notice = false;    // the size notice is shown: keys are not acted on
    int dropped = -1;       // the PC row left out at 24 rows, -1 none
    // What the last frame showed, to skip one that would change nothing.
    uint8_t presented_mem[PC_TEXT_CELLS * 2] = {};
    int presented_cursor = -1;
    int pen = PEN_DEFAULT;
    struct Cursor {
        int r = -1, c = -1;  // inside the 80x25 area, -1: unknown
        int state = -1;      // 1 shown, 0 hidden, -1 unknown
    } cursor;
    struct Region {  // the scroll region in force (rows of the area), -1 for the whole
        int top = -1, bottom = -1;
    } region;
    int cursor_style = -1;  // the shape last sent with Ss, -1 none
    ColorStyle style;       // the colour mode, and without colours the frame's paper
};

// Appends the bytes that make the terminal show the snapshot: its text
// screen, its 320x200 frame, or, where the terminal is too small (or has
// 24 rows and no row to leave out), the notice of the size needed.
void term_draw(const TermCaps& caps, const TermGeometry& g, const PcSnapshot& snap, TermScreen* s, std::string* out);
// The terminal's state is no longer known (a new screen, after a stop):
// the next frame is drawn whole.
void term_draw_reset(TermScreen* s);
// Appends a capability as the terminal takes it: padding done, never shown.
void term_put(std::string* out, const char* cap);
