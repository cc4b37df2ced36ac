// The presenter for a Unix terminal. It keeps a copy of what the terminal
// shows and, whenever the program waits, sends only the difference between
// that and the PC's video memory: block moves become scrolls of a region,
// runs of blanks become erases, and the pen is kept from frame to frame.
// Capabilities come from the terminal's description (terminfo).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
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
#include "platform/terminal/graphics.h"
#include "platform/terminal/term.h"
#include "platform/terminal/terminal.h"

namespace {

struct Cell {
    uint8_t ch;
    int attr;  // PC attribute, or PEN_DEFAULT for what a clear leaves
};

// What the terminal's description offers.
struct Caps {
    const char* smcup = nullptr;
    const char* rmcup = nullptr;
    const char* cup = nullptr;
    const char* civis = nullptr;
    const char* cnorm = nullptr;
    const char* clear = nullptr;
    const char* csr = nullptr;
    const char* ind = nullptr;
    const char* ri = nullptr;
    const char* ech = nullptr;
    const char* cuf = nullptr;
    const char* set_style = nullptr;    // Ss: the cursor's shape
    const char* reset_style = nullptr;  // Se
    const char* kmous = nullptr;        // the terminal reports a mouse
    bool bce = false;
    bool xenl = false;
};

// The capabilities by their terminfo names.
const struct {
    const char* name;
    const char* Caps::*slot;
} string_caps[] = {
    {"smcup", &Caps::smcup}, {"rmcup", &Caps::rmcup}, {"cup", &Caps::cup},     {"civis", &Caps::civis},
    {"cnorm", &Caps::cnorm}, {"clear", &Caps::clear}, {"csr", &Caps::csr},     {"ind", &Caps::ind},
    {"ri", &Caps::ri},       {"ech", &Caps::ech},     {"cuf", &Caps::cuf},     {"Ss", &Caps::set_style},
    {"Se", &Caps::reset_style}, {"kmous", &Caps::kmous},
};
const struct {
    const char* name;
    bool Caps::*slot;
} flag_caps[] = {{"bce", &Caps::bce}, {"xenl", &Caps::xenl}};

// The keys that the terminal's description names.
const struct {
    const char* name;
    uint8_t scan;
} terminfo_keys[] = {
    {"kf1", SCAN_F1},     {"kf2", SCAN_F2},     {"kf3", SCAN_F3},    {"kf4", SCAN_F4},     {"kf5", SCAN_F5},
    {"kf6", SCAN_F6},     {"kf7", SCAN_F7},     {"kf8", SCAN_F8},    {"kf9", SCAN_F9},     {"kf10", SCAN_F10},
    {"khome", SCAN_HOME}, {"kcuu1", SCAN_UP},   {"kpp", SCAN_PGUP},  {"kcub1", SCAN_LEFT}, {"kcuf1", SCAN_RIGHT},
    {"kend", SCAN_END},   {"kcud1", SCAN_DOWN}, {"knp", SCAN_PGDN},  {"kich1", SCAN_INS},  {"kdch1", SCAN_DEL},
};

// The terminal: where it is, what it can do and how large it is.
struct Terminal {
    int in_fd = -1, out_fd = -1;
    bool described = false;  // terminfo is set up
    Caps caps;
    ColorStyle style;
    int cols = 80, rows = 25;
    int ox = 0, oy = 0;  // where the 80x25 area starts
    bool too_small = false;   // not even 80x24
    bool short_row = false;   // 24 rows: a row that carries nothing is left out
};

// The terminal's cursor inside the 80x25 area.
struct Cursor {
    int r = -1, c = -1;  // -1: unknown
    int state = -1;      // 1 shown, 0 hidden, -1 unknown
};

// The scroll region in force (rows of the 80x25 area), -1 for the whole.
struct Region {
    int top = -1, bottom = -1;
};

// What the terminal shows now.
struct Frame {
    Cell cells[PC_TEXT_CELLS];
    bool need_full = true;  // the next frame is drawn whole
    uint8_t mode = 3;       // the PC's video mode shown
    bool notice = false;    // the size notice is shown: keys are not acted on
    int dropped = -1;       // the PC row left out at 24 rows, -1 none
    // What the last presentation showed, to skip one that would change nothing.
    uint8_t presented_mem[PC_TEXT_CELLS * 2] = {};
    int presented_cursor = -1;
};

// The modes the program has put the terminal in, and what undoes them.
struct Modes {
    bool active = false;    // the screen is ours
    bool finished = false;  // the program has ended
    termios saved_termios{};
    bool have_saved = false;
    int cursor_style = -1;  // the terminal's cursor shape, -1 unknown
    int mouse_setup = -1;   // presenter_mouse_setup's answer, -1 not asked
    bool mouse_wanted = false;
    bool graphics_known = false;
};

// What puts the terminal back as it was found, ready for a signal handler:
// built into the buffer not in use, then made current in one store.
struct RestoreSequence {
    char bytes[2][512] = {};
    size_t len[2] = {};
    volatile sig_atomic_t current = 0;
};

// All of the presenter's state.
struct Presenter {
    Terminal term;
    Frame frame;
    int pen = PEN_DEFAULT;
    Cursor cursor;
    Region region;
    Modes modes;
    RestoreSequence restore;
    std::string out;  // bytes on their way to the terminal
    int wake_pipe[2] = {-1, -1};
};

Presenter P;
const Caps& caps = P.term.caps;
const ColorStyle& style = P.term.style;
volatile sig_atomic_t got_winch = 0, got_cont = 0;

// The exit status when the terminal cannot be used.
constexpr int EXIT_NO_TERMINAL = 1;

uint64_t now_ms() { return static_cast<uint64_t>(monotonic_ms()); }

const char* cap(const char* name) {
    char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return nullptr;
    return s;
}

// The program cannot run on this terminal: says why and ends.
[[noreturn]] void start_failed(const char* reason) {
    write_all(2, reason, std::strlen(reason));
    write_all(2, "\n", 1);
    std::_Exit(EXIT_NO_TERMINAL);
}

void flush_out() {
    if (!P.out.empty()) write_all(P.term.out_fd, P.out.data(), P.out.size());
    P.out.clear();
}

// Sets the terminal's modes, again after a signal interrupted the call.
bool set_termios(const termios& t) {
    while (tcsetattr(P.term.in_fd, TCSAFLUSH, &t) != 0)
        if (errno != EINTR) return false;
    return true;
}

// UTF-8 glyphs when the locale's character set is UTF-8.
void choose_glyphs() { glyphs_set_utf8(pc_locale_is_utf8()); }

void ensure_terminfo() {
    Terminal& t = P.term;
    if (t.described) return;
    t.described = true;
    if (isatty(0) && isatty(1)) {
        t.in_fd = 0;
        t.out_fd = 1;
    } else {
        int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
        if (fd < 0) start_failed("This program needs a terminal.");
        t.in_fd = t.out_fd = fd;
    }
    int err = 0;
    if (setupterm(nullptr, t.out_fd, &err) != OK && setupterm("xterm", t.out_fd, &err) != OK)
        start_failed("The terminal type is not known (set TERM).");
    for (const auto& c : string_caps) t.caps.*c.slot = cap(c.name);
    for (const auto& f : flag_caps) t.caps.*f.slot = tigetflag(f.name) > 0;
    if (!t.caps.cup) start_failed("The terminal cannot place its cursor.");
    const char* no_color = std::getenv("NO_COLOR");
    t.style.mode = color_mode_for(tigetnum("colors"), no_color && *no_color, std::getenv("COLORTERM"));

    choose_glyphs();

    for (const auto& k : terminfo_keys) input_add_sequence(cap(k.name), 0, k.scan);
}

// Where tputs sends its bytes.
std::string* tputs_target = nullptr;

int tputs_char(int c) {
    tputs_target->push_back(static_cast<char>(c));
    return c;
}

// Appends a capability as the terminal takes it: padding done, never shown.
void put_to(std::string& out, const char* s) {
    if (!s) return;
    tputs_target = &out;
    tputs(s, 1, tputs_char);
    tputs_target = nullptr;
}

void put(const char* s) { put_to(P.out, s); }

void set_pen(int p) {
    if (p == P.pen) return;
    sgr_change(P.out, style, P.pen, p);
    P.pen = p;
}

void reset_region() {
    if (P.region.top < 0) return;
    if (caps.csr) put(tiparm(caps.csr, 0, P.term.rows - 1));
    P.region = Region{};
    P.cursor.r = P.cursor.c = -1;
}

// The terminal row (from the area's top) of a PC row, past the row left out.
int trow(int r) { return P.frame.dropped >= 0 && r > P.frame.dropped ? r - 1 : r; }

void move_to(int r, int c) {
    Cursor& cur = P.cursor;
    if (cur.r == r && cur.c == c) return;
    if (cur.r == r && c == 0 && P.term.ox == 0) {
        P.out.push_back('\r');
    } else if (cur.r == r && c > cur.c && caps.cuf) {
        put(tiparm(caps.cuf, c - cur.c));
    } else {
        put(tiparm(caps.cup, P.term.oy + trow(r), P.term.ox + c));
    }
    cur.r = r;
    cur.c = c;
}

// The text area's size in pixels, as the terminal tells it; the picture
// box takes it within what a cell could have.
void set_pixel_size(int width, int height) {
    graphics_set_terminal_size(P.term.cols, P.term.rows, width, height);
}

void update_size() {
    Terminal& t = P.term;
    winsize ws{};
    if (ioctl(t.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        t.cols = ws.ws_col;
        t.rows = ws.ws_row;
    } else {
        t.cols = 80;
        t.rows = 25;
    }
    t.too_small = t.cols < PC_TEXT_COLS || t.rows < PC_TEXT_ROWS - 1;
    t.short_row = !t.too_small && t.rows == PC_TEXT_ROWS - 1;
    t.ox = t.too_small ? 0 : (t.cols - PC_TEXT_COLS) / 2;
    t.oy = t.too_small || t.short_row ? 0 : (t.rows - PC_TEXT_ROWS) / 2;
    set_pixel_size(ws.ws_xpixel, ws.ws_ypixel);
}

void build_restore_sequence() {
    std::string seq = "\x1b[?1006l\x1b[?1003l";
    if (caps.csr) put_to(seq, tiparm(caps.csr, 0, P.term.rows - 1));
    seq += "\x1b[m";
    put_to(seq, caps.cnorm);
    if (P.modes.cursor_style >= 0) put_to(seq, caps.reset_style);
    if (caps.rmcup) {
        put_to(seq, caps.rmcup);
    } else {
        // No second screen to leave (the Linux console): the shell gets a
        // cleared one, as the PC's console would show it.
        put_to(seq, caps.clear);
    }
    RestoreSequence& r = P.restore;
    int next = 1 - r.current;
    size_t n = seq.size() < sizeof r.bytes[next] ? seq.size() : sizeof r.bytes[next];
    std::memcpy(r.bytes[next], seq.data(), n);
    r.len[next] = n;
    r.current = next;
}

bool raw_mode() {
    termios t = P.modes.saved_termios;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | INPCK);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    t.c_lflag |= ISIG;  // Ctrl-C, Ctrl-\ and Ctrl-Z stay signals
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return set_termios(t);
}

// Takes the screen: raw keys, the second screen, mouse reporting, and a
// terminal state that is known to nothing yet.
bool enter_screen() {
    bool raw = raw_mode();
    put(caps.smcup);
    if (P.modes.mouse_wanted) P.out += "\x1b[?1003h\x1b[?1006h";
    P.frame.need_full = true;
    P.cursor = Cursor{};
    P.region = Region{};
    P.pen = PEN_DEFAULT;
    P.out += "\x1b[m";
    flush_out();
    return raw;
}

// Async-signal-safe: puts the terminal back as it was found.
void restore_from_signal() {
    if (!P.modes.active) return;
    int i = P.restore.current;
    write_all(P.term.out_fd, P.restore.bytes[i], P.restore.len[i]);
    if (P.modes.have_saved) set_termios(P.modes.saved_termios);
}

void wake() {
    if (P.wake_pipe[1] >= 0) {
        char c = 1;
        ssize_t r = ::write(P.wake_pipe[1], &c, 1);
        (void)r;  // a full pipe wakes the wait as well
    }
}

// The signals that end the process: the terminal is put back, then the
// signal ends the process as it would have without a handler.
const int fatal_signals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGSEGV, SIGBUS,    SIGFPE,  SIGILL,
                             SIGABRT, SIGTRAP, SIGSYS,  SIGUSR1, SIGUSR2, SIGALRM,   SIGXCPU, SIGXFSZ,
                             SIGVTALRM, SIGPROF, SIGPWR, SIGSTKFLT};

