/*
 * Runs a program under test on a pseudo-terminal and feeds what it writes to a libvterm emulator,
 * so that a test can look at the screen as a user would see it. start() forks the program. pump()
 * alone reads its output, drives the emulator and collects its exit status, so the wait functions
 * and a blocked send() go through it. The callbacks below copy cursor, modes and bells into the
 * session while the emulator works, and send its answers back to the program. Rows and columns
 * count from 1 in the reading methods and from 0 inside libvterm.
 */
#include "tests/common/vt_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/clock.h"
#include "platform/utf8.h"

namespace {

int on_settermprop(VTermProp prop, VTermValue* val, void* user) {
    auto* s = static_cast<VtSession*>(user);
    switch (prop) {
        case VTERM_PROP_CURSORVISIBLE: s->cursor_visible_ = val->boolean; break;
        case VTERM_PROP_ALTSCREEN: s->altscreen_ = val->boolean; break;
        case VTERM_PROP_MOUSE: s->mouse_mode_ = val->number; break;
        case VTERM_PROP_CURSORSHAPE: s->cursor_shape_ = val->number; break;
        case VTERM_PROP_CURSORBLINK: s->cursor_blink_ = val->boolean; break;
        default: break;
    }
    return 1;
}

int on_bell(void* user) {
    ++static_cast<VtSession*>(user)->bells_;
    return 1;
}

int on_movecursor(VTermPos pos, VTermPos, int, void* user) {
    auto* s = static_cast<VtSession*>(user);
    s->cur_row_ = pos.row;
    s->cur_col_ = pos.col;
    return 1;
}

// Holds the address of the descriptor, not its value: the terminal is opened after the callback is
// registered, and close_terminal() sets it to -1.
struct OutputTarget {
    int* fd;
    VtSession* session;
};

// Passes the emulator's answers to the program as if typed. Once a test has set its own identity,
// an answer of the form ESC [ ? ... c is dropped, since pump() sends da_reply_ and the program
// would otherwise get two.
void on_output(const char* s, size_t len, void* user) {
    auto* t = static_cast<OutputTarget*>(user);
    int fd = *t->fd;
    // The emulator's own device attributes, when the test answers instead.
    if (!t->session->da_reply_.empty() && len >= 4 && s[0] == '\x1b' && s[1] == '[' && s[2] == '?' && s[len - 1] == 'c')
        return;
    while (len > 0) {
        ssize_t n = ::write(fd, s, len);
        if (n <= 0) return;
        s += n;
        len -= static_cast<size_t>(n);
    }
}

// The entries stand in the order of libvterm's struct. Damage and scrolling need no handler,
// because cells are read from the screen on demand.
const VTermScreenCallbacks callbacks = {
    nullptr, nullptr, on_movecursor, on_settermprop, on_bell, nullptr, nullptr, nullptr,
};

// The 16 PC colours, to name the emulator's colours.
const int pc_rgb[16][3] = {
    {0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},  {170, 0, 0},    {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
    {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
};

// Picks the smallest squared distance; bd = -1 means nothing compared yet, and a tie keeps the
// lower index. For (224, 0, 0), colour 4 is 54*54 = 2916 away and colour 12 is 15411, so the
// result is 4.
int nearest_pc(int r, int g, int b) {
    int best = 0;
    long bd = -1;
    for (int i = 0; i < 16; ++i) {
        long d = (long)(pc_rgb[i][0] - r) * (pc_rgb[i][0] - r) + (long)(pc_rgb[i][1] - g) * (pc_rgb[i][1] - g) +
                 (long)(pc_rgb[i][2] - b) * (pc_rgb[i][2] - b);
        if (bd < 0 || d < bd) {
            bd = d;
            best = i;
        }
    }
    return best;
}

}  // namespace

VtSession::VtSession(int rows, int cols) : rows_(rows), cols_(cols) {
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    // Set before the reset, so that the state the reset reports reaches the session. The emulator
    // keeps this object's address, so the object must not move.
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
    output_target_ = new OutputTarget{&master_, this};
    vterm_output_set_callback(vt_, on_output, output_target_);
}

VtSession::~VtSession() {
    // A child that pump() has already reaped is left alone, as its process id may belong to
    // another process by now.
    if (pid_ > 0 && !exited_) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    vterm_free(vt_);
    // Freed after the emulator, which holds this pointer.
    delete static_cast<OutputTarget*>(output_target_);
}

void VtSession::start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                      const std::string& dir) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows_);
    ws.ws_col = static_cast<unsigned short>(cols_);
    ws.ws_xpixel = static_cast<unsigned short>(px_w_);
    ws.ws_ypixel = static_cast<unsigned short>(px_h_);
    // The size goes in with the fork, so the program finds it right at its first query.
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
        setenv("TERM", "xterm-256color", 1);
        setenv("LANG", "C.UTF-8", 1);
        unsetenv("LC_ALL");
        unsetenv("NO_COLOR");
        unsetenv("DOX_MOUSE");
        unsetenv("DOX_PRINTER");
        unsetenv("DOX_DISPLAY");  // the terminal under test, never a window
        // The caller's entries come last and so override the settings above. putenv keeps the
        // pointer it is given, hence the copy.
        for (const auto& e : env) putenv(strdup(e.c_str()));
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // No PATH search: argv[0] must be the path of the program. The child leaves by _exit, so
        // the test's exit handlers and copied stdio buffers do not run twice; 127 means that the
        // program could not be started.
        execv(args[0], args.data());
        _exit(127);
    }
    // Lets pump() read until nothing is left instead of blocking there.
    fcntl(master_, F_SETFL, O_NONBLOCK);
}

