// The presenter for a window on SDL2. Whenever the program waits, the PC's
// screen is drawn as a VGA card draws it (platform/window/vga.h) and shown
// centred on black: at 4:3, as a VGA monitor showed both the text screen
// and the frame, or with DOX_ASPECT=square in square pixels at a whole
// factor (see window_layout). Between input events the wait sleeps in SDL
// until an event, the end of the wait or the next blink.
#include "platform/window/window.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/device.h"
#include "platform/fd_write.h"
#include "platform/utf8.h"
#include "platform/presenter.h"
#include "platform/runner.h"
#include "platform/terminal/term.h"
#include "platform/window/sdl.h"
#include "platform/window/vga.h"

namespace {

constexpr const char* FONT_PATH = "/usr/share/consolefonts/default8x16.psf.gz";

// The window's size at scale 1: at 4:3 the text screen's width; in square
// pixels room for the text screen and the 4:3 frame.
constexpr int BASE_W = std::max(VGA_TEXT_W, VGA_FRAME_W);
constexpr int BASE_H_4_3 = BASE_W * 3 / 4;
constexpr int BASE_H_SQUARE = std::max(VGA_TEXT_H, VGA_FRAME_H);

// DOX_ASPECT=square: pixels as they are drawn, for comparisons pixel by
// pixel; otherwise (unset, "4:3") the shape of the monitor.
bool square_pixels() {
    static const bool square = [] {
        const char* v = std::getenv("DOX_ASPECT");
        return v && std::strcmp(v, "square") == 0;
    }();
    return square;
}

struct Window {
    const SdlApi* sdl = nullptr;
    VgaFont font{};
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* text_texture = nullptr;
    SDL_Texture* frame_texture = nullptr;
    SDL_Texture* enlarged = nullptr;  // at 4:3: the screen at whole factors, before the stretch
    int enlarged_w = 0, enlarged_h = 0;
    std::vector<uint32_t> pixels;
    bool started = false;
    bool finished = false;
    bool mouse_wanted = false;
    int64_t epoch_ms = 0;  // the blinks count from here
    // What the window shows now.
    bool stale = true;  // exposed, resized or a new mode: draw even if nothing changed
    uint8_t shown_mode = 0xFF;
    uint8_t shown_cells[PC_TEXT_CELLS * 2] = {};
    VgaTextState shown_state;
    uint8_t shown_frame[320 * 200] = {};
    uint8_t shown_dac[768] = {};
    WindowLayout placement{0, 0, VGA_TEXT_W, VGA_TEXT_H, 1, 1};
    int mouse_rest_x = 0, mouse_rest_y = 0;  // motion short of a mickey
    int console_fd = -2;                     // the starting terminal, -1 none, -2 not looked for
    Display* x_display = nullptr;            // on X: the connection, waited on in poll
};

Window w;

// The terminal that started the program (standard output when that is
// one), or -1.
int starting_terminal() {
    if (w.console_fd == -2) {
        if (isatty(1)) w.console_fd = 1;
        else w.console_fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    }
    return w.console_fd;
}

// Console bytes in code page 437 as the locale's text: the controls that
// a console acts on as they are (the bell only where `bell`), every other
// byte as its glyph.
std::string console_text(const uint8_t* data, size_t len, bool bell) {
    glyphs_set_utf8(pc_locale_is_utf8());
    std::string text;
    for (size_t i = 0; i < len; ++i) {
        const uint8_t b = data[i];
        if (b == 7) {
            if (bell) text.push_back('\a');
        } else if (b == 8 || b == 9 || b == 10 || b == 13) {
            text.push_back(static_cast<char>(b));
        } else {
            glyph_append(text, b);
        }
    }
    return text;
}

// How the terminal shows colours, as the terminal device reads it; null
// where it cannot take them (no entry, or one that cannot place the
// cursor).
bool terminal_colors(ColorMode* mode) {
    const TermEntry e = term_entry();
    if (!e.found || !e.cursor_addressing) return false;
    const char* no_color = std::getenv("NO_COLOR");
    *mode = color_mode_for(e.colors, no_color && *no_color, std::getenv("COLORTERM"));
    return true;
}

// What the PC's console showed at the end (the used rows of the text
// screen) goes to the terminal that started the program, in its colours on
// its black as the terminal device leaves it, or as plain text to standard
// output.
void transcribe_screen() {
    const PcTranscript t = pc_console_transcript();
    if (t.rows == 0) return;
    const int fd = starting_terminal();
    ColorMode mode = ColorMode::Mono;
    const bool styled = fd >= 0 && terminal_colors(&mode);
    const ColorStyle on_black(mode, 0);
    glyphs_set_utf8(pc_locale_is_utf8());
    std::string text;
    for (int r = 0; r < t.rows; ++r) {
        int pen = PEN_DEFAULT;
        for (int c = 0; c < t.row_end[r]; ++c) {
            const int cell = r * PC_TEXT_COLS + c, attr = t.cells[2 * cell + 1];
            if (styled) sgr_change(text, on_black, pen, attr);
            pen = attr;
            glyph_append(text, t.cells[2 * cell]);
        }
        if (styled && pen != PEN_DEFAULT) text += "\x1b[m";
        text += styled ? "\r\n" : "\n";
    }
    write_all(fd >= 0 ? fd : 1, text.data(), text.size());
}

void close_window() {
    if (!w.started) return;
    w.started = false;
    if (w.text_texture) w.sdl->SDL_DestroyTexture(w.text_texture);
    if (w.frame_texture) w.sdl->SDL_DestroyTexture(w.frame_texture);
    if (w.enlarged) w.sdl->SDL_DestroyTexture(w.enlarged);
    w.enlarged = nullptr;
    if (w.renderer) w.sdl->SDL_DestroyRenderer(w.renderer);
    if (w.window) w.sdl->SDL_DestroyWindow(w.window);
    w.text_texture = w.frame_texture = nullptr;
    w.renderer = nullptr;
    w.window = nullptr;
    w.sdl->SDL_Quit();
}

// Ends the program by the signal, as it ends without a handler, after the
// handlers that are there (the printer's, which ends a print command). A
// signal that is ignored or held ends it all the same: the program cannot
// go on without its window.
[[noreturn]] void end_by_signal(int sig) {
    raise(sig);
    runner_end_all(200);
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    std::_Exit(128 + sig);
}

// Closing the window (or Ctrl-C in it) ends the program as Ctrl-C ends it
// on a terminal: by the signal, without the end's transcript.
[[noreturn]] void end_like_interrupt() {
    w.finished = true;
    close_window();
    end_by_signal(SIGINT);
}

// The display is gone (the server ended, the window killed, a forwarded
// connection dropped). Xlib calls this on the dead connection and, were it
// to return, would call exit(), whose handlers would close the window on
// that connection and spin there for ever. Nothing of SDL is touched: the
// program ends as on a hang-up.
int on_lost_display(Display*) {
    w.started = false;
    w.finished = true;
    w.x_display = nullptr;
    end_by_signal(SIGHUP);
}

// Xlib's handler of a lost connection, set in the library that SDL loaded.
void watch_connection() {
    using Handler = int (*)(Display*);
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!xlib) return;
    auto set_handler = reinterpret_cast<Handler (*)(Handler)>(dlsym(xlib, "XSetIOErrorHandler"));
    if (set_handler) set_handler(on_lost_display);
}