void on_fatal_signal(int sig) {
    restore_from_signal();
    P.modes.active = false;
    signal(sig, SIG_DFL);
    raise(sig);  // delivered when the handler returns (a fault, also again at once)
}

// An exception that nothing caught: the terminal is put back before the
// runtime's message, which then stays readable in the shell.
std::terminate_handler runtime_terminate = nullptr;

void on_terminate() {
    restore_from_signal();
    P.modes.active = false;
    if (runtime_terminate) runtime_terminate();
    std::abort();
}

void on_stop_signal(int) {
    int saved_errno = errno;
    restore_from_signal();
    signal(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP);
    // Continued with fg.
    struct sigaction sa{};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTSTP, &sa, nullptr);
    got_cont = 1;
    wake();
    errno = saved_errno;
}

void on_winch(int) {
    int saved_errno = errno;
    got_winch = 1;
    wake();
    errno = saved_errno;
}

// The pipe that a signal handler writes to, to end a wait at once. Without
// it, a signal still ends the wait (poll is not restarted).
void open_wake_pipe() {
    int* fds = P.wake_pipe;
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) fds[0] = fds[1] = -1;
}

void at_exit_restore();

// Input goes into the PC only while its screen shows: behind the size
// notice nothing may act unseen.
void feed_key(uint8_t ch, uint8_t scan) {
    if (!P.frame.notice) pc_feed_key(ch, scan);
}
void feed_mouse(int dx, int dy) {
    if (!P.frame.notice) pc_feed_mouse(dx, dy);
}

