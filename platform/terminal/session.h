// The terminal session: the terminal the program runs on (standard input
// and output, else /dev/tty), the modes it is put in (raw keys, the second
// screen) and what puts them back as they were found: at the end of the
// run, from a signal that ends the program, and around Ctrl-Z. The session
// registers these with the core's signal owner (platform/signals.h); a
// stop puts the terminal back, and after fg the device takes the screen
// again (session_continued). A resize, a continue or any signal that
// arrives during a wait ends it through the wake pipe.
//
// The device (terminal.cpp) keeps everything else: what it draws, the
// mouse reports it switches on and off, the end-of-run transcript.
#pragma once

#include <string>

#include "platform/terminal/detect.h"

// The terminal as the session holds it. The device reads it; it may note
// in desc what it measures on the screen.
struct TermSession {
    int in_fd = -1, out_fd = -1;
    bool described = false;  // its description is read
    TermDescription desc;
    TermGeometry geo;
    // The text area's size in pixels as the terminal tells it (0: unknown).
    int pixel_width = 0, pixel_height = 0;
    bool active = false;  // the screen is ours: a restore has work to do
};
TermSession& term_session();

// Mouse reporting: any motion, in the SGR form. The restore sequence
// always switches it off.
constexpr const char* MOUSE_REPORTS_ON = "\x1b[?1003h\x1b[?1006h";
constexpr const char* MOUSE_REPORTS_OFF = "\x1b[?1006l\x1b[?1003l";

// Finds the terminal and reads its description, once. Without a terminal
// that can be used, the program says why and ends (status 1).
void session_describe();

// Starts the session on the described terminal: saves its modes, opens the
// wake pipe, reads the size, builds the restore sequence and registers the
// signal hooks; the session is then active. The screen is not yet taken
// (session_enter_screen). Ends the program when the modes cannot be read.
void session_start();

// Takes the screen: raw keys (Ctrl-C, Ctrl-\ and Ctrl-Z stay signals), and
// the second screen's capability appended to out for the caller to send.
// Returns false when the terminal cannot be set to read single keys.
bool session_enter_screen(std::string* out);

// The terminal cannot be used after all: puts it back, says why and ends
// the program (status 1).
[[noreturn]] void session_abandon(const char* reason);

// Reads the terminal's size again (after a resize or a stop) into geo and
// the pixel size, and rebuilds the restore sequence for it.
void session_update_size();

// The program set the cursor's shape: from now on the restore puts the
// terminal's own shape back.
void session_restore_cursor_shape();

// Async-signal-safe: puts the terminal back as it was found (the restore
// sequence, the saved modes); the session stays active, as for Ctrl-Z.
// Nothing when the session is not active.
void session_restore_from_signal();

// Async-signal-safe: puts the terminal back and ends the session (the end
// of the run, a signal that ends the program).
void session_end();

// The terminal is gone: nothing is restored on it any more.
void session_lost();

// Whether the process went on after a stop (fg), or the terminal was
// resized, since the last ask; each answers true once for each event.
bool session_continued();
bool session_resized();

// The read end of the pipe that the signal hooks write to, to end a wait at
// once (-1 without one: a signal then still ends the wait, poll not being
// restarted), and the emptying of it after a wait that it ended.
int session_wake_fd();
void session_drain_wake();