void window_finish(int);
void at_exit_close() { window_finish(0); }

[[noreturn]] void give_up(const char* what) {
    std::fprintf(stderr, "%s: %s\n", what, w.sdl->SDL_GetError());
    std::_Exit(1);
}

void start() {
    int scale = 1;
    const int base_h = square_pixels() ? BASE_H_SQUARE : BASE_H_4_3;
    SDL_Rect usable;
    if (w.sdl->SDL_GetDisplayUsableBounds(0, &usable) == 0)
        scale = std::max(1, std::min(usable.w / BASE_W, (usable.h - 64) / base_h));  // room for a title bar
    const char* title = program_invocation_short_name;
    w.window = w.sdl->SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, BASE_W * scale,
                                       base_h * scale, SDL_WINDOW_RESIZABLE);
    if (!w.window) give_up("The window cannot be opened");
    w.renderer = w.sdl->SDL_CreateRenderer(w.window, -1, 0);
    if (!w.renderer) give_up("The window cannot be drawn in");
    w.text_texture = w.sdl->SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                              VGA_TEXT_W, VGA_TEXT_H);
    w.frame_texture = w.sdl->SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                               VGA_FRAME_W, VGA_FRAME_H);
    if (!w.text_texture || !w.frame_texture) give_up("The window cannot be drawn in");
    w.pixels.assign(static_cast<size_t>(std::max(VGA_TEXT_W * VGA_TEXT_H, VGA_FRAME_W * VGA_FRAME_H)), 0);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (w.sdl->SDL_GetWindowWMInfo(w.window, &info) && info.subsystem == SDL_SYSWM_X11)
        w.x_display = info.info.x11.display;
    if (w.x_display) watch_connection();
    w.sdl->SDL_StartTextInput();
    w.started = true;
    w.stale = true;
    w.epoch_ms = monotonic_ms();
    std::atexit(at_exit_close);
}

