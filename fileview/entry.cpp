// The fileview program: no configuration; --help and --version are answered
// at once, any other argument is refused.
#include "fileview/fileview.h"
#include "platform/cmdline.h"

#ifndef DOX_VERSION
#define DOX_VERSION "0"
#endif

namespace {

const char HELP[] =
    "usage: fileview [-h | --help | --version]\n"
    "\n"
    "Shows the document file named in the program (TORVAST.DOX unless another\n"
    "was built in) from the current directory, on an 80x25 text screen.\n"
    "Keys: Up/Down, PgUp/PgDn, S search, P print, F1-F10 pictures, Esc quit.\n"
    "Environment: DOX_DISPLAY (window or terminal; DISPLAY, WAYLAND_DISPLAY),\n"
    "DOX_PRINTER, NO_COLOR, COLORTERM, TERM, LANG (LC_ALL, LC_CTYPE); for pictures\n"
    "also TMUX, STY, TERM_PROGRAM, LC_TERMINAL, KITTY_WINDOW_ID.\n"
    "See fileview(1).\n";

}  // namespace

int main(int argc, char** argv) {
    int answered = cmdline_answer(argc, argv, "fileview", DOX_VERSION, HELP);
    if (answered >= 0) return answered;
    fv_main();
}