void start() {
    ensure_terminfo();
    Modes& m = P.modes;
    m.have_saved = tcgetattr(P.term.in_fd, &m.saved_termios) == 0;
    if (!m.have_saved) start_failed("The terminal's settings cannot be read.");
    open_wake_pipe();
    input_set_sink({feed_key, feed_mouse});
    update_size();
    build_restore_sequence();
    struct sigaction sa{};
    sigfillset(&sa.sa_mask);
    sa.sa_handler = on_fatal_signal;
    for (int sig : fatal_signals) {
        struct sigaction old{};
        // A signal ignored when the program started stays ignored.
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(sig, &sa, nullptr);
    }
    runtime_terminate = std::set_terminate(on_terminate);
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_stop_signal;
    sigaction(SIGTSTP, &sa, nullptr);
    sa.sa_handler = on_winch;
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    m.active = true;
    std::atexit(at_exit_restore);
    if (!enter_screen()) {
        restore_from_signal();
        m.active = false;
        start_failed("The terminal cannot be set to read single keys.");
    }
}

// ------------------------------------------------------------ text frames
bool is_blank_glyph(uint8_t ch) { return ch == 0x20 || ch == 0x00 || ch == 0xFF; }

constexpr uint8_t FULL_BLOCK = 0xDB;

bool looks_same(const Cell& a, const Cell& b) {
    if (a.attr == PEN_DEFAULT || b.attr == PEN_DEFAULT) return a.attr == b.attr && a.ch == b.ch;
    if (is_blank_glyph(a.ch) && is_blank_glyph(b.ch)) return blanks_look_alike(style, a.attr, b.attr);
    return a.ch == b.ch && a.attr == b.attr;
}

