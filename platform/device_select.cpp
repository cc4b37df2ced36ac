// The programs' choice of device, made once, at the first call of the
// presenter core. The window is chosen when DOX_DISPLAY is "window", or
// when the program has a display (DISPLAY or WAYLAND_DISPLAY) but no
// terminal that can show it: none at all, or one whose terminfo entry
// cannot place the cursor (TERM=dumb); DOX_DISPLAY "terminal" keeps the
// terminal. When a window cannot be had (no SDL2, no display, no font) the
// terminal is used.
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
    if (!(isatty(0) && isatty(1))) {
        const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return false;
        ::close(fd);
    }
    // An entry that is missing counts as a terminal: the terminal device
    // then reads the common one.
    const TermEntry e = term_entry();
    return !e.found || e.cursor_addressing;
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
