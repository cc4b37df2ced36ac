// The programs' choice of device, made once, at the first call of the
// presenter core. The window is chosen when DOX_DISPLAY is "window", or
// when the program has no terminal but a display (DISPLAY or
// WAYLAND_DISPLAY); DOX_DISPLAY "terminal" keeps the terminal. When a
// window cannot be had (no SDL2, no display, no font) the terminal is used.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/device.h"
#include "platform/terminal/terminal.h"
#include "platform/window/window.h"

namespace {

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

}  // namespace

const PcDevice& pc_choose_device() {
    const char* display = std::getenv("DOX_DISPLAY");
    const bool asked = display && std::strcmp(display, "window") == 0;
    const bool kept = display && std::strcmp(display, "terminal") == 0;
    const bool wanted = asked || (!kept && (set("DISPLAY") || set("WAYLAND_DISPLAY")) && !has_terminal());
    if (!wanted) return pc_terminal_device;
    if (window_available()) return pc_window_device;
    if (asked) std::fprintf(stderr, "No window can be opened here; the terminal shows the program.\n");
    return pc_terminal_device;
}