// A cell of video memory. Without colours a blank shows only its
// background: its foreground would underline or embolden nothing.
Cell video_cell(const uint8_t* mem, int i) {
    Cell c{mem[2 * i], mem[2 * i + 1]};
    if (style.mode == ColorMode::Mono && is_blank_glyph(c.ch)) c.attr &= 0x70;
    return c;
}

bool row_matches(const uint8_t* mem, int new_row, int old_row) {
    for (int c = 0; c < PC_TEXT_COLS; ++c)
        if (!looks_same(video_cell(mem, new_row * PC_TEXT_COLS + c), P.frame.cells[old_row * PC_TEXT_COLS + c]))
            return false;
    return true;
}

// Finds a block of rows that moved up or down and lets the terminal move
// it, so that only the rows it uncovers are drawn.
void scroll_moved_block(const uint8_t* mem) {
    if (!caps.csr || !caps.ind || !caps.ri) return;
    bool same[PC_TEXT_ROWS];
    for (int r = 0; r < PC_TEXT_ROWS; ++r) same[r] = row_matches(mem, r, r);
    int best_gain = 2, best_k = 0, best_start = 0, best_len = 0;
    for (int k : {1, -1, 2, -2, 3, -3}) {
        int r = 0;
        while (r < PC_TEXT_ROWS) {
            int start = r, gain = 0;
            while (r < PC_TEXT_ROWS && r + k >= 0 && r + k < PC_TEXT_ROWS && row_matches(mem, r, r + k)) {
                if (!same[r]) ++gain;
                ++r;
            }
            if (r > start && gain > best_gain) {
                best_gain = gain;
                best_k = k;
                best_start = start;
                best_len = r - start;
            }
            if (r == start) ++r;
        }
    }
    if (best_k == 0) return;
    int k = best_k > 0 ? best_k : -best_k;
    int top = best_k > 0 ? best_start : best_start - k;
    int bottom = best_k > 0 ? best_start + best_len - 1 + k : best_start + best_len - 1;
    int dropped = P.frame.dropped;
    if (dropped >= top && dropped <= bottom) return;  // the region is not one block on the terminal
    if (P.region.top != top || P.region.bottom != bottom) {
        put(tiparm(caps.csr, P.term.oy + trow(top), P.term.oy + trow(bottom)));
        P.region.top = top;
        P.region.bottom = bottom;
        P.cursor.r = P.cursor.c = -1;
    }
    // Uncovered rows take the pen's background; beside a centred screen
    // they must stay in the terminal's own colours, and without colours a
    // background is only reverse video, which erasing does not keep.
    if (P.term.ox > 0 || !caps.bce || style.mode == ColorMode::Mono) set_pen(PEN_DEFAULT);
    Cell uncovered = P.pen == PEN_DEFAULT ? Cell{0x20, PEN_DEFAULT} : Cell{0x20, P.pen};
    Cell* cells = P.frame.cells;
    const size_t moved = sizeof(Cell) * PC_TEXT_COLS * (bottom - top + 1 - k);
    if (best_k > 0) {
        if (P.cursor.r != bottom) move_to(bottom, 0);  // any column of the bottom row will do
        for (int i = 0; i < k; ++i) put(caps.ind);
        std::memmove(&cells[top * PC_TEXT_COLS], &cells[(top + k) * PC_TEXT_COLS], moved);
        for (int i = (bottom - k + 1) * PC_TEXT_COLS; i < (bottom + 1) * PC_TEXT_COLS; ++i) cells[i] = uncovered;
    } else {
        move_to(top, 0);
        for (int i = 0; i < k; ++i) put(caps.ri);
        std::memmove(&cells[(top + k) * PC_TEXT_COLS], &cells[top * PC_TEXT_COLS], moved);
        for (int i = top * PC_TEXT_COLS; i < (top + k) * PC_TEXT_COLS; ++i) cells[i] = uncovered;
    }
}

