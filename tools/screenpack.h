// Packed screens from a readable source form.
//
// A screen source is a text file (UTF-8):
//
//   # comment lines start with '#'; blank lines are ignored
//   colour W 15 0        key W: foreground 15 on background 0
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
// reach take its last key. A key is any printable ASCII character except a
// blank and '|'; its foreground may be '*' for blank cells whose foreground
// does not matter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

const int SCREEN_ROWS = 25;
const int SCREEN_COLS = 80;
const int FG_ANY = -1;

struct ScreenCell {
    uint8_t written;  // 1 when the packed screen writes this cell
    uint8_t ch;       // code page 437 byte
    int8_t fg;        // 0-15, or FG_ANY for a blank of any foreground
    int8_t bg;        // 0-7
};

struct ScreenSource {
    ScreenCell cells[SCREEN_ROWS * SCREEN_COLS];
    int row_length[SCREEN_ROWS];  // written cells of each row, from column 1
    int end_foreground;           // -1 for none
};

// line 0 for faults that belong to no line of the source.
struct ScreenError {
    int line;
    char message[160];
};

// Parses a screen source. Returns 1, or 0 with *err set.
int screen_source_parse(const char* text, size_t size, ScreenSource* src, ScreenError* err);

// Packs a parsed source: starts with foreground 15 and a background code,
// ends every row with code 24 (25 codes in all), writes each row from
// column 1 to its last written cell, runs of two or more blanks as code 25,
// runs of four or more of another character as code 26, then the optional
// end foreground. Never emits codes 27-31. The result is decoded and
// compared with the source (screen_verify) before it is returned.
// Returns 1, or 0 with *err set.
int screen_pack(const ScreenSource* src, std::vector<uint8_t>* out, ScreenError* err);

// Decodes data with unpack_screen onto a screen of marked cells and checks
// that exactly the written cells of src are written, each as the source
// says, nothing beyond the 2000 visible cells, and that the data follows the
// layout rules above and ends with its last code. Returns 1, or 0 with *err.
int screen_verify(const ScreenSource* src, const uint8_t* data, size_t length, ScreenError* err);

// C++ source defining `const uint8_t NAME[]` and `const uint16_t NAME_len`.
std::string screen_source_cpp(const std::vector<uint8_t>& data, const char* symbol, const char* input_name);