// The text frame's state now: the blink phases, the cursor.
VgaTextState text_state(int64_t now) { return vga_text_state(pc_snapshot_now(), now - w.epoch_ms); }

// Milliseconds until the picture changes by itself (a blink), or -1.
int ms_to_next_blink(int64_t now) { return vga_ms_to_next_blink(pc_snapshot_now(), now - w.epoch_ms); }

// The screen's texture enlarged by whole factors to ew x eh (without
// filtering), ready to be stretched to dst with a linear filter; the
// texture itself where no stretch is needed or the renderer cannot draw
// into a texture.
SDL_Texture* enlarge(SDL_Texture* texture, int ew, int eh, const SDL_Rect& dst) {
    if ((ew == dst.w && eh == dst.h) || !w.sdl->SDL_RenderTargetSupported(w.renderer)) return texture;
    if (!w.enlarged || w.enlarged_w != ew || w.enlarged_h != eh) {
        if (w.enlarged) w.sdl->SDL_DestroyTexture(w.enlarged);
        w.enlarged = w.sdl->SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, ew, eh);
        w.enlarged_w = ew;
        w.enlarged_h = eh;
        if (!w.enlarged) return texture;
        w.sdl->SDL_SetTextureScaleMode(w.enlarged, SDL_ScaleModeLinear);
    }
    if (w.sdl->SDL_SetRenderTarget(w.renderer, w.enlarged) != 0) return texture;
    w.sdl->SDL_RenderCopy(w.renderer, texture, nullptr, nullptr);
    w.sdl->SDL_SetRenderTarget(w.renderer, nullptr);
    return w.enlarged;
}

void present() {
    const int64_t now = monotonic_ms();
    const uint8_t mode = pc_bios_get_mode();
    SDL_Texture* texture;
    int sw, sh;
    if (mode == 0x13) {
        const uint8_t* frame = pc_vga_frame();
        const uint8_t* dac = pc_vga_dac();
        if (!w.stale && w.shown_mode == mode && std::memcmp(frame, w.shown_frame, sizeof w.shown_frame) == 0 &&
            std::memcmp(dac, w.shown_dac, sizeof w.shown_dac) == 0)
            return;
        std::memcpy(w.shown_frame, frame, sizeof w.shown_frame);
        std::memcpy(w.shown_dac, dac, sizeof w.shown_dac);
        vga_draw_frame(frame, dac, w.pixels.data());
        texture = w.frame_texture;
        sw = VGA_FRAME_W;
        sh = VGA_FRAME_H;
    } else {
        const uint8_t* cells = pc_text_memory();
        const VgaTextState state = text_state(now);
        if (!w.stale && w.shown_mode == mode && state == w.shown_state &&
            std::memcmp(cells, w.shown_cells, sizeof w.shown_cells) == 0)
            return;
        std::memcpy(w.shown_cells, cells, sizeof w.shown_cells);
        w.shown_state = state;
        vga_draw_text(w.font, cells, state, w.pixels.data());
        texture = w.text_texture;
        sw = VGA_TEXT_W;
        sh = VGA_TEXT_H;
    }
    w.shown_mode = mode;
    w.stale = false;
    w.sdl->SDL_UpdateTexture(texture, nullptr, w.pixels.data(), sw * 4);
    int out_w = sw, out_h = sh;
    w.sdl->SDL_GetRendererOutputSize(w.renderer, &out_w, &out_h);
    w.placement = window_layout(square_pixels(), sw, sh, out_w, out_h);
    const SDL_Rect dst{w.placement.x, w.placement.y, w.placement.w, w.placement.h};
    SDL_Texture* shown =
        square_pixels() ? texture : enlarge(texture, sw * w.placement.kx, sh * w.placement.ky, dst);
    w.sdl->SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    w.sdl->SDL_RenderClear(w.renderer);
    w.sdl->SDL_RenderCopy(w.renderer, shown, nullptr, &dst);
    w.sdl->SDL_RenderPresent(w.renderer);
}

