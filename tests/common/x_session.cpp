/*
 * Starts a private Xvfb server, runs a program in a window on it, and checks that the window shows
 * what the program holds in its text memory. The server's display name reaches the program through
 * its environment, and each X query opens and closes a connection of its own. WindowProgram keeps
 * a reference to its XServer, so the server has to outlive it. window() finds the window and
 * stores its id, which the screenshot, key and close methods then use. text_mismatch() pairs the
 * memory with a screenshot, has ansilove draw the memory, and compares cell by cell.
 */
#include "tests/common/x_session.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace wt {

namespace {

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Xlib's default handler ends the whole process on a protocol error. A window can vanish between
// being found and being queried, so errors are dropped here and callers go by the return values.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

Display* open_display(const std::string& name) {
    XSetErrorHandler(ignore_x_errors);
    return XOpenDisplay(name.c_str());
}

// Resolves links, because text_memory() compares this path with the one the kernel lists in
// /proc/PID/maps.
std::string exe_path(const std::string& exe) {
    char buf[4096];
    return realpath(exe.c_str(), buf) ? std::string(buf) : exe;
}

}  // namespace

XServer::XServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        close(fds[0]);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        const std::string fd = std::to_string(fds[1]);
        // -displayfd lets the server pick a free display number and write it, with a line feed, to
        // the pipe once it is ready. The write end survives the exec because pipe() does not set
        // close-on-exec.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1200x24", "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // While the parent held its own write end, a server that failed to start would give no end of
    // file, and the loop below would wait out its full 20 seconds.
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // The timeout runs anew for each byte. The bytes '9', '9', line feed give display ":99"; an
    // end of file at once leaves display_ empty, so ok() is false.
    while (poll(&p, 1, 20000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number.push_back(c);
    }
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
}

