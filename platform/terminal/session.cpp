// The terminal session (see session.h): termios, the screen taken and given
// back, the restore sequence and the signal hooks that send it.
#include "platform/terminal/session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

// Before terminfo, whose header defines macros of the same names (KEY_*).
#include "platform/keys.h"

// terminfo; its header defines a macro for every capability name.
#include <curses.h>
#include <term.h>

#include "platform/fd_write.h"
#include "platform/signals.h"

namespace {

// What puts the terminal back as it was found, ready for a signal handler:
// built into the buffer not in use, then made current in one store.
struct RestoreSequence {
    char bytes[2][512] = {};
    size_t len[2] = {};
    volatile sig_atomic_t current = 0;
};

// The modes the terminal was found in, and what undoes the program's.
struct Saved {
    termios modes{};
    bool have = false;
    bool cursor_shape = false;  // the restore sequence resets the cursor's shape
};

TermSession S;
Saved saved;
RestoreSequence restore;
int wake_pipe[2] = {-1, -1};
volatile sig_atomic_t got_winch = 0, got_cont = 0;

// The exit status when the terminal cannot be used.
constexpr int EXIT_NO_TERMINAL = 1;

// The program cannot run on this terminal: says why and ends.
[[noreturn]] void start_failed(const char* reason) {
    write_all(2, reason, std::strlen(reason));
    write_all(2, "\n", 1);
    std::_Exit(EXIT_NO_TERMINAL);
}

// Sets the terminal's modes, again after a signal interrupted the call.
bool set_termios(const termios& t) {
    while (tcsetattr(S.in_fd, TCSAFLUSH, &t) != 0)
        if (errno != EINTR) return false;
    return true;
}

// Appends a capability as the terminal takes it.
void put_to(std::string& out, const char* s) { term_put(&out, s); }

void build_restore_sequence() {
    const TermCaps& caps = S.desc.caps;
    std::string seq = MOUSE_REPORTS_OFF;
    if (caps.csr) put_to(seq, tiparm(caps.csr, 0, S.geo.rows - 1));
    seq += "\x1b[m";
    put_to(seq, caps.cnorm);
    if (saved.cursor_shape) put_to(seq, caps.reset_style);
    if (caps.rmcup) {
        put_to(seq, caps.rmcup);
    } else {
        // No second screen to leave (the Linux console): the shell gets a
        // cleared one, as the PC's console would show it.
        put_to(seq, caps.clear);
    }
    RestoreSequence& r = restore;
    int next = 1 - r.current;
    size_t n = seq.size() < sizeof r.bytes[next] ? seq.size() : sizeof r.bytes[next];
    std::memcpy(r.bytes[next], seq.data(), n);
    r.len[next] = n;
    r.current = next;
}

bool raw_mode() {
    termios t = saved.modes;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | INPCK);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    t.c_lflag |= ISIG;  // Ctrl-C, Ctrl-\ and Ctrl-Z stay signals
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return set_termios(t);
}

void wake() {
    if (wake_pipe[1] >= 0) {
        char c = 1;
        ssize_t r = ::write(wake_pipe[1], &c, 1);
        (void)r;  // a full pipe wakes the wait as well
    }
}

// Ctrl-Z: the terminal is put back while the program is stopped; on fg the
// screen is taken again at the next presentation.
void on_continue() {
    got_cont = 1;
    wake();
}

void on_winch() {
    got_winch = 1;
    wake();
}

// The pipe that a signal handler writes to, to end a wait at once. Without
// it, a signal still ends the wait (poll is not restarted).
void open_wake_pipe() {
    int* fds = wake_pipe;
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) fds[0] = fds[1] = -1;
}

}  // namespace

TermSession& term_session() { return S; }

void session_describe() {
    if (S.described) return;
    S.described = true;
    if (isatty(0) && isatty(1)) {
        S.in_fd = 0;
        S.out_fd = 1;
    } else {
        int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
        if (fd < 0) start_failed("This program needs a terminal.");
        S.in_fd = S.out_fd = fd;
    }
    S.desc = term_describe(S.out_fd);
    if (S.desc.failure) start_failed(S.desc.failure);
}

void session_start() {
    saved.have = tcgetattr(S.in_fd, &saved.modes) == 0;
    if (!saved.have) start_failed("The terminal's settings cannot be read.");
    open_wake_pipe();
    session_update_size();
    pc_signals_on_end(PC_END_DEVICE, session_end);
    pc_signals_on_stop(session_restore_from_signal, on_continue);
    pc_signals_on_resize(on_winch);
    S.active = true;
}

bool session_enter_screen(std::string* out) {
    bool raw = raw_mode();
    put_to(*out, S.desc.caps.smcup);
    return raw;
}

void session_abandon(const char* reason) {
    session_end();
    start_failed(reason);
}

void session_update_size() {
    winsize ws{};
    if (ioctl(S.out_fd, TIOCGWINSZ, &ws) != 0) ws = winsize{};
    S.geo = term_geometry(ws.ws_col, ws.ws_row);
    S.pixel_width = ws.ws_xpixel;
    S.pixel_height = ws.ws_ypixel;
    build_restore_sequence();
}

void session_restore_cursor_shape() {
    if (saved.cursor_shape) return;
    saved.cursor_shape = true;
    build_restore_sequence();
}

void session_restore_from_signal() {
    if (!S.active) return;
    int i = restore.current;
    write_all(S.out_fd, restore.bytes[i], restore.len[i]);
    if (saved.have) set_termios(saved.modes);
}

void session_end() {
    session_restore_from_signal();
    S.active = false;
}

void session_lost() { S.active = false; }

bool session_continued() {
    if (!got_cont) return false;
    got_cont = 0;
    return true;
}

bool session_resized() {
    if (!got_winch) return false;
    got_winch = 0;
    return true;
}

int session_wake_fd() { return wake_pipe[0]; }

void session_drain_wake() {
    char buf[64];
    while (::read(wake_pipe[0], buf, sizeof buf) > 0) {
    }
}