void toggle_full_screen() {
    const bool full = w.sdl->SDL_GetWindowFlags(w.window) & SDL_WINDOW_FULLSCREEN;
    w.sdl->SDL_SetWindowFullscreen(w.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    w.stale = true;
}

// Motion in the window's pixels as mickeys: a cell of the screen counts as
// many mickeys as a cell of the terminal.
// What is short of a mickey is kept (0 <= *rest < cell_pixels), so that the
// mickeys of many small motions add up to those of one large one.
int mickeys(int pixels, int cell_pixels, int* rest) {
    if (cell_pixels <= 0) return 0;
    const int total = *rest + pixels * PC_MICKEYS_PER_CELL;
    int n = total / cell_pixels;
    if (total % cell_pixels < 0) --n;
    *rest = total - n * cell_pixels;
    return n;
}

// Text the window's text input gives: each character with a code page 437
// form as that byte, as a PC keyboard gave it; others are dropped.
void feed_text(const char* text) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    const size_t size = std::strlen(text);
    for (size_t at = 0; at < size;) {
        char32_t c = 0;
        const size_t n = utf8_decode(p, size, at, &c);
        if (n == 0) {  // malformed: the byte alone is dropped
            ++at;
            continue;
        }
        at += n;
        const int b = cp437_from_unicode(c);
        if (b >= 0x20) pc_feed_key(static_cast<uint8_t>(b), b < 0x80 ? us_scan_code(static_cast<uint8_t>(b)) : 0);
    }
}

void handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
            end_like_interrupt();
        case SDL_WINDOWEVENT:
            w.stale = true;
            break;
        case SDL_KEYDOWN: {
            const SDL_Keycode key = e.key.keysym.sym;
            const uint16_t mods = e.key.keysym.mod;
            if ((key == SDLK_RETURN && (mods & KMOD_ALT)) || key == SDLK_F11) {
                toggle_full_screen();
                break;
            }
            if ((mods & KMOD_CTRL) && (key == SDLK_c || key == SDLK_PAUSE)) end_like_interrupt();
            uint8_t ch, scan;
            if (window_key_to_pc(key, mods, &ch, &scan)) pc_feed_key(ch, scan);
            break;
        }
        case SDL_TEXTINPUT:
            feed_text(e.text.text);
            break;
        case SDL_MOUSEMOTION:
            if (w.mouse_wanted)
                pc_feed_mouse(mickeys(e.motion.xrel, w.placement.w / PC_TEXT_COLS, &w.mouse_rest_x),
                              mickeys(e.motion.yrel, w.placement.h / PC_TEXT_ROWS, &w.mouse_rest_y));
            break;
        case SDL_MOUSEWHEEL:
            if (w.mouse_wanted && e.wheel.y != 0) {
                const int steps = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
                pc_feed_mouse(0, -steps * PC_MICKEYS_PER_CELL);  // away from the user: up
            }
            break;
        default:
            break;
    }
}

// Handles the events that are there already.
void take_events() {
    SDL_Event e;
    while (w.sdl->SDL_PollEvent(&e)) handle(e);
}

// Waits up to t ms (negative: without end) for events and handles them. On
// X the wait is a poll on the server's connection, which costs no more than
// the terminal's poll; SDL's own wait wakes to look for events on its way.
void wait_for_events(int t) {
    if (!w.x_display) {
        SDL_Event e;
        const int got = t < 0 ? w.sdl->SDL_WaitEvent(&e) : w.sdl->SDL_WaitEventTimeout(&e, t);
        if (got) {
            handle(e);
            take_events();
        }
        return;
    }
    // Events that SDL or Xlib have taken in already are not on the socket.
    if (!w.sdl->SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) && QLength(w.x_display) == 0) {
        pollfd p{ConnectionNumber(w.x_display), POLLIN, 0};
        if (::poll(&p, 1, t) <= 0) return;
    }
    take_events();
}

}  // namespace