// Writes one cell at the cursor.
void draw_cell(const Cell& cell, Cell& shown) {
    if (is_blank_glyph(cell.ch) && P.pen != PEN_DEFAULT && blanks_look_alike(style, P.pen, cell.attr)) {
        P.out.push_back(' ');
        shown = Cell{0x20, P.pen};
        return;
    }
    // A full block as a blank of its colour: blocks side by side and row
    // under row then join without the seams that some fonts leave.
    int solid = cell.ch == FULL_BLOCK ? solid_pen(style, cell.attr) : -1;
    if (solid >= 0) {
        set_pen(solid);
        P.out.push_back(' ');
    } else {
        set_pen(cell.attr);
        glyph_append(P.out, cell.ch);
    }
    shown = cell;
}

void draw_row(const uint8_t* mem, int r) {
    const int base = r * PC_TEXT_COLS;
    int c = 0;
    while (c < PC_TEXT_COLS) {
        if (looks_same(video_cell(mem, base + c), P.frame.cells[base + c])) {
            ++c;
            continue;
        }
        int last = c;
        for (int e = c + 1; e < PC_TEXT_COLS && e - last <= 4; ++e)
            if (!looks_same(video_cell(mem, base + e), P.frame.cells[base + e])) last = e;
        for (int i = c; i <= last;) {
            Cell cell = video_cell(mem, base + i);
            // A run of blanks in one background is erased, not written.
            if (is_blank_glyph(cell.ch) && caps.ech && caps.bce && style.mode != ColorMode::Mono) {
                int n = 1;
                while (i + n < PC_TEXT_COLS && is_blank_glyph(mem[2 * (base + i + n)]) &&
                       blanks_look_alike(style, mem[2 * (base + i + n) + 1], cell.attr))
                    ++n;
                if (n >= 6) {
                    move_to(r, i);
                    if (P.pen == PEN_DEFAULT || !blanks_look_alike(style, P.pen, cell.attr)) set_pen(cell.attr & 0x7F);
                    put(tiparm(caps.ech, n));
                    for (int j = 0; j < n; ++j) P.frame.cells[base + i + j] = Cell{0x20, P.pen};
                    i += n;
                    continue;
                }
            }
            bool bottom_right = P.term.oy + trow(r) == P.term.rows - 1 && P.term.ox + i == P.term.cols - 1;
            if (bottom_right && !caps.xenl) {  // writing there would scroll the terminal
                ++i;
                continue;
            }
            move_to(r, i);
            draw_cell(cell, P.frame.cells[base + i]);
            ++P.cursor.c;
            if (P.term.ox + P.cursor.c >= P.term.cols) P.cursor.r = P.cursor.c = -1;
            ++i;
        }
        c = last + 1;
    }
}

