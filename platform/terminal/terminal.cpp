// The presenter for a Unix terminal. It keeps a copy of what the terminal
// shows and, whenever the program waits, sends only the difference between
// that and the PC's video memory: block moves become scrolls of a region,
// runs of blanks become erases, and the pen is kept from frame to frame.
// Capabilities come from the terminal's description (terminfo).
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// terminfo; its header defines a macro for every capability name.
#include <curses.h>
#include <term.h>

#include "platform/presenter.h"
#include "platform/terminal/graphics.h"
#include "platform/terminal/term.h"

namespace {

struct Cell {
    uint8_t ch;
    int attr;  // PC attribute, or PEN_DEFAULT for what a clear leaves
};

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
    bool bce = false;
    bool xenl = false;
    bool mouse = false;
};

int in_fd = -1, out_fd = -1;
bool terminfo_ready = false;
bool active = false;
bool finished = false;
termios saved_termios;
bool have_saved = false;
Caps caps;
ColorMode cmode = ColorMode::Cube256;
int mouse_setup_cached = -1;
bool mouse_wanted = false;

int term_cols = 80, term_rows = 25;
int ox = 0, oy = 0;
bool too_small = false;
bool need_full = true;

Cell shown[PC_TEXT_CELLS];
int pen = PEN_DEFAULT;
int cur_r = -1, cur_c = -1;  // terminal cursor inside the 80x25 area, -1 unknown
int cursor_state = -1;       // 1 shown, 0 hidden, -1 unknown
int cursor_style = -1;       // the terminal's cursor shape, -1 unknown
int region_top = -1, region_bottom = -1;
uint8_t shown_mode = 3;

std::string out;
std::string restore_sequence;
int wake_pipe[2] = {-1, -1};
volatile sig_atomic_t got_winch = 0, got_cont = 0;

uint64_t now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

const char* cap(const char* name) {
    char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return nullptr;
    return s;
}

void write_all(int fd, const char* data, size_t len) {
    while (len > 0) {
        ssize_t n = ::write(fd, data, len);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, 100);
                continue;
            }
            return;
        }
        data += n;
        len -= static_cast<size_t>(n);
    }
}

void flush_out() {
    if (!out.empty()) write_all(out_fd, out.data(), out.size());
    out.clear();
}

void ensure_terminfo() {
    if (terminfo_ready) return;
    terminfo_ready = true;
    if (isatty(0) && isatty(1)) {
        in_fd = 0;
        out_fd = 1;
    } else {
        int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            static const char msg[] = "This program needs a terminal.\n";
            write_all(2, msg, sizeof msg - 1);
            std::_Exit(1);
        }
        in_fd = out_fd = fd;
    }
    int err = 0;
    if (setupterm(nullptr, out_fd, &err) != OK && setupterm("xterm", out_fd, &err) != OK) {
        static const char msg[] = "The terminal type is not known (set TERM).\n";
        write_all(2, msg, sizeof msg - 1);
        std::_Exit(1);
    }
    caps.smcup = cap("smcup");
    caps.rmcup = cap("rmcup");
    caps.cup = cap("cup");
    caps.civis = cap("civis");
    caps.cnorm = cap("cnorm");
    caps.clear = cap("clear");
    caps.csr = cap("csr");
    caps.ind = cap("ind");
    caps.ri = cap("ri");
    caps.ech = cap("ech");
    caps.cuf = cap("cuf");
    caps.set_style = cap("Ss");
    caps.reset_style = cap("Se");
    caps.bce = tigetflag("bce") > 0;
    caps.xenl = tigetflag("xenl") > 0;
    caps.mouse = cap("kmous") != nullptr;
    if (!caps.cup) {
        static const char msg[] = "The terminal cannot place its cursor.\n";
        write_all(2, msg, sizeof msg - 1);
        std::_Exit(1);
    }
    int colors = tigetnum("colors");
    const char* no_color = std::getenv("NO_COLOR");
    cmode = color_mode_for(colors, no_color && *no_color);

    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    glyphs_set_utf8(codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0));

    struct {
        const char* name;
        uint8_t scan;
    } keys[] = {{"kf1", 0x3B}, {"kf2", 0x3C}, {"kf3", 0x3D}, {"kf4", 0x3E},  {"kf5", 0x3F},
                {"kf6", 0x40}, {"kf7", 0x41}, {"kf8", 0x42}, {"kf9", 0x43},  {"kf10", 0x44},
                {"khome", 0x47}, {"kcuu1", 0x48}, {"kpp", 0x49}, {"kcub1", 0x4B}, {"kcuf1", 0x4D},
                {"kend", 0x4F}, {"kcud1", 0x50}, {"knp", 0x51}, {"kich1", 0x52}, {"kdch1", 0x53}};
    for (const auto& k : keys) input_add_sequence(cap(k.name), 0, k.scan);
}

