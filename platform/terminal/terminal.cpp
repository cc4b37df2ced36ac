// The terminal device: the PcDevice functions, gluing together the session
// (platform/terminal/session.cpp: the terminal's modes, the signals that
// must put them back), detection (detect.cpp), the frame diff and drawing
// (draw.cpp) and the input decoder (input.cpp). Here: presenting, the wait
// for input, console output, the mouse reports, the questions about
// graphics and the end of the run.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

// Before terminfo, whose header defines macros of the same names (KEY_*).
#include "platform/keys.h"

// terminfo; its header defines a macro for every capability name.
#include <curses.h>
#include <term.h>

#include "platform/clock.h"
#include "platform/device.h"
#include "platform/fd_write.h"
#include "platform/presenter.h"
#include "platform/terminal/detect.h"
#include "platform/terminal/draw.h"
#include "platform/terminal/graphics.h"
#include "platform/terminal/session.h"
#include "platform/terminal/term.h"
#include "platform/terminal/terminal.h"

namespace {

// What the device has set up on the terminal, beyond the session's modes.
struct Modes {
    bool finished = false;  // the program has ended
    int mouse_setup = -1;   // presenter_mouse_setup's answer, -1 not asked
    bool mouse_wanted = false;  // the driver was reset with a mouse present
    bool mouse_on = false;      // the terminal reports the mouse now
    bool width_measured = false;  // measure_ambiguous_width has run
    bool graphics_known = false;
};

// All of the presenter's state.
struct Presenter {
    TermSession& term = term_session();  // where the terminal is, what it can do, its size
    TermScreen screen;                    // what the terminal shows
    Modes modes;
    std::string out;  // bytes on their way to the terminal
};

Presenter P;
const TermCaps& caps = P.term.desc.caps;
const ColorStyle& style = P.screen.style;

uint64_t now_ms() { return static_cast<uint64_t>(monotonic_ms()); }

void flush_out() {
    if (!P.out.empty()) write_all(P.term.out_fd, P.out.data(), P.out.size());
    P.out.clear();
}

// UTF-8 glyphs when the locale's character set is UTF-8.
void choose_glyphs() { glyphs_set_utf8(pc_locale_is_utf8()); }

void ensure_terminfo() {
    TermSession& t = P.term;
    if (t.described) return;
    session_describe();
    P.screen.style.mode = t.desc.colours;
    glyphs_set_utf8(t.desc.utf8);

    input_add_described_keys(term_cap);
}

// The text area's size in pixels, as the terminal tells it; the picture
// box takes it within what a cell could have.
void set_pixel_size(int width, int height) {
    graphics_set_terminal_size(P.term.geo.cols, P.term.geo.rows, width, height);
}

// The terminal's size read again, and the restore sequence made for it.
void update_size() {
    session_update_size();
    set_pixel_size(P.term.pixel_width, P.term.pixel_height);
}

void read_terminal();

// Reads what the terminal sends until `answered` holds, at most 500 ms.
void wait_for_reply(bool (*answered)()) {
    const uint64_t end = now_ms() + 500;
    while (!answered()) {
        const uint64_t now = now_ms();
        if (now >= end) break;
        pollfd p{P.term.in_fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(end - now)) <= 0) continue;
        read_terminal();
    }
}

// In CJK locales many terminals draw the box, block and arrow glyphs two
// cells wide, which breaks every row they are in. Measured once, on the
// second screen: one such glyph (a box line) written at the home position,
// the cursor's column asked for, the device attributes after it as a fence
// that every terminal answers; where the glyph took two cells, the ASCII
// stand-ins are drawn instead.
void measure_ambiguous_width() {
    if (P.modes.width_measured || !glyphs_utf8()) return;
    P.modes.width_measured = true;
    TerminalReplies& r = input_replies();
    r.cursor_col = 0;
    r.attributes_seen = false;
    P.out += "\x1b[H\xe2\x94\x82\x1b[6n\x1b[c";
    flush_out();
    wait_for_reply([] { return input_replies().cursor_col > 0 || input_replies().attributes_seen; });
    if (r.cursor_col == 0) wait_for_reply([] { return input_replies().attributes_seen; });
    P.term.desc.ambiguous_wide = r.cursor_col >= 3;
    glyphs_set_ascii_only(P.term.desc.ambiguous_wide);
}