void full_clear() {
    reset_region();
    set_pen(PEN_DEFAULT);
    P.out += "\x1b[m";
    put(caps.clear);
    P.cursor.r = P.cursor.c = -1;
    for (auto& cell : P.frame.cells) cell = Cell{0x20, PEN_DEFAULT};
}

void show_size_notice() {
    full_clear();
    char msg[160];
    std::snprintf(msg, sizeof msg, "This screen needs a terminal of at least %d columns and %d rows (now %dx%d).",
                  PC_TEXT_COLS, PC_TEXT_ROWS, P.term.cols, P.term.rows);
    // Cut the notice into lines that fit.
    std::string text = msg;
    int width = P.term.cols > 1 ? P.term.cols - 1 : 1;
    int row = 0;
    while (!text.empty() && row < P.term.rows) {
        std::string line = text.substr(0, static_cast<size_t>(width));
        text.erase(0, line.size());
        put(tiparm(caps.cup, row++, 0));
        P.out += line;
    }
    put(caps.civis);
    P.cursor.state = 0;
}

// The row that a terminal of 24 rows leaves out: the topmost whose 80 cells
// hold one character in one attribute and not the cursor; -1 for none.
int row_to_leave_out(const uint8_t* mem, int cursor_row) {
    for (int r = 0; r < PC_TEXT_ROWS; ++r) {
        if (r == cursor_row) continue;
        const uint8_t* row = mem + 2 * r * PC_TEXT_COLS;
        bool uniform = true;
        for (int c = 1; c < PC_TEXT_COLS && uniform; ++c)
            uniform = row[2 * c] == row[0] && row[2 * c + 1] == row[1];
        if (uniform) return r;
    }
    return -1;
}

// The cursor's shape as the terminal's Ss takes it: the PC's cursor
// blinks, a block when it covers most of the cell's scan lines, an
// underline otherwise.
int cursor_style_now() {
    uint8_t start, end;
    pc_bios_get_cursor_shape(&start, &end);
    return (end & 0x1F) - (start & 0x1F) >= 4 ? 1 : 3;
}

void show_cursor() {
    bool visible = pc_cursor_visible();
    if (!visible) {
        if (P.cursor.state != 0) put(caps.civis);
        P.cursor.state = 0;
        return;
    }
    uint8_t row, col;
    pc_bios_get_cursor_pos(0, &row, &col);
    move_to(row, col);
    bool shown_now = P.cursor.state != 1;
    if (shown_now) {
        put(caps.cnorm);
        P.cursor.state = 1;
    }
    // After cnorm, which may stop the blinking (xterm's does): the shape
    // and its blinking come last.
    int shape = cursor_style_now();
    if (caps.set_style && (shape != P.modes.cursor_style || shown_now)) {
        put(tiparm(caps.set_style, shape));
        bool first = P.modes.cursor_style < 0;
        P.modes.cursor_style = shape;
        if (first) build_restore_sequence();
    }
}

