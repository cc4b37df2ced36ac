// Packed screens from a readable source form.
//
// A screen source is a text file (UTF-8):
//
//   # comment lines start with '#'; blank lines are ignored
//   colour W 15 0        key W: foreground 15 on background 0
//   colour w 15 0 blink  key w: the same, blinking
//   colour _ * 0         key _: a blank on background 0, any foreground
//   end-foreground 0     optional: one foreground code after the last row
//   chars
//   |...|                25 row lines: the characters of each row
//   colours
//   |...|                25 row lines: one colour key per character
//
// A row line starts with '|' and ends with the last '|' on the line; what
// lies between them are the row's cells from column 1 on (at most 80), as
// code page 437 glyphs. Cells after a row's last character are not written
// and keep whatever the screen held; "||" is a row with nothing written.
// A colour row may be shorter than its character row: the cells it does not
// reach take its last key. A key is any printable character except a blank
// and '|' (ASCII or not); its foreground may be '*' for blank cells whose
// foreground does not matter. The glyphs of the control bytes (U+263A for
// byte 1 and so on) stand for those bytes in an author's screen; such a cell
// is packed as a run of one (code 26), the only code that can write it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/area.h"
#include "tools/tool_error.h"

const int SCREEN_ROWS = 25;
const int SCREEN_COLS = 80;
const int FG_ANY = -1;

struct ScreenCell {
    uint8_t written;  // 1 when the packed screen writes this cell
    uint8_t ch;       // code page 437 byte
    int8_t fg;        // 0-15, or FG_ANY for a blank of any foreground
    int8_t bg;        // 0-7
    uint8_t blink;    // 1 for the blink bit
};

struct ScreenSource {
    ScreenCell cells[SCREEN_ROWS * SCREEN_COLS];
    int row_length[SCREEN_ROWS];  // written cells of each row, from column 1
    int end_foreground;           // -1 for none
    int authored;                 // 1: blink and control glyphs allowed
};

// The programs' own screens keep the stored screens' rules: no blink and no
// characters below 32. An author's screen (doxpack's art) may have both.
const int SCREEN_STORED = 0;
const int SCREEN_AUTHORED = 1;

// Faults of a screen source name their line (column 0); those of packed
// data name no line.

// Parses a screen source under the given rules. Returns 1, or 0 with *err set.
int screen_source_parse(const char* text, size_t size, ScreenSource* src, ToolError* err,
                        int rules = SCREEN_STORED);

// Packs a parsed source: starts with foreground 15 and a background code,
// ends every row with code 24 (25 codes in all), writes each row from
// column 1 to its last written cell, runs of two or more blanks as code 25,
// runs of four or more of another character as code 26, then the optional
// end foreground. Emits code 27 only where blinking cells begin or end and
// code 26 with a character below 32 only for such characters; a source
// without them never gets those codes. The result is decoded and compared
// with the source (screen_verify) before it is returned.
// Returns 1, or 0 with *err set.
int screen_pack(const ScreenSource* src, std::vector<uint8_t>* out, ToolError* err);

// Decodes data with unpack_screen onto a screen of marked cells and checks
// that exactly the written cells of src are written, each as the source
// says, nothing beyond the 2000 visible cells, and that the data follows the
// layout rules above and ends with its last code. Returns 1, or 0 with *err.
int screen_verify(const ScreenSource* src, const uint8_t* data, size_t length, ToolError* err);

// The source of packed data: the cells it writes (on a screen where nothing
// else is written), each row's length and the end foreground. Refused when
// the data breaks the layout rules, or writes cells that a source cannot
// hold (a row not written from column 1 on without gaps). The result packs
// to the same bytes when the data came from screen_pack.
int screen_source_from_packed(const uint8_t* data, size_t length, ScreenSource* src, ToolError* err);

// The source form of a parsed or decoded source, which screen_source_parse
// reads back to the same cells.
std::string screen_source_text(const ScreenSource* src, const char* comment);

// C++ source defining `const uint8_t NAME[]` and `const uint16_t NAME_len`.
std::string screen_source_cpp(const std::vector<uint8_t>& data, const char* symbol, const char* input_name);

// embedview's two screens lie in reserved areas (tools/area.h) of 4 blocks
// of 4,096 bytes and a marker, so that a built program can be given other
// screens. The content is the packed length (16 bits, little-endian) and
// then the packed bytes.
const AreaLayout MENU_AREA_LAYOUT = {"menu screen area", 4096, 4, "MENU"};
const AreaLayout CLOSING_AREA_LAYOUT = {"closing screen area", 4096, 4, "CLOSING"};

// The content size (2 + the packed length) of a screen area whose packed
// data keeps the layout rules, or 0.
size_t screen_area_content_size(const uint8_t* area, size_t capacity);

// The area around packed data; 0 with *err when it does not fit.
int screen_area_fill(const AreaLayout& layout, const std::vector<uint8_t>& data, std::vector<uint8_t>* area,
                     ToolError* err);

// C++ source defining `const uint8_t SYMBOL[]`, the area around data.
std::string screen_area_cpp(const AreaLayout& layout, const std::vector<uint8_t>& data, const char* symbol,
                            const char* input_name);
