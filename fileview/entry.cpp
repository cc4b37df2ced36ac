// The fileview program: `fileview [FILE]`. Without FILE it shows the
// document of its name field; FILE is shown instead ("-": standard input,
// read to its end, with the keys then read from the terminal). --help and
// --version are answered at once, an unknown option or a second file is
// refused.
#include "fileview/fileview.h"
#include "platform/cmdline.h"

#ifndef DOX_VERSION
#define DOX_VERSION "0"
#endif

namespace {

const char HELP[] =
    "usage: fileview [FILE]\n"
    "       fileview -h | --help | --version\n"
    "\n"
    "Shows FILE on an 80x25 text screen as a PC showed it: text in code page\n"
    "437 or UTF-8 (LF or CR LF lines; NFO and DIZ files), ANSI art with its\n"
    "SAUCE record, BIN and XBin art. FILE - reads standard input to its end.\n"
    "Without FILE: the document file named in the program (TORVAST.DOX unless\n"
    "another was built in) from the current directory.\n"
    "Keys: Up/Down, PgUp/PgDn, S search, P print, Tab art over the whole\n"
    "screen, F1-F10 pictures, Esc quit.\n"
    "Environment: DOX_DISPLAY (window or terminal; DISPLAY, WAYLAND_DISPLAY),\n"
    "DOX_ASPECT (4:3 or square pixels in the window),\n"
    "DOX_PRINTER, NO_COLOR, COLORTERM, TERM, LANG (LC_ALL, LC_CTYPE); for pictures\n"
    "also TMUX (TMUX_PANE), STY, TERM_PROGRAM, LC_TERMINAL, KITTY_WINDOW_ID.\n"
    "See fileview(1).\n";

}  // namespace

int main(int argc, char** argv) {
    const char* file = nullptr;
    int answered = cmdline_answer(argc, argv, "fileview", DOX_VERSION, HELP, &file);
    if (answered >= 0) return answered;
    fv.file_name = file;
    fv_main();
}