// Returns false when the frame cannot be shown (the size notice shows).
bool present_text() {
    const uint8_t* mem = pc_text_memory();
    uint8_t crow, ccol;
    pc_bios_get_cursor_pos(0, &crow, &ccol);
    bool visible = pc_cursor_visible();
    int cursor_key = visible ? crow * PC_TEXT_COLS + ccol : -2;
    if (!P.frame.need_full && cursor_key == P.frame.presented_cursor &&
        std::memcmp(mem, P.frame.presented_mem, sizeof P.frame.presented_mem) == 0)
        return !P.frame.notice;
    std::memcpy(P.frame.presented_mem, mem, sizeof P.frame.presented_mem);
    P.frame.presented_cursor = cursor_key;
    int dropped = -1;
    if (P.term.short_row) {
        dropped = row_to_leave_out(mem, visible ? crow : -1);
        if (dropped < 0) return false;
    }
    if (dropped != P.frame.dropped) {
        P.frame.dropped = dropped;
        input_set_dropped_row(dropped);
        P.frame.need_full = true;
    }
    if (style.mode == ColorMode::Mono) {
        int paper = paper_of(mem, PC_TEXT_CELLS);
        if (paper != style.paper) {
            P.term.style.paper = paper;
            P.frame.need_full = true;
        }
    }
    if (P.frame.need_full) {
        full_clear();
        P.frame.need_full = false;
    }
    scroll_moved_block(mem);
    for (int r = 0; r < PC_TEXT_ROWS; ++r)
        if (r != dropped) draw_row(mem, r);
    show_cursor();
    return true;
}

void present_graphics() {
    if (P.frame.need_full) {
        full_clear();
        P.frame.need_full = false;
        graphics_invalidate();
    }
    graphics_present(P.out);
    P.pen = PEN_DEFAULT;
    P.cursor.r = P.cursor.c = -1;
    if (P.cursor.state != 0 && caps.civis) {
        put(caps.civis);
        P.cursor.state = 0;
    }
}

void present() {
    if (got_cont) {
        got_cont = 0;
        update_size();
        build_restore_sequence();
        enter_screen();
    }
    if (got_winch) {
        got_winch = 0;
        update_size();
        build_restore_sequence();
        P.frame.need_full = true;
        input_mouse_reset();
    }
    if (P.frame.notice) P.frame.need_full = true;  // a frame that shows replaces the notice whole
    uint8_t mode = pc_bios_get_mode();
    if (mode != P.frame.mode) {
        if (P.frame.mode == 0x13) graphics_leave(P.out);
        P.frame.mode = mode;
        P.frame.need_full = true;
    }
    bool shown = false;
    if (!P.term.too_small) {
        if (mode == 0x13) {
            present_graphics();
            shown = true;
        } else {
            shown = present_text();
        }
    }
    if (!shown && !P.frame.notice) {
        show_size_notice();
        P.frame.dropped = -1;
        input_set_dropped_row(-1);
    }
    P.frame.notice = !shown;
    flush_out();
}

void hang_up() {
    // The terminal is gone: nothing can be restored on it.
    P.modes.active = false;
    std::_Exit(129);
}