WindowLayout window_layout(bool square, int src_w, int src_h, int out_w, int out_h) {
    if (square) {
        const VgaPlacement p = vga_place(src_w, src_h, out_w, out_h);
        return WindowLayout{p.x, p.y, p.w, p.h, 1, 1};
    }
    int aw = out_w, ah = out_h;
    if (static_cast<int64_t>(out_w) * 3 <= static_cast<int64_t>(out_h) * 4)
        ah = std::max(1, static_cast<int>(static_cast<int64_t>(out_w) * 3 / 4));
    else
        aw = std::max(1, static_cast<int>(static_cast<int64_t>(out_h) * 4 / 3));
    // The smallest whole factors that reach the area: the stretch then only
    // shrinks, by less than half, so an edge blurs into one pixel at most.
    const int kx = std::max(1, (aw + src_w - 1) / src_w), ky = std::max(1, (ah + src_h - 1) / src_h);
    return WindowLayout{(out_w - aw) / 2, (out_h - ah) / 2, aw, ah, kx, ky};
}

bool window_available() {
    w.sdl = sdl_load();
    if (!w.sdl) return false;
    std::string error;
    if (!vga_font_load(FONT_PATH, &w.font, &error)) return false;
    w.sdl->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // Ctrl-C and the rest keep their usual effect
    w.sdl->SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    w.sdl->SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    w.sdl->SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // What SDL and the libraries beneath it say while they look for a
    // display ("XDG_RUNTIME_DIR is invalid") is not for the user: the
    // program says itself what it does without a window.
    const int saved_stderr = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_stderr >= 0 && null >= 0) ::dup2(null, 2);
    bool usable = w.sdl->SDL_Init(SDL_INIT_VIDEO) == 0;
    if (usable) {
        // Without a display SDL settles for a driver that shows nothing.
        const char* driver = w.sdl->SDL_GetCurrentVideoDriver();
        usable = driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
        if (!usable) w.sdl->SDL_Quit();
    }
    if (saved_stderr >= 0 && null >= 0) ::dup2(saved_stderr, 2);
    if (saved_stderr >= 0) ::close(saved_stderr);
    if (null >= 0) ::close(null);
    return usable;
}

namespace {

bool window_begin_wait(int) {
    if (!w.started) {
        if (w.finished) return false;
        start();
    }
    return true;
}

void window_present(const PcSnapshot&) { present(); }

void window_poll(int timeout_ms) {
    if (timeout_ms == 0)
        take_events();
    else
        wait_for_events(timeout_ms);
}

int window_next_change_ms(uint64_t) { return ms_to_next_blink(monotonic_ms()); }

void window_console_write(const uint8_t* data, size_t len) {
    const bool on_screen = w.started && pc_screen_taken();
    const int terminal = starting_terminal();
    // Standard output that is not a terminal gets all console text but the
    // bell; the terminal gets what the window does not show.
    if (!isatty(1)) {
        const std::string text = console_text(data, len, false);
        write_all(1, text.data(), text.size());
    }
    if (!on_screen && terminal >= 0) {
        const std::string text = console_text(data, len, true);
        write_all(terminal, text.data(), text.size());
    }
}

void window_finish(int) {
    if (w.finished) return;
    w.finished = true;
    if (w.started) {
        close_window();
        transcribe_screen();
    }
}

int window_mouse_setup() { return 3; }

void window_mouse_enable() {
    w.mouse_wanted = true;
    w.mouse_rest_x = w.mouse_rest_y = 0;
}

void window_mode_changed(uint8_t) { w.stale = true; }

uint8_t window_display_code() { return 0x08; }

uint64_t window_now_ms() { return static_cast<uint64_t>(monotonic_ms()); }

}  // namespace

const PcDevice pc_window_device = {
    "window",           window_begin_wait,   window_present,      window_poll,
    window_next_change_ms, window_console_write, window_finish,    window_mouse_setup,
    window_mouse_enable, window_mode_changed, window_display_code, window_now_ms,
};