void VtSession::send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                // The input queue is full. The program may itself be stuck writing output, so that
                // is read before the next try.
                pump(5);
                continue;
            }
            return;
        }
        done += static_cast<size_t>(n);
    }
}

bool VtSession::pump(int timeout_ms) {
    pollfd p{master_, POLLIN, 0};
    // Without a terminal the poll is a plain sleep, which keeps the waiting loops from spinning.
    int n = master_ >= 0 ? ::poll(&p, 1, timeout_ms) : (::poll(nullptr, 0, timeout_ms), 0);
    bool got = false;
    if (n > 0) {
        char buf[65536];
        for (;;) {
            ssize_t r = ::read(master_, buf, sizeof buf);
            if (r <= 0) break;
            output_.append(buf, static_cast<size_t>(r));
            vterm_input_write(vt_, buf, static_cast<size_t>(r));
            // Questions the test answers itself.
            if (!da_reply_.empty()) {
                // scanned_ counts the output bytes already searched. The search starts 8 bytes
                // earlier to catch a question split between two reads, and hits that end within
                // the searched part are skipped. With scanned_ at 100, a 5-byte question at 98
                // ends at 103 and is answered now; next time it is passed over.
                size_t from = scanned_ > 8 ? scanned_ - 8 : 0;
                for (size_t at = output_.find("\x1b[c", from); at != std::string::npos; at = output_.find("\x1b[c", at + 1)) {
                    if (at + 3 <= scanned_) continue;
                    std::string reply = da_reply_;
                    ::write(master_, reply.data(), reply.size());
                }
                for (size_t at = output_.find("\x1b[14t", from); at != std::string::npos; at = output_.find("\x1b[14t", at + 1)) {
                    if (at + 5 <= scanned_ || px_w_ <= 0) continue;
                    std::string reply = "\x1b[4;" + std::to_string(px_h_) + ";" + std::to_string(px_w_) + "t";
                    ::write(master_, reply.data(), reply.size());
                }
                scanned_ = output_.size();
            }
            got = true;
        }
    }
    if (!exited_ && pid_ > 0) {
        int st = 0;
        if (waitpid(pid_, &st, WNOHANG) == pid_) {
            exited_ = true;
            // A death by signal is reported as in a shell: SIGKILL (9) gives 137.
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        }
    }
    return got;
}

// The condition is tested before the clock, so even ms = 0 tests it once. Waits are cut into 20 ms
// slices, so a condition that changes without any output is noticed too.
bool VtSession::wait_until(const std::function<bool()>& pred, int ms) {
    const int64_t end = monotonic_ms() + ms;
    for (;;) {
        if (pred()) return true;
        const int64_t now = monotonic_ms();
        if (now >= end) return false;
        pump(static_cast<int>(std::min<int64_t>(end - now, 20)));
    }
}

// Returns once no output has come for quiet_ms, or after max_ms at the latest. A program that
// stays silent from the start still costs quiet_ms.
void VtSession::settle(int quiet_ms, int max_ms) {
    const int64_t end = monotonic_ms() + max_ms;
    int64_t last = monotonic_ms();
    while (monotonic_ms() < end) {
        if (pump(10))
            last = monotonic_ms();
        else if (monotonic_ms() - last >= quiet_ms)
            return;
    }
}

// Takes one cell per byte of t, so t must be ASCII.
bool VtSession::wait_text(int row, int col, const std::string& t, int ms) {
    return wait_until([&] { return text(row, col, static_cast<int>(t.size())) == t; }, ms);
}

int VtSession::wait_exit(int ms) {
    const int64_t end = monotonic_ms() + ms;
    while (!exited_ && monotonic_ms() < end) pump(10);
    // Read what the program wrote last.
    while (pump(0)) {
    }
    return exited_ ? status_ : -1;
}

