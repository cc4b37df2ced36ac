// The terminal's input decoder: the bytes the terminal sends (keys, mouse
// reports, replies to questions, in any order and split anywhere) in, the
// PC's key presses and mouse motion out. The sequences are tables: the
// built-in ones and those the terminal's description names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Feeds bytes read from the terminal into the decoder, which passes keys and
// mouse motion to the PC. Returns true when something was delivered.
bool input_feed(const uint8_t* data, size_t len);
// A lone ESC (or an unfinished sequence) is waiting for more bytes: the time
// in ms after which it stands alone, or -1. ESC and up to one more byte
// wait a moment (a key typed alone); a longer sequence waits long enough
// for a slow link.
int input_pending_ms(uint64_t now_ms);
// The wait for more bytes ran out: a lone ESC becomes the Esc key, ESC and
// one byte that key with Alt, a longer unfinished sequence is dropped.
void input_flush_pending();
// Adds a key sequence that the terminal's description names.
void input_add_sequence(const char* seq, uint8_t ch, uint8_t scan);
// Adds the keys of the terminal's description: cap gives the sequence of a
// terminfo key capability (kf1, kcuu1, ...), or null.
void input_add_described_keys(const char* (*cap)(const char* name));
// Reset the mouse position memory (on enabling, on resize).
void input_mouse_reset();
// The PC row (0-based) that the terminal leaves out (at 24 rows), -1 for
// none: mouse rows below it count one more.
void input_set_dropped_row(int row);
// Replies of the terminal to the presenter's questions, caught by the
// decoder whenever they come: the device attributes (ESC [ ? ... c), an
// answer to a graphics query (ESC _ G ... ESC \), the text area's size in
// pixels and the largest sixel graphic (ESC [ ? 2 ; 0 ; W ; H S), both
// clamped to a sane range, and the cursor's position (ESC [ row ; col R;
// the same bytes as Shift-F3 in some terminals, a key the PC has not).
struct TerminalReplies {
    bool attributes_seen = false;
    std::string attributes;  // the parameters, e.g. "62;4;22"
    bool graphics_ok = false;
    int pixel_width = 0, pixel_height = 0;
    // The largest sixel graphic the terminal shows (XTSMGRAPHICS), 0 when
    // it did not say.
    int sixel_max_width = 0, sixel_max_height = 0;
    // The cursor's column (1-based) in the last position report, 0 none.
    int cursor_col = 0;
};
TerminalReplies& input_replies();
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
