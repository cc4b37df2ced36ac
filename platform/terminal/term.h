// Internals of the terminal presenter.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pc.h"

// ------------------------------------------------------------------ colours
enum class ColorMode { Mono, Ansi8, Ansi16, Cube256 };

// Chooses the colour mode from the terminal's colour count and NO_COLOR.
ColorMode color_mode_for(int colors, bool no_color);
// The xterm-256 palette index nearest to a VGA colour (0-15).
int vga_to_256(int vga);
// The pen: what the terminal draws with. attr is a PC attribute byte, or
// PEN_DEFAULT for the terminal's own colours.
constexpr int PEN_DEFAULT = 0x100;
// Added to an attribute: the background is the terminal's own.
constexpr int PEN_OWN_BACKGROUND = 0x200;
// Appends an SGR sequence that changes the pen from `from` to `to` (either
// may be PEN_DEFAULT); nothing when they draw alike.
void sgr_change(std::string& out, ColorMode mode, int from, int to);
// Whether two blank cells in these attributes look alike: the same
// background, or without colours the same (reverse or plain) video.
bool blanks_look_alike(ColorMode mode, int a, int b);

// ------------------------------------------------------------------- glyphs
// Sets whether the terminal takes UTF-8 (otherwise ASCII fallbacks).
void glyphs_set_utf8(bool utf8);
bool glyphs_utf8();
// Appends the glyph of a code page 437 byte.
void glyph_append(std::string& out, uint8_t b);

// -------------------------------------------------------------------- input
// Feeds bytes read from the terminal into the decoder, which passes keys and
// mouse motion to the PC. Returns true when something was delivered.
bool input_feed(const uint8_t* data, size_t len);
// A lone ESC (or an unfinished sequence) is waiting for more bytes: the time
// in ms after which it stands alone, or -1.
int input_pending_ms(uint64_t now_ms);
// The wait for more bytes ran out: a lone ESC becomes the Esc key, an
// unfinished sequence is dropped.
void input_flush_pending();
// Adds a key sequence that the terminal's description names.
void input_add_sequence(const char* seq, uint8_t ch, uint8_t scan);
// Reset the mouse position memory (on enabling, on resize).
void input_mouse_reset();
// Replies of the terminal to the presenter's questions, caught by the
// decoder: the device attributes (ESC [ ? ... c), an answer to a graphics
// query (ESC _ G ... ESC \), and the text area's size in pixels.
struct TerminalReplies {
    bool attributes_seen = false;
    std::string attributes;  // the parameters, e.g. "62;4;22"
    bool graphics_ok = false;
    int pixel_width = 0, pixel_height = 0;
};
TerminalReplies& input_replies();
// While a question is out, strings from the terminal are taken as replies.
void input_expect_replies(bool on);
// For tests of the decoder: the clock it uses.
void input_set_clock(uint64_t now_ms);
// Where decoded input goes: by default into the PC (pc_feed_key and
// pc_feed_mouse); tests of the decoder catch it instead. A sink with a
// missing function puts the default back.
struct InputSink {
    void (*key)(uint8_t ch, uint8_t scan);
    void (*mouse)(int dx, int dy);
};
void input_set_sink(InputSink sink);
// Forgets everything the decoder has collected or learnt (pending bytes,
// added sequences, the mouse position, replies), as at start-up.
void input_reset();