// Takes the screen: raw keys, the second screen, mouse reporting, and a
// terminal state that is known to nothing yet.
bool enter_screen() {
    bool raw = session_enter_screen(&P.out);
    measure_ambiguous_width();
    if (P.modes.mouse_on) P.out += MOUSE_REPORTS_ON;
    term_draw_reset(&P.screen);
    P.out += "\x1b[m";
    flush_out();
    return raw;
}

void at_exit_restore();

// Input goes into the PC only while its screen shows: behind the size
// notice nothing may act unseen.
void feed_key(uint8_t ch, uint8_t scan) {
    if (!P.screen.notice) pc_feed_key(ch, scan);
}
void feed_mouse(int dx, int dy) {
    if (!P.screen.notice) pc_feed_mouse(dx, dy);
}

void start() {
    ensure_terminfo();
    input_set_sink({feed_key, feed_mouse});
    session_start();
    set_pixel_size(P.term.pixel_width, P.term.pixel_height);
    std::atexit(at_exit_restore);
    if (!enter_screen()) session_abandon("The terminal cannot be set to read single keys.");
}

// ------------------------------------------------------------ frames
void present() {
    if (session_continued()) {
        update_size();
        enter_screen();
    }
    if (session_resized()) {
        update_size();
        P.screen.need_full = true;
        input_mouse_reset();
    }
    const int dropped = P.screen.dropped;
    term_draw(caps, P.term.geo, pc_snapshot_now(), &P.screen, &P.out);
    if (P.screen.dropped != dropped) input_set_dropped_row(P.screen.dropped);
    // The cursor's shape was set: the end puts the terminal's own back.
    if (P.screen.cursor_style >= 0) session_restore_cursor_shape();
    flush_out();
}

void hang_up() {
    // The terminal is gone: nothing can be restored on it.
    session_lost();
    std::_Exit(129);
}

// ---------------------------------------------------- the end of the run
// What the PC console showed when the program ended stays in the shell:
// the used rows of the screen, in their colours, with the prompt below.
void transcribe_screen() {
    const PcTranscript t = pc_console_transcript();
    if (t.rows == 0) return;
    const uint8_t* mem = t.cells;
    // In the screen's own colours, on its black: the terminal's background
    // may be light.
    std::string text;
    const ColorStyle on_black(style.mode, 0);
    int p = PEN_DEFAULT;
    for (int r = 0; r < t.rows; ++r) {
        for (int c = 0; c < t.row_end[r]; ++c) {
            uint8_t ch = mem[2 * (r * PC_TEXT_COLS + c)];
            int a = mem[2 * (r * PC_TEXT_COLS + c) + 1];
            if (!(pc_blank_glyph(ch) && p != PEN_DEFAULT && blanks_look_alike(on_black, p, a))) {
                sgr_change(text, on_black, p, a);
                p = a;
            }
            glyph_append(text, ch);
        }
        if (p != PEN_DEFAULT) {
            text += "\x1b[m";
            p = PEN_DEFAULT;
        }
        text += "\r\n";
    }
    write_all(P.term.out_fd >= 0 ? P.term.out_fd : 1, text.data(), text.size());
}

void finish_terminal() {
    if (P.modes.finished) return;
    P.modes.finished = true;
    if (P.term.active) {
        present();
        flush_out();
        session_end();
    }
    transcribe_screen();
}

void at_exit_restore() { finish_terminal(); }

// One read of what the terminal sent, into the decoder.
void read_terminal() {
    uint8_t buf[4096];
    ssize_t got = ::read(P.term.in_fd, buf, sizeof buf);
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) hang_up();
    input_set_clock(now_ms());
    if (got > 0) input_feed(buf, static_cast<size_t>(got));
}

// ------------------------------------------------------------ the device

// Mouse reports only while the program reads the mouse: the pager looks
// for motion and keys in turn, always with a deadline; a wait without end
// is a program that reads keys alone (a dialog, the closing screen), where
// the terminal's own text selection works again.
void set_mouse_reporting(bool on) {
    if (on == P.modes.mouse_on) return;
    P.modes.mouse_on = on;
    if (!P.term.active) return;
    P.out += on ? MOUSE_REPORTS_ON : MOUSE_REPORTS_OFF;
    if (on) input_mouse_reset();
    flush_out();
}

bool terminal_begin_wait(int timeout_ms) {
    if (!P.term.active) {
        if (P.modes.finished) return false;
        start();
    }
    set_mouse_reporting(P.modes.mouse_wanted && timeout_ms >= 0);
    return true;
}

void terminal_present(const PcSnapshot&) { present(); }