void put(const char* s) {
    if (s) out += s;
}

void set_pen(int p) {
    if (p == pen) return;
    sgr_change(out, cmode, pen, p);
    pen = p;
}

void reset_region() {
    if (region_top < 0) return;
    if (caps.csr) put(tiparm(caps.csr, 0, term_rows - 1));
    region_top = region_bottom = -1;
    cur_r = cur_c = -1;
}

void move_to(int r, int c) {
    if (cur_r == r && cur_c == c) return;
    if (cur_r == r && c == 0 && ox == 0) {
        out.push_back('\r');
    } else if (cur_r == r && c > cur_c && caps.cuf) {
        put(tiparm(caps.cuf, c - cur_c));
    } else {
        put(tiparm(caps.cup, oy + r, ox + c));
    }
    cur_r = r;
    cur_c = c;
}

void update_size() {
    winsize ws{};
    if (ioctl(out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        term_cols = ws.ws_col;
        term_rows = ws.ws_row;
    } else {
        term_cols = 80;
        term_rows = 25;
    }
    too_small = term_cols < PC_TEXT_COLS || term_rows < PC_TEXT_ROWS;
    ox = too_small ? 0 : (term_cols - PC_TEXT_COLS) / 2;
    oy = too_small ? 0 : (term_rows - PC_TEXT_ROWS) / 2;
    graphics_set_terminal_size(term_cols, term_rows, ws.ws_xpixel, ws.ws_ypixel);
}

void build_restore_sequence() {
    restore_sequence.clear();
    restore_sequence += "\x1b[?1006l\x1b[?1003l";
    if (caps.csr) restore_sequence += tiparm(caps.csr, 0, term_rows - 1);
    restore_sequence += "\x1b[m";
    if (caps.cnorm) restore_sequence += caps.cnorm;
    if (caps.reset_style && cursor_style >= 0) restore_sequence += caps.reset_style;
    if (caps.rmcup) {
        restore_sequence += caps.rmcup;
    } else if (caps.clear) {
        // No second screen to leave (the Linux console): the shell gets a
        // cleared one, as the PC's console would show it.
        restore_sequence += caps.clear;
    }
}

void raw_mode() {
    termios t = saved_termios;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | INPCK);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    t.c_lflag |= ISIG;  // Ctrl-C, Ctrl-\ and Ctrl-Z stay signals
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(in_fd, TCSAFLUSH, &t);
}

void enter_screen() {
    raw_mode();
    put(caps.smcup);
    if (mouse_wanted) out += "\x1b[?1003h\x1b[?1006h";
    need_full = true;
    cursor_state = -1;
    region_top = region_bottom = -1;
    pen = PEN_DEFAULT;
    out += "\x1b[m";
    flush_out();
}

// Async-signal-safe: puts the terminal back as it was found.
void restore_from_signal() {
    if (!active) return;
    write_all(out_fd, restore_sequence.data(), restore_sequence.size());
    if (have_saved) tcsetattr(in_fd, TCSAFLUSH, &saved_termios);
}

