// The programs carry two presenters, the terminal's and the window's; this
// is the one place that chooses between them, once, at the first call. The
// window is chosen when DOX_DISPLAY is "window", or when the program has no
// terminal but a display (DISPLAY or WAYLAND_DISPLAY); DOX_DISPLAY
// "terminal" keeps the terminal. When a window cannot be had (no SDL2, no
// display, no font) the terminal is used.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/presenter.h"
#include "platform/window/window.h"

// The terminal presenter (platform/terminal/terminal.cpp).
void terminal_wait(int timeout_ms);
void terminal_console_write(const uint8_t* data, size_t len);
void terminal_finish(int status);
int terminal_mouse_setup();
void terminal_mouse_enable();
void terminal_mode_changed(uint8_t mode);
uint8_t terminal_display_code();
uint64_t terminal_now_ms();

namespace {

struct Presenter {
    void (*wait)(int);
    void (*console_write)(const uint8_t*, size_t);
    void (*finish)(int);
    int (*mouse_setup)();
    void (*mouse_enable)();
    void (*mode_changed)(uint8_t);
    uint8_t (*display_code)();
    uint64_t (*now_ms)();
};

constexpr Presenter terminal_presenter = {terminal_wait,         terminal_console_write, terminal_finish,
                                          terminal_mouse_setup,  terminal_mouse_enable,  terminal_mode_changed,
                                          terminal_display_code, terminal_now_ms};
constexpr Presenter window_presenter = {window_wait,         window_console_write, window_finish,
                                        window_mouse_setup,  window_mouse_enable,  window_mode_changed,
                                        window_display_code, window_now_ms};

bool has_terminal() {
    if (isatty(0) && isatty(1)) return true;
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

const Presenter& choose() {
    const char* display = std::getenv("DOX_DISPLAY");
    const bool asked = display && std::strcmp(display, "window") == 0;
    const bool kept = display && std::strcmp(display, "terminal") == 0;
    const bool wanted = asked || (!kept && (set("DISPLAY") || set("WAYLAND_DISPLAY")) && !has_terminal());
    if (!wanted) return terminal_presenter;
    if (window_available()) return window_presenter;
    if (asked) std::fprintf(stderr, "No window can be opened here; the terminal shows the program.\n");
    return terminal_presenter;
}

const Presenter& chosen() {
    static const Presenter& presenter = choose();
    return presenter;
}

}  // namespace

void presenter_wait(int timeout_ms) { chosen().wait(timeout_ms); }
void presenter_console_write(const uint8_t* data, size_t len) { chosen().console_write(data, len); }
void presenter_finish(int status) { chosen().finish(status); }
int presenter_mouse_setup() { return chosen().mouse_setup(); }
void presenter_mouse_enable() { chosen().mouse_enable(); }
void presenter_mode_changed(uint8_t mode) { chosen().mode_changed(mode); }
uint8_t presenter_display_code() { return chosen().display_code(); }
uint64_t presenter_now_ms() { return chosen().now_ms(); }