void VtSession::resize(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    // The emulator changes first, so that what the program draws in answer to the size signal
    // meets a screen of the new size.
    vterm_set_size(vt_, rows, cols);
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(master_, TIOCSWINSZ, &ws);
}

void VtSession::set_terminal_identity(const std::string& reply, int px_w, int px_h) {
    da_reply_ = reply;
    px_w_ = px_w;
    px_h_ = px_h;
    // Questions already in the output stay unanswered. The call may come before start(), which
    // then passes the pixel size on.
    scanned_ = output_.size();
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows_);
    ws.ws_col = static_cast<unsigned short>(cols_);
    ws.ws_xpixel = static_cast<unsigned short>(px_w);
    ws.ws_ypixel = static_cast<unsigned short>(px_h);
    if (master_ >= 0) ioctl(master_, TIOCSWINSZ, &ws);
}

void VtSession::close_terminal() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
}

void VtSession::kill_child(int sig) {
    if (pid_ > 0) ::kill(pid_, sig);
}

VtCell VtSession::cell(int row, int col) const {
    VtCell out;
    VTermScreenCell c;
    VTermPos pos{row - 1, col - 1};
    if (!vterm_screen_get_cell(screen_, pos, &c)) return out;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i]; ++i) utf8_append(&out.text, static_cast<char32_t>(c.chars[i]));
    VTermColor fg = c.fg, bg = c.bg;
    // Asked before the conversion, which turns the colour into plain RGB and loses the default
    // mark.
    bool fg_default = VTERM_COLOR_IS_DEFAULT_FG(&fg), bg_default = VTERM_COLOR_IS_DEFAULT_BG(&bg);
    vterm_screen_convert_color_to_rgb(screen_, &fg);
    vterm_screen_convert_color_to_rgb(screen_, &bg);
    out.fg = fg_default ? -1 : nearest_pc(fg.rgb.red, fg.rgb.green, fg.rgb.blue);
    out.bg = bg_default ? -1 : nearest_pc(bg.rgb.red, bg.rgb.green, bg.rgb.blue);
    out.blink = c.attrs.blink;
    out.bold = c.attrs.bold;
    out.reverse = c.attrs.reverse;
    out.underline = c.attrs.underline != 0;
    return out;
}

// Stops at the last column, and a cell never written counts as a blank. The result can have more
// bytes than cells, as the text is UTF-8.
std::string VtSession::text(int row, int col, int len) const {
    std::string s;
    for (int c = col; c < col + len && c <= cols_; ++c) {
        std::string t = cell(row, c).text;
        s += t.empty() ? " " : t;
    }
    return s;
}

std::string VtSession::row_text(int row) const {
    std::string s = text(row, 1, cols_);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

int VtSession::cursor_row() const { return cur_row_ + 1; }
int VtSession::cursor_col() const { return cur_col_ + 1; }

std::string dox_bin(const std::string& name) { return std::string(DOX_BIN_DIR) + "/" + name; }

// Packs each colour as 0xRRGGBB, so (170, 85, 0) becomes 0xAA5500; -1 stands for the default
// colour or a cell outside the screen.
void VtSession::cell_rgb(int row, int col, int* fg, int* bg) const {
    *fg = *bg = -1;
    VTermScreenCell c;
    VTermPos pos{row - 1, col - 1};
    if (!vterm_screen_get_cell(screen_, pos, &c)) return;
    VTermColor f = c.fg, b = c.bg;
    bool f_default = VTERM_COLOR_IS_DEFAULT_FG(&f), b_default = VTERM_COLOR_IS_DEFAULT_BG(&b);
    vterm_screen_convert_color_to_rgb(screen_, &f);
    vterm_screen_convert_color_to_rgb(screen_, &b);
    if (!f_default) *fg = f.rgb.red << 16 | f.rgb.green << 8 | f.rgb.blue;
    if (!b_default) *bg = b.rgb.red << 16 | b.rgb.green << 8 | b.rgb.blue;
}

// Gives the palette number unconverted, which tells apart entries that cell() would map to the
// same PC colour. A direct RGB colour gives -1, as the default does.
void VtSession::cell_index(int row, int col, int* fg, int* bg) const {
    *fg = *bg = -1;
    VTermScreenCell c;
    VTermPos pos{row - 1, col - 1};
    if (!vterm_screen_get_cell(screen_, pos, &c)) return;
    if (VTERM_COLOR_IS_INDEXED(&c.fg) && !VTERM_COLOR_IS_DEFAULT_FG(&c.fg)) *fg = c.fg.indexed.idx;
    if (VTERM_COLOR_IS_INDEXED(&c.bg) && !VTERM_COLOR_IS_DEFAULT_BG(&c.bg)) *bg = c.bg.indexed.idx;
}