void wake() {
    if (wake_pipe[1] >= 0) {
        char c = 1;
        ssize_t r = ::write(wake_pipe[1], &c, 1);
        (void)r;
    }
}

void on_fatal_signal(int sig) {
    restore_from_signal();
    signal(sig, SIG_DFL);
    raise(sig);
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

void at_exit_restore();

void start() {
    ensure_terminfo();
    if (tcgetattr(in_fd, &saved_termios) == 0) have_saved = true;
    if (pipe(wake_pipe) == 0) {
        fcntl(wake_pipe[0], F_SETFL, O_NONBLOCK);
        fcntl(wake_pipe[1], F_SETFL, O_NONBLOCK);
        fcntl(wake_pipe[0], F_SETFD, FD_CLOEXEC);
        fcntl(wake_pipe[1], F_SETFD, FD_CLOEXEC);
    }
    update_size();
    build_restore_sequence();
    struct sigaction sa{};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_fatal_signal;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(sig, &sa, nullptr);
    sa.sa_handler = on_stop_signal;
    sigaction(SIGTSTP, &sa, nullptr);
    sa.sa_handler = on_winch;
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    active = true;
    std::atexit(at_exit_restore);
    enter_screen();
}

// ------------------------------------------------------------ text frames
bool is_blank_glyph(uint8_t ch) { return ch == 0x20 || ch == 0x00 || ch == 0xFF; }

bool looks_same(const Cell& a, const Cell& b) {
    if (a.attr == PEN_DEFAULT || b.attr == PEN_DEFAULT) return a.attr == b.attr && a.ch == b.ch;
    if (is_blank_glyph(a.ch) && is_blank_glyph(b.ch)) return blanks_look_alike(cmode, a.attr, b.attr);
    return a.ch == b.ch && a.attr == b.attr;
}

Cell video_cell(const uint8_t* mem, int i) { return Cell{mem[2 * i], mem[2 * i + 1]}; }

bool row_matches(const uint8_t* mem, int new_row, int old_row) {
    for (int c = 0; c < PC_TEXT_COLS; ++c)
        if (!looks_same(video_cell(mem, new_row * PC_TEXT_COLS + c), shown[old_row * PC_TEXT_COLS + c])) return false;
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
    if (region_top != top || region_bottom != bottom) {
        put(tiparm(caps.csr, oy + top, oy + bottom));
        region_top = top;
        region_bottom = bottom;
        cur_r = cur_c = -1;
    }
    // Uncovered rows take the pen's background; beside a centred screen
    // they must stay in the terminal's own colours, and without colours a
    // background is only reverse video, which erasing does not keep.
    if (ox > 0 || !caps.bce || cmode == ColorMode::Mono) set_pen(PEN_DEFAULT);
    if (best_k > 0) {
        if (cur_r != bottom) move_to(bottom, 0);  // any column of the bottom row will do
        for (int i = 0; i < k; ++i) put(caps.ind);
        std::memmove(&shown[top * PC_TEXT_COLS], &shown[(top + k) * PC_TEXT_COLS],
                     sizeof(Cell) * PC_TEXT_COLS * (bottom - top + 1 - k));
        for (int i = (bottom - k + 1) * PC_TEXT_COLS; i < (bottom + 1) * PC_TEXT_COLS; ++i)
            shown[i] = pen == PEN_DEFAULT ? Cell{0x20, PEN_DEFAULT} : Cell{0x20, pen};
    } else {
        move_to(top, 0);
        for (int i = 0; i < k; ++i) put(caps.ri);
        std::memmove(&shown[(top + k) * PC_TEXT_COLS], &shown[top * PC_TEXT_COLS],
                     sizeof(Cell) * PC_TEXT_COLS * (bottom - top + 1 - k));
        for (int i = top * PC_TEXT_COLS; i < (top + k) * PC_TEXT_COLS; ++i)
            shown[i] = pen == PEN_DEFAULT ? Cell{0x20, PEN_DEFAULT} : Cell{0x20, pen};
    }
}

void draw_row(const uint8_t* mem, int r) {
    const int base = r * PC_TEXT_COLS;
    int c = 0;
    while (c < PC_TEXT_COLS) {
        if (looks_same(video_cell(mem, base + c), shown[base + c])) {
            ++c;
            continue;
        }
        int last = c;
        for (int e = c + 1; e < PC_TEXT_COLS && e - last <= 4; ++e)
            if (!looks_same(video_cell(mem, base + e), shown[base + e])) last = e;
        for (int i = c; i <= last;) {
            Cell cell = video_cell(mem, base + i);
            // A run of blanks in one background is erased, not written.
            if (is_blank_glyph(cell.ch) && caps.ech && caps.bce && cmode != ColorMode::Mono) {
                int n = 1;
                while (i + n < PC_TEXT_COLS && is_blank_glyph(mem[2 * (base + i + n)]) &&
                       ((mem[2 * (base + i + n) + 1] ^ cell.attr) & 0x70) == 0)
                    ++n;
                if (n >= 6) {
                    move_to(r, i);
                    if (pen == PEN_DEFAULT || ((pen ^ cell.attr) & 0x70) != 0) set_pen(cell.attr & 0x7F);
                    put(tiparm(caps.ech, n));
                    for (int j = 0; j < n; ++j) shown[base + i + j] = Cell{0x20, pen};
                    i += n;
                    continue;
                }
            }
            bool bottom_right = oy + r == term_rows - 1 && ox + i == term_cols - 1;
            if (bottom_right && !caps.xenl) {  // writing there would scroll the terminal
                ++i;
                continue;
            }
            move_to(r, i);
            if (is_blank_glyph(cell.ch) && pen != PEN_DEFAULT && blanks_look_alike(cmode, pen, cell.attr)) {
                out.push_back(' ');
                shown[base + i] = Cell{0x20, pen};
            } else {
                set_pen(cell.attr);
                glyph_append(out, cell.ch);
                shown[base + i] = cell;
            }
            ++cur_c;
            if (ox + cur_c >= term_cols) cur_r = cur_c = -1;
            ++i;
        }
        c = last + 1;
    }
}

void full_clear() {
    reset_region();
    set_pen(PEN_DEFAULT);
    out += "\x1b[m";
    put(caps.clear);
    cur_r = cur_c = -1;
    for (auto& cell : shown) cell = Cell{0x20, PEN_DEFAULT};
}

void show_size_notice() {
    full_clear();
    char msg[160];
    std::snprintf(msg, sizeof msg, "This screen needs a terminal of at least %d columns and %d rows (now %dx%d).",
                  PC_TEXT_COLS, PC_TEXT_ROWS, term_cols, term_rows);
    put(tiparm(caps.cup, 0, 0));
    // Cut the notice into lines that fit.
    std::string text = msg;
    int width = term_cols > 1 ? term_cols - 1 : 1;
    int row = 0;
    while (!text.empty() && row < term_rows) {
        std::string line = text.substr(0, static_cast<size_t>(width));
        text.erase(0, line.size());
        put(tiparm(caps.cup, row++, 0));
        out += line;
    }
    if (caps.civis) put(caps.civis);
    cursor_state = 0;
}

// What the last presentation showed, to skip one that would change nothing.
uint8_t presented_mem[PC_TEXT_CELLS * 2];
int presented_cursor = -1;

void present_text() {
    const uint8_t* mem = pc_text_memory();
    uint8_t crow, ccol;
    pc_bios_get_cursor_pos(0, &crow, &ccol);
    int cursor_key = pc_cursor_visible() ? crow * PC_TEXT_COLS + ccol : -2;
    if (!need_full && cursor_key == presented_cursor && std::memcmp(mem, presented_mem, sizeof presented_mem) == 0)
        return;
    std::memcpy(presented_mem, mem, sizeof presented_mem);
    presented_cursor = cursor_key;
    if (need_full) {
        full_clear();
        need_full = false;
    }
    scroll_moved_block(mem);
    for (int r = 0; r < PC_TEXT_ROWS; ++r) draw_row(mem, r);
    bool visible = pc_cursor_visible();
    if (visible) {
        uint8_t row, col;
        pc_bios_get_cursor_pos(0, &row, &col);
        move_to(row, col);
    }
    if (visible && caps.set_style) {
        // The PC's cursor blinks: a block when it covers most of the cell's
        // scan lines, an underline otherwise.
        uint8_t start, end;
        pc_bios_get_cursor_shape(&start, &end);
        int style = (end & 0x1F) - (start & 0x1F) >= 4 ? 1 : 3;
        if (style != cursor_style) {
            put(tiparm(caps.set_style, style));
            if (cursor_style < 0) {
                cursor_style = style;
                build_restore_sequence();
            }
            cursor_style = style;
        }
    }
    if (visible && cursor_state != 1) {
        put(caps.cnorm);
        cursor_state = 1;
    } else if (!visible && cursor_state != 0) {
        put(caps.civis);
        cursor_state = 0;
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
        need_full = true;
        input_mouse_reset();
    }
    uint8_t mode = pc_bios_get_mode();
    if (mode != shown_mode) {
        if (shown_mode == 0x13) graphics_leave(out);
        shown_mode = mode;
        need_full = true;
    }
    if (too_small) {
        if (need_full) {
            show_size_notice();
            need_full = false;
        }
    } else if (mode == 0x13) {
        if (need_full) {
            full_clear();
            need_full = false;
            graphics_invalidate();
        }
        graphics_present(out);
        pen = PEN_DEFAULT;
        cur_r = cur_c = -1;
        if (cursor_state != 0 && caps.civis) {
            put(caps.civis);
            cursor_state = 0;
        }
    } else {
        present_text();
    }
    flush_out();
}

void hang_up() {
    // The terminal is gone: nothing can be restored on it.
    active = false;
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
    std::string text;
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
            if (((a >> 4) & 7) == 0) a |= PEN_OWN_BACKGROUND;
            if (!(is_blank_glyph(ch) && (a & PEN_OWN_BACKGROUND) && p != PEN_DEFAULT && (p & PEN_OWN_BACKGROUND))) {
                sgr_change(text, cmode, p, a);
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
    write_all(out_fd >= 0 ? out_fd : 1, text.data(), text.size());
}

void finish_terminal() {
    if (finished) return;
    finished = true;
    if (active) {
        present();
        out += restore_sequence;
        flush_out();
        if (have_saved) tcsetattr(in_fd, TCSAFLUSH, &saved_termios);
        active = false;
    }
    transcribe_screen();
}

void at_exit_restore() { finish_terminal(); }

// One read of what the terminal sent, into the decoder.
void read_terminal() {
    uint8_t buf[4096];
    ssize_t got = ::read(in_fd, buf, sizeof buf);
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) hang_up();
    input_set_clock(now_ms());
    if (got > 0) input_feed(buf, static_cast<size_t>(got));
}

// Reads what the terminal has sent already, without waiting.
void read_typeahead() {
    pollfd p{in_fd, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR))) read_terminal();
}

}  // namespace