void terminal_poll(int timeout_ms) {
    const int wake_fd = session_wake_fd();
    pollfd fds[2] = {{P.term.in_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    int n = ::poll(fds, wake_fd >= 0 ? 2 : 1, timeout_ms);
    const uint64_t now = now_ms();
    input_set_clock(now);
    if (n < 0 && errno != EINTR) return;
    if (n > 0 && (fds[1].revents & POLLIN)) session_drain_wake();
    if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) read_terminal();
    if (input_pending_ms(now) == 0) input_flush_pending();
}

// The lone Esc (or unfinished sequence) that becomes a key when no more
// bytes follow.
int terminal_next_change_ms(uint64_t now) { return input_pending_ms(now); }

// Console text: on the screen while the program has it, and on standard
// output where that is not the terminal (as the DOS console's text went
// into a redirected file). The bell rings on the terminal only: it is
// never part of the text that standard output keeps.
void terminal_console_write(const uint8_t* data, size_t len) {
    const bool to_terminal = isatty(1);
    if (P.term.active || (!to_terminal && P.term.out_fd >= 0)) {
        for (size_t i = 0; i < len; ++i)
            if (data[i] == 7) P.out.push_back('\a');
        flush_out();
        if (P.term.active && P.term.out_fd == 1) return;  // the screen shows it, and keeps it at the end
    }
    // Before the program takes the screen: straight to standard output.
    if (!P.term.described && to_terminal) choose_glyphs();
    std::string text;
    for (size_t i = 0; i < len; ++i) {
        uint8_t b = data[i];
        if (b == 7) {
            if (to_terminal && !P.term.active) text.push_back('\a');
        } else if (b == 8 || b == 9 || b == 10 || b == 13) {
            text.push_back(static_cast<char>(b));
        } else {
            glyph_append(text, b);
        }
    }
    write_all(1, text.data(), text.size());
}

void terminal_finish(int) { finish_terminal(); }

// GNU screen, once a program asks for mouse reports (in any of their
// forms), holds a lone Esc until the next key comes: inside it the driver
// finds no mouse unless DOX_MOUSE=on asks for one.
int terminal_mouse_setup() {
    if (P.modes.mouse_setup >= 0) return P.modes.mouse_setup;
    ensure_terminfo();
    const char* setting = std::getenv("DOX_MOUSE");
    const bool asked = setting && std::strcmp(setting, "on") == 0;
    P.modes.mouse_setup = caps.kmous && (asked || !P.term.desc.inside_screen) ? 3 : 2;
    return P.modes.mouse_setup;
}

// Reporting starts at the next wait with a deadline (set_mouse_reporting).
void terminal_mouse_enable() {
    if (P.modes.mouse_wanted) return;
    P.modes.mouse_wanted = true;
    input_mouse_reset();
}

void terminal_mode_changed(uint8_t) { P.screen.need_full = true; }

// Asks the terminal what it can show (the questions that are safe to ask
// it, the device attributes last) and lets the graphics choose its form
// from the replies and the environment.
void detect_graphics() {
    P.modes.graphics_known = true;
    GraphicsMultiplexer mux = graphics_multiplexer(environ, P.term.active ? P.term.in_fd : -1, read_terminal);
    TerminalReplies& r = input_replies();
    r = TerminalReplies{};
    if (P.term.active) {
        P.out += graphics_questions(environ, mux);
        flush_out();
        wait_for_reply([] { return input_replies().attributes_seen; });
        if (r.pixel_width > 0 && r.pixel_height > 0) set_pixel_size(r.pixel_width, r.pixel_height);
        // A terminal that does not know a question may show it as text:
        // the next frame is drawn whole.
        P.screen.need_full = true;
    }
    graphics_set_form(graphics_choose(environ, r, P.term.desc.colors, glyphs_utf8() && !glyphs_ascii_only(), mux));
}


uint8_t terminal_display_code() {
    ensure_terminfo();
    if (!P.modes.graphics_known) detect_graphics();
    return graphics_kind() != GraphicsKind::None ? 0x08 : 0x00;
}

uint64_t terminal_now_ms() { return now_ms(); }

}  // namespace

const PcDevice pc_terminal_device = {
    "terminal",           terminal_begin_wait,   terminal_present,      terminal_poll,
    terminal_next_change_ms, terminal_console_write, terminal_finish,    terminal_mouse_setup,
    terminal_mouse_enable, terminal_mode_changed, terminal_display_code, terminal_now_ms,
};