XServer::~XServer() {
    // After a failed fork pid_ is -1, and kill(-1) would signal every process the user may signal.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

WindowProgram::WindowProgram(const XServer& x, const std::string& exe, const std::string& dir,
                             const std::vector<std::string>& env, const std::vector<std::string>& args)
    : x_(x), exe_(exe_path(exe)), dir_(dir) {
    pid_ = fork();
    if (pid_ == 0) {
        // The program also becomes leader of a process group with its own pid as number, which the
        // kill(-pid_) calls in the destructor and in session_alive() rely on.
        setsid();  // no controlling terminal
        if (chdir(dir.c_str()) != 0) _exit(126);
        int in = open("/dev/null", O_RDONLY);
        int out = open((dir + "/stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open((dir + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        setenv("DISPLAY", x.display().c_str(), 1);
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("DOX_DISPLAY");
        // putenv keeps the pointer it is given, so each string is copied. These come last and can
        // therefore override the settings above, DOX_DISPLAY included.
        for (const std::string& e : env) putenv(strdup(e.c_str()));
        std::vector<char*> argv{const_cast<char*>(exe_.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe_.c_str(), argv.data());
        _exit(127);
    }
    find_text_memory();
}

// With ours_ false the destructor neither kills nor reaps the program.
WindowProgram::WindowProgram(const XServer& x, pid_t running, const std::string& exe)
    : x_(x), exe_(exe_path(exe)), pid_(running), ours_(false) {
    find_text_memory();
}

// The video memory's place in the program's image.
void WindowProgram::find_text_memory() {
    const std::string nm = command_output("nm --defined-only " + shell_quote(exe_));
    std::istringstream lines(nm);
    std::string line;
    while (std::getline(lines, line)) {
        // The mangled name of text_mem in an unnamed namespace. The leading blank makes the whole
        // symbol match, not just its tail. A line "0000000000012340 b _ZN..." gives 0x12340;
        // without a match the address stays 0 and text_memory() returns nothing.
        const std::string name = " _ZN12_GLOBAL__N_18text_memE";
        if (line.size() > name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0)
            text_address_ = std::stoull(line.substr(0, line.find(' ')), nullptr, 16);
    }
}

WindowProgram::~WindowProgram() {
    // The negative pid reaches the program's whole process group. Once wait_exit() has reaped the
    // program, its number may belong to another process, so nothing is signalled.
    if (ours_ && pid_ > 0 && !reaped_) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

// Searches up to 200 times with 50 ms between tries. An id once found is returned from then on
// without another search.
unsigned long WindowProgram::window() {
    // The program's window is the one of its windows that is mapped: the
    // toolkit may make and drop others on the way (keys and screenshots
    // sent to such a one fail with BadWindow).
    for (int i = 0; i < 200 && window_ == 0; ++i) {
        std::string out;
        run_command("DISPLAY=" + x_.display() + " timeout 5 xdotool search --pid " + std::to_string(pid_), &out, false);
        Display* d = open_display(x_.display());
        const char* p = out.c_str();
        // Walks the ids xdotool prints one per line; strtoul leaves rest at p when no number is
        // left, which ends the walk.
        for (char* rest = nullptr; d && window_ == 0; p = rest) {
            const unsigned long id = std::strtoul(p, &rest, 10);
            if (rest == p) break;
            XWindowAttributes a;
            if (id != 0 && XGetWindowAttributes(d, id, &a) && a.map_state == IsViewable) window_ = id;
        }
        if (d) XCloseDisplay(d);
        if (window_ == 0) pause_ms(50);
    }
    return window_;
}

Image WindowProgram::screenshot() {
    Image img;
    if (window() == 0) return img;
    Display* d = open_display(x_.display());
    if (!d) return img;
    XWindowAttributes a;
    // Checked again because the window may have been unmapped since it was found, and XGetImage
    // fails on such a window. The size read here also catches a resize.
    if (XGetWindowAttributes(d, window_, &a) && a.map_state == IsViewable) {
        XImage* xi = XGetImage(d, window_, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                               AllPlanes, ZPixmap);
        if (xi) {
            img.w = a.width;
            img.h = a.height;
            img.rgb.resize(3 * static_cast<size_t>(img.w) * img.h);
            for (int y = 0; y < img.h; ++y)
                for (int x = 0; x < img.w; ++x) {
                    const unsigned long px = XGetPixel(xi, x, y);
                    uint8_t* o = &img.rgb[3 * (static_cast<size_t>(y) * img.w + x)];
                    // The shifts fit masks of 0xFF0000, 0xFF00 and 0xFF: pixel 0xAA5500 becomes
                    // AA, 55, 00.
                    o[0] = static_cast<uint8_t>((px & xi->red_mask) >> 16);
                    o[1] = static_cast<uint8_t>((px & xi->green_mask) >> 8);
                    o[2] = static_cast<uint8_t>(px & xi->blue_mask);
                }
            XDestroyImage(xi);
        }
    }
    XCloseDisplay(d);
    return img;
}

std::vector<uint8_t> WindowProgram::text_memory() {
    std::vector<uint8_t> cells;
    if (text_address_ == 0) return cells;
    // The program's image starts at the first mapping of its file.
    std::ifstream maps("/proc/" + std::to_string(pid_) + "/maps");
    std::string line;
    uint64_t base = 0;
    while (std::getline(maps, line)) {
        std::istringstream f(line);
        std::string range, perms, offset, dev, inode, path;
        // Skipping the padding here lets the getline below start at the path itself.
        f >> range >> perms >> offset >> dev >> inode >> std::ws;
        std::getline(f, path);  // the rest of the line: a path may hold spaces
        if (path == exe_ && std::stoull(offset, nullptr, 16) == 0) {
            base = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
            break;
        }
    }
    if (base == 0) return cells;
    const int fd = open(("/proc/" + std::to_string(pid_) + "/mem").c_str(), O_RDONLY);
    if (fd < 0) return cells;
    cells.resize(4000);
    // nm's address counts from the start of a position-independent image, so the base is added. A
    // short read counts as a failure: callers get 4000 bytes or none.
    if (pread(fd, cells.data(), cells.size(), static_cast<off_t>(base + text_address_)) != 4000) cells.clear();
    ::close(fd);
    return cells;
}

// The arguments pass through a shell, so callers quote for it. Each %W becomes the window id in
// decimal.
bool WindowProgram::xdotool(const std::string& args) {
    std::string a = args;
    for (size_t p; (p = a.find("%W")) != std::string::npos;) a.replace(p, 2, std::to_string(window()));
    return std::system(("DISPLAY=" + x_.display() + " timeout 10 xdotool " + a + " >/dev/null 2>&1").c_str()) == 0;
}

bool WindowProgram::keys(const std::string& names) {
    if (window() == 0) return false;
    // Focusing can time out on a loaded machine; the keys are sent once.
    bool focused = false;
    for (int i = 0; i < 5 && !focused; ++i) {
        if (i > 0) pause_ms(100);
        focused = xdotool("windowfocus %W");
    }
    return focused && xdotool("key --delay 30 " + names);
}

bool WindowProgram::close() {
    if (window() == 0) return false;
    Display* d = open_display(x_.display());
    if (!d) return false;
    XEvent e;
    std::memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = window_;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // A nonzero result says only that the event was sent, not that the program acted on it;
    // wait_exit() tells that.
    const bool sent = XSendEvent(d, window_, False, NoEventMask, &e) != 0;
    // Makes the server process the event before the connection closes.
    XSync(d, False);
    XCloseDisplay(d);
    return sent;
}

// Polls every 20 ms, and at least once even for ms = 0. The result is the raw wait status, to be
// taken apart with WIFEXITED and its kin. waitpid works only for a child of this process.
int WindowProgram::wait_exit(int ms) {
    for (int waited = 0; waited <= ms; waited += 20) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            reaped_ = true;
            return status;
        }
        pause_ms(20);
    }
    return -1;
}

// Signal 0 only tests for existence. An error other than ESRCH, such as EPERM, still means that a
// process is there.
bool WindowProgram::session_alive() const { return kill(-pid_, 0) == 0 || errno != ESRCH; }

std::string WindowProgram::stdout_text() const {
    return read_file(dir_ + "/stdout.txt");
}

namespace {

struct Fit {
    int k, x, y;
};

// The screen's place in a window of w x h: the largest whole factor of
// 720x400 that fits, centred.
Fit fit(int w, int h) {
    // A window of 1600x1200 gives min(2, 3) = 2, a screen of 1440x800 placed at 80, 200.
    int k = std::max(1, std::min(w / 720, h / 400));
    return Fit{k, (w - 720 * k) / 2, (h - 400 * k) / 2};
}

// Drops the cells whose character, at byte 2 * cell of mem, is drawn differently by the two fonts.
std::set<int> counted(const std::set<int>& cells, const std::vector<uint8_t>& mem) {
    std::set<int> out;
    for (int c : cells)
        if (!font_differences().count(mem[2 * c])) out.insert(c);
    return out;
}

// The cells with the blinking characters hidden, as the blink's other phase shows them.
std::vector<uint8_t> hidden_phase(std::vector<uint8_t> cells) {
    for (size_t i = 0; i + 1 < cells.size(); i += 2)
        if (cells[i + 1] & 0x80) cells[i] = ' ';
    return cells;
}

bool dark_outside(const Image& shot, const Fit& f) {
    for (int y = 0; y < shot.h; ++y)
        for (int x = 0; x < shot.w; ++x) {
            const bool inside = x >= f.x && x < f.x + 720 * f.k && y >= f.y && y < f.y + 400 * f.k;
            if (!inside && shot.at(x, y) != 0) return false;
        }
    return true;
}

}  // namespace

std::set<int> text_mismatch(WindowProgram& p, const std::string& dir, bool* surround_dark, int tries, bool ice) {
    std::set<int> worst;
    for (int i = 0; i < tries; ++i) {
        const std::vector<uint8_t> mem = p.text_memory();
        const Image shot = p.screenshot();
        if (mem.size() != 4000 || shot.w == 0) {
            pause_ms(100);
            continue;
        }
        const Fit f = fit(shot.w, shot.h);
        std::set<int> best;
        // The screenshot may have caught either blink phase, so both are drawn and the closer one
        // counts. With ice nothing blinks and both entries are the same.
        for (const std::vector<uint8_t>& cells : {mem, ice ? mem : hidden_phase(mem)}) {
            const Image ref = ansilove(dir, cells.data(), f.k, ice);
            std::set<int> d = counted(differing_cells(shot, f.x, f.y, ref, 0, 0, f.k), mem);
            // best is empty here only on the first pass, since an empty d ends the loop.
            if (best.empty() || d.size() < best.size()) best = d;
            if (d.empty()) break;
        }
        worst = best;
        const bool dark = dark_outside(shot, f);
        if (surround_dark) *surround_dark = dark;
        // A window still being drawn (or resized) is looked at again.
        if (best.empty() && (dark || !surround_dark)) break;
        pause_ms(100);
    }
    return worst;
}

// The shown phase is tried first, so a screen without blinking characters gives 1. cells must hold
// the 4000 bytes that ansilove() reads.
int blink_phase(const Image& shot, const std::vector<uint8_t>& cells, const std::string& dir) {
    if (shot.w == 0) return -1;
    const Fit f = fit(shot.w, shot.h);
    if (counted(differing_cells(shot, f.x, f.y, ansilove(dir, cells.data(), f.k), 0, 0, f.k), cells).empty()) return 1;
    const std::vector<uint8_t> hidden = hidden_phase(cells);
    // The font exceptions go by the original characters, not by the blanks that replaced them.
    if (counted(differing_cells(shot, f.x, f.y, ansilove(dir, hidden.data(), f.k), 0, 0, f.k), cells).empty()) return 0;
    return -1;
}

}  // namespace wt