// ------------------------------------------------------------ presenter

void terminal_wait(int timeout_ms) {
    if (!active) {
        if (finished) return;
        start();
    }
    // With keys already typed a look does not really wait: the screen is
    // shown once the keys run out, as a burst of keys would have it.
    if (timeout_ms == 0 && pc_keys_queued()) return;
    unsigned arrived = pc_input_count();
    read_typeahead();
    if (timeout_ms <= 0 && pc_input_count() != arrived && pc_keys_queued()) return;
    present();
    uint64_t start_ms = now_ms();
    for (;;) {
        uint64_t now = now_ms();
        int t = timeout_ms;
        if (t > 0) {
            uint64_t spent = now - start_ms;
            t = spent >= static_cast<uint64_t>(t) ? 0 : t - static_cast<int>(spent);
        }
        int esc = input_pending_ms(now);
        if (esc >= 0 && (t < 0 || esc < t)) t = esc;
        pollfd fds[2] = {{in_fd, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
        int n = ::poll(fds, wake_pipe[0] >= 0 ? 2 : 1, t);
        now = now_ms();
        input_set_clock(now);
        if (n < 0 && errno != EINTR) return;
        if (n > 0 && (fds[1].revents & POLLIN)) {
            char buf[64];
            while (::read(wake_pipe[0], buf, sizeof buf) > 0) {
            }
        }
        if (got_winch || got_cont) present();
        if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) read_terminal();
        if (input_pending_ms(now) == 0) input_flush_pending();
        if (pc_input_count() != arrived) return;  // new input: the program goes on
        if (timeout_ms >= 0 && now - start_ms >= static_cast<uint64_t>(timeout_ms)) return;
    }
}

void terminal_console_write(const uint8_t* data, size_t len) {
    if (active) {
        for (size_t i = 0; i < len; ++i)
            if (data[i] == 7) out.push_back('\a');
        flush_out();
        if (out_fd == 1) return;  // the screen shows it, and keeps it at the end
        // Standard output is not the terminal: it gets the text as well.
    }
    // Before the program takes the screen: straight to standard output.
    if (!terminfo_ready && isatty(1)) {
        std::setlocale(LC_CTYPE, "");
        const char* codeset = nl_langinfo(CODESET);
        glyphs_set_utf8(codeset && std::strcmp(codeset, "UTF-8") == 0);
    }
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
    if (mouse_setup_cached >= 0) return mouse_setup_cached;
    const char* setting = std::getenv("DOX_MOUSE");
    if (setting && std::strcmp(setting, "off") == 0) {
        mouse_setup_cached = 0;
    } else {
        ensure_terminfo();
        mouse_setup_cached = caps.mouse ? 3 : 2;
    }
    return mouse_setup_cached;
}

void terminal_mouse_enable() {
    if (mouse_wanted) return;
    mouse_wanted = true;
    input_mouse_reset();
    if (active) {
        out += "\x1b[?1003h\x1b[?1006h";
        flush_out();
    }
}

void terminal_mode_changed(uint8_t) { need_full = true; }

namespace {

bool graphics_known = false;

// Asks the terminal what it can show (the questions that are safe to ask
// it, the device attributes last) and lets the graphics choose its form
// from the replies and the environment.
void detect_graphics() {
    graphics_known = true;
    GraphicsMultiplexer mux = graphics_multiplexer(environ);
    TerminalReplies& r = input_replies();
    r = TerminalReplies{};
    if (active) {
        input_expect_replies(true);
        out += graphics_questions(environ, mux);
        flush_out();
        uint64_t end = now_ms() + 500;
        while (!r.attributes_seen) {
            uint64_t now = now_ms();
            if (now >= end) break;
            pollfd p{in_fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(end - now)) <= 0) continue;
            read_terminal();
        }
        input_expect_replies(false);
        if (r.pixel_width > 0 && r.pixel_height > 0)
            graphics_set_terminal_size(term_cols, term_rows, r.pixel_width, r.pixel_height);
        // A terminal that does not know a question may show it as text:
        // the next frame is drawn whole.
        need_full = true;
    }
    graphics_set_form(graphics_choose(environ, r, tigetnum("colors"), glyphs_utf8(), mux));
}

}  // namespace

uint8_t terminal_display_code() {
    ensure_terminfo();
    if (!graphics_known) detect_graphics();
    return graphics_kind() != GraphicsKind::None ? 0x08 : 0x00;
}

uint64_t terminal_now_ms() { return now_ms(); }
