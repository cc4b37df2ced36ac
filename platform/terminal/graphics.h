// The 320x200 frame of mode 13h on the terminal: as a sixel image, a kitty
// or iTerm2 image (picture_encode.h), or as character art in the terminal's
// colours (by libchafa, or in 16 and 8 colours by palette_art.h).
#pragma once

#include <cstdint>
#include <string>

#include "platform/terminal/term.h"

enum class GraphicsKind { None, Symbols, Sixel, Kitty, Iterm2 };

// The largest sixel picture: the full height of a 4K screen at 4:3. Sixel
// images are sent pixel for pixel; beyond this a picture would take
// seconds and hundreds of megabytes to encode and send, for a 320x200
// frame that gains nothing from it.
constexpr int GRAPHICS_MAX_SIXEL_W = 2880, GRAPHICS_MAX_SIXEL_H = 2160;
// The largest sixel graphic of a terminal that does not say: xterm's
// default.
constexpr int GRAPHICS_ASSUMED_SIXEL_W = 1000, GRAPHICS_ASSUMED_SIXEL_H = 1000;

// How pictures reach the terminal.
struct GraphicsForm {
    GraphicsKind kind = GraphicsKind::None;
    // Character art: the colours the terminal has (8, 16, 256, or 1 << 24
    // for direct colour), and its symbols: block symbols in a UTF-8 locale
    // (only those of the PC's own font on the Linux console), ASCII in others.
    int colors = 256;
    bool utf8 = true;
    bool console_font = false;
    // Inside tmux with passthrough allowed: image sequences are wrapped for
    // the outer terminal and placed with the pane's offset in it.
    bool passthrough = false;
    int pane_left = 0, pane_top = 0;
    // Sixel: the largest graphic the terminal shows (a larger one shows
    // black or not at all); GRAPHICS_MAX_SIXEL_W x _H when nothing is known.
    int sixel_max_w = GRAPHICS_MAX_SIXEL_W, sixel_max_h = GRAPHICS_MAX_SIXEL_H;
};

// What is known of a multiplexer the program runs in.
struct GraphicsMultiplexer {
    bool inside = false;       // tmux or screen (or a TERM that says so)
    bool passthrough = false;  // tmux lets image sequences through to its terminal
    std::string outer_term;    // the terminal around tmux (its TERM)
    std::string outer_features;  // tmux's list of that terminal's features
    std::string outer_type;      // the name that terminal gave itself
    int pane_left = 0, pane_top = 0;
};

// Looks at the environment (envp: NAME=value strings, null-ended) for a
// multiplexer; inside tmux asks tmux whether it passes images through, at
// most 0.5 s (past it, it passes none), reading keys from key_fd with
// read_keys meanwhile where they are given.
GraphicsMultiplexer graphics_multiplexer(char** envp, int key_fd = -1, void (*read_keys)() = nullptr);
// The questions for the terminal before a form is chosen: the kitty query
// and the largest sixel graphic where asking is safe (never inside a
// multiplexer, which may take them as a title, nor on the Linux console),
// the text area's size in pixels, and the device attributes last (every
// terminal answers those).
std::string graphics_questions(char** envp, const GraphicsMultiplexer& mux);
// Picks the form from the terminal's replies, the environment (libchafa's
// terminal database, NO_COLOR, COLORTERM), terminfo's colour count and
// whether the locale is UTF-8. A sixel terminal that does not say its
// largest graphic is taken to show GRAPHICS_ASSUMED_SIXEL_W x _H.
GraphicsForm graphics_choose(char** envp, const TerminalReplies& replies, int colors, bool utf8,
                             const GraphicsMultiplexer& mux);

void graphics_set_form(const GraphicsForm& form);
const GraphicsForm& graphics_form();
GraphicsKind graphics_kind();
// The terminal's size in cells and, where it says, in pixels (0: unknown).
void graphics_set_terminal_size(int cols, int rows, int pixel_width, int pixel_height);
// Forget what was shown (the next present draws the whole picture).
void graphics_invalidate();
// Appends what the terminal needs to show the current frame in the DAC's
// colours; nothing when they have not changed since the last time.
void graphics_present(std::string& out);
// Appends what takes a picture away again when the text screen comes back.
void graphics_leave(std::string& out);

// The most pixels a cell is taken to have, whatever the terminal says.
constexpr int GRAPHICS_MAX_CELL_W = 64, GRAPHICS_MAX_CELL_H = 128;

// Where the picture goes. The 320x200 frame shows at 4:3 (its pixels 1.2
// times as tall as wide), as large as fits above the last cell row (for
// sixel, at most GRAPHICS_MAX_SIXEL_W x GRAPHICS_MAX_SIXEL_H), centred
// there. Cells count as at most GRAPHICS_MAX_CELL_W x GRAPHICS_MAX_CELL_H
// pixels. The picture covers the cells from (col, row), cols x rows of them,
// each cell_w x cell_h of the terminal's pixels; inside them it is w x h
// pixels from (x, y), the rest black. The image sent for those cells has
// image_cell_w x image_cell_h pixels a cell (the terminal scales it where
// they are fewer), image_w x image_h in all, the picture in it
// image_pw x image_ph from (image_x, image_y).
struct PictureBox {
    int cell_w, cell_h;
    int col, row, cols, rows;
    int x, y, w, h;
    int image_cell_w, image_cell_h;
    int image_w, image_h;
    int image_x, image_y, image_pw, image_ph;
};
// For a terminal of term_cols x term_rows cells, px_w x px_h pixels (0 when
// not known: cells are taken as twice as tall as wide). A sixel picture is
// at most sixel_max_w x sixel_max_h too.
PictureBox graphics_picture_box(GraphicsKind kind, int term_cols, int term_rows, int px_w, int px_h,
                                int sixel_max_w = GRAPHICS_MAX_SIXEL_W, int sixel_max_h = GRAPHICS_MAX_SIXEL_H);
// The picture in form `form` for such a terminal: the whole terminal black,
// the picture in its box. From the cursor's home; ends in the default pen.
void graphics_render(std::string& out, const GraphicsForm& form, const uint8_t* frame, const uint8_t* dac,
                     int term_cols, int term_rows, int px_w, int px_h);
// The box's image as 8-bit RGB, image_w x image_h pixels: black, with the
// frame scaled into its place (nearest pixel) in the DAC's colours.
std::string graphics_box_image(const PictureBox& box, const uint8_t* frame, const uint8_t* dac);
// Character art of the box by libchafa, its rows ended by '\n': what form
// `form` gets in 256 colours, direct colour and ASCII (16 and 8 colours in
// block symbols are palette_art.h's).
std::string graphics_chafa_art(const GraphicsForm& form, const PictureBox& box, const uint8_t* frame, const uint8_t* dac);
