// Text-mode art read into cells: ANSI files (ANSI.SYS sequences), BIN
// files (character and attribute pairs), XBin files, and the screen source
// form of tools/screenpack.h; the SAUCE record that the first three may
// carry; and the art placed into rows of a screen source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/screenpack.h"
#include "tools/tool_error.h"

const int ART_MAX_ROWS = 4000;  // taller art is refused

struct Sauce {
    int present;         // 1 when the file ends with a SAUCE record
    size_t data_size;    // bytes before the record, its comments and the Ctrl-Z before them
    uint8_t data_type;   // 1 character, 5 BIN, 6 XBin
    uint8_t file_type;   // for character data: 1 ANSI
    uint16_t tinfo1;     // width in characters (ANSI), or width / 2 (BIN)
    uint16_t tinfo2;     // height in rows
    uint8_t flags;       // bit 0: bright backgrounds instead of blink (iCE colours)
};

// Reads the SAUCE record at the end of data, if there is one.
void sauce_read(const uint8_t* data, size_t size, Sauce* sauce);

struct ArtPicture {
    int width = 0;   // columns, 1 to 80 when accepted for a place
    int height = 0;  // rows with something written
    // width * height cells, row by row. For art in the screen source form,
    // `written` tells which cells the source writes; other art writes all.
    // blink is the attribute's bit 7: blink, or with ice a bright background.
    std::vector<ScreenCell> cells;
    int ice = 0;              // the art asks for bright backgrounds instead of blink
    int sauce = 0;            // the file carries a SAUCE record
    int screen_source = 0;    // the art came in the screen source form
    int end_foreground = -1;  // a screen source's end foreground
    const char* format = "";  // "ANSI", "BIN", "XBin", "screen source"
};

int art_read_ansi(const uint8_t* data, size_t size, ArtPicture* art, ToolError* err);
int art_read_bin(const uint8_t* data, size_t size, ArtPicture* art, ToolError* err);
int art_read_xbin(const uint8_t* data, size_t size, ArtPicture* art, ToolError* err);
int art_read_screen_source(const uint8_t* data, size_t size, ArtPicture* art, ToolError* err);

// Whether a file name ends with ext (lower case, such as ".bin"), in either
// case; a null name has no extension.
bool art_name_ends_with(const char* name, const char* ext);

// Reads art in the form that its name and content tell: an XBin by its
// "XBIN" signature, a BIN by a name ending in ".bin" or by its SAUCE data
// type, a screen source by a name ending in ".scr", ANSI otherwise.
int art_read(const char* name, const uint8_t* data, size_t size, ArtPicture* art, ToolError* err);

// Places art into the rows first_row .. first_row + rows - 1 (1-based) of
// dst, which it replaces: the art's rows from crop_row on (1-based; 0 takes
// them from its first row). Refuses art wider than 80 columns, art taller
// than its place without crop_row, a crop_row beyond the art, and art with
// bright backgrounds (iCE colours asked for, and a cell with bit 7 of its
// attribute) unless ice is set, which maps a bright background to its dark
// half. Blank cells keep only their background, and the blanks on
// black at the end of a row are left to the cleared screen (art in the
// screen source form is taken as its source says). Returns 1, or 0 with *err.
int art_place(const ArtPicture& art, int first_row, int rows, int crop_row, int ice, ScreenSource* dst, ToolError* err);
