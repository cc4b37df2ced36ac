// The program's entry: --help and --version are answered at once; without
// arguments the main sequence runs, then the end through the PC, which
// leaves the terminal as it was found.
#include "embedview/embedview.h"
#include "platform/cmdline.h"
#include "platform/pc.h"

#ifndef DOX_VERSION
#define DOX_VERSION "0"
#endif

namespace {

const char HELP[] =
    "usage: embedview [-h | --help | --version]\n"
    "\n"
    "Shows the manual that the program carries, on an 80x25 text screen. The\n"
    "menu offers the viewer or the export to ASCII.DOX in the current directory.\n"
    "Pager keys: Up/Down, PgUp/PgDn, Home/End, F1 search, F2 print, Esc leave.\n"
    "Environment: DOX_DISPLAY (window or terminal; DISPLAY, WAYLAND_DISPLAY),\n"
    "DOX_ASPECT (4:3 or square pixels in the window),\n"
    "DOX_PRINTER, DOX_MOUSE=off, NO_COLOR, COLORTERM, TERM, LANG (LC_ALL, LC_CTYPE).\n"
    "See embedview(1).\n";

}  // namespace

int main(int argc, char** argv) {
    int answered = cmdline_answer(argc, argv, "embedview", DOX_VERSION, HELP);
    if (answered >= 0) return answered;
    pc_exit(embedview_main());
}