// ---------------------------------------------------- the end of the run
// What the PC console showed when the program ended stays in the shell:
// the used rows of the screen, in their colours, with the prompt below.
void transcribe_screen() {
    if (!pc_screen_taken() || pc_bios_get_mode() != 3) return;
    const uint8_t* mem = pc_text_memory();
    int last_row = -1;
    for (int r = 0; r < PC_TEXT_ROWS; ++r)
        for (int c = 0; c < PC_TEXT_COLS; ++c) {
            uint8_t ch = mem[2 * (r * PC_TEXT_COLS + c)];
            uint8_t bg = (mem[2 * (r * PC_TEXT_COLS + c) + 1] >> 4) & 7;
            if (!is_blank_glyph(ch) || bg != 0) last_row = r;
        }
    if (last_row < 0) return;
    // In the screen's own colours, on its black: the terminal's background
    // may be light.
    std::string text;
    const ColorStyle on_black(style.mode, 0);
    int p = PEN_DEFAULT;
    for (int r = 0; r <= last_row; ++r) {
        int end = PC_TEXT_COLS;
        while (end > 0) {
            uint8_t ch = mem[2 * (r * PC_TEXT_COLS + end - 1)];
            uint8_t bg = (mem[2 * (r * PC_TEXT_COLS + end - 1) + 1] >> 4) & 7;
            if (!is_blank_glyph(ch) || bg != 0) break;
            --end;
        }
        for (int c = 0; c < end; ++c) {
            uint8_t ch = mem[2 * (r * PC_TEXT_COLS + c)];
            int a = mem[2 * (r * PC_TEXT_COLS + c) + 1];
            if (!(is_blank_glyph(ch) && p != PEN_DEFAULT && blanks_look_alike(on_black, p, a))) {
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
    if (P.modes.active) {
        present();
        flush_out();
        int i = P.restore.current;
        write_all(P.term.out_fd, P.restore.bytes[i], P.restore.len[i]);
        if (P.modes.have_saved) set_termios(P.modes.saved_termios);
        P.modes.active = false;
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

bool terminal_begin_wait(int) {
    if (!P.modes.active) {
        if (P.modes.finished) return false;
        start();
    }
    return true;
}

void terminal_present(const PcSnapshot&) { present(); }

void terminal_poll(int timeout_ms) {
    pollfd fds[2] = {{P.term.in_fd, POLLIN, 0}, {P.wake_pipe[0], POLLIN, 0}};
    int n = ::poll(fds, P.wake_pipe[0] >= 0 ? 2 : 1, timeout_ms);
    const uint64_t now = now_ms();
    input_set_clock(now);
    if (n < 0 && errno != EINTR) return;
    if (n > 0 && (fds[1].revents & POLLIN)) {
        char buf[64];
        while (::read(P.wake_pipe[0], buf, sizeof buf) > 0) {
        }
    }
    if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) read_terminal();
    if (input_pending_ms(now) == 0) input_flush_pending();
}

// The lone Esc (or unfinished sequence) that becomes a key when no more
// bytes follow.
int terminal_next_change_ms(uint64_t now) { return input_pending_ms(now); }

void terminal_console_write(const uint8_t* data, size_t len) {
    if (P.modes.active) {
        for (size_t i = 0; i < len; ++i)
            if (data[i] == 7) P.out.push_back('\a');
        flush_out();
        if (P.term.out_fd == 1) return;  // the screen shows it, and keeps it at the end
        // Standard output is not the terminal: it gets the text as well.
    }
    // Before the program takes the screen: straight to standard output.
    if (!P.term.described && isatty(1)) choose_glyphs();
    std::string text;
    for (size_t i = 0; i < len; ++i) {
        uint8_t b = data[i];
        if (b == 7 || b == 8 || b == 9 || b == 10 || b == 13)
            text.push_back(static_cast<char>(b));
        else
            glyph_append(text, b);
    }
    write_all(1, text.data(), text.size());
}

void terminal_finish(int) { finish_terminal(); }

int terminal_mouse_setup() {
    if (P.modes.mouse_setup >= 0) return P.modes.mouse_setup;
    ensure_terminfo();
    P.modes.mouse_setup = caps.kmous ? 3 : 2;
    return P.modes.mouse_setup;
}

void terminal_mouse_enable() {
    if (P.modes.mouse_wanted) return;
    P.modes.mouse_wanted = true;
    input_mouse_reset();
    if (P.modes.active) {
        P.out += "\x1b[?1003h\x1b[?1006h";
        flush_out();
    }
}

void terminal_mode_changed(uint8_t) { P.frame.need_full = true; }

// Asks the terminal what it can show (the questions that are safe to ask
// it, the device attributes last) and lets the graphics choose its form
// from the replies and the environment.
void detect_graphics() {
    P.modes.graphics_known = true;
    GraphicsMultiplexer mux = graphics_multiplexer(environ, P.modes.active ? P.term.in_fd : -1, read_terminal);
    TerminalReplies& r = input_replies();
    r = TerminalReplies{};
    if (P.modes.active) {
        P.out += graphics_questions(environ, mux);
        flush_out();
        uint64_t end = now_ms() + 500;
        while (!r.attributes_seen) {
            uint64_t now = now_ms();
            if (now >= end) break;
            pollfd p{P.term.in_fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(end - now)) <= 0) continue;
            read_terminal();
        }
        if (r.pixel_width > 0 && r.pixel_height > 0) set_pixel_size(r.pixel_width, r.pixel_height);
        // A terminal that does not know a question may show it as text:
        // the next frame is drawn whole.
        P.frame.need_full = true;
    }
    graphics_set_form(graphics_choose(environ, r, tigetnum("colors"), glyphs_utf8(), mux));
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
