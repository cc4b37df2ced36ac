// TERM's terminfo entry, read apart from the terminal device's own reading
// (which keeps its entry in cur_term for the whole run).
#include <curses.h>
#include <term.h>

#include "platform/window/window.h"

TermEntry term_entry() {
    TermEntry e;
    TERMINAL* before = cur_term;
    int err = 0;
    if (setupterm(nullptr, -1, &err) == OK) {
        const char* cup = tigetstr("cup");
        e.found = true;
        e.cursor_addressing = cup != nullptr && cup != reinterpret_cast<const char*>(-1);
        e.colors = tigetnum("colors");
        del_curterm(cur_term);
    }
    set_curterm(before);
    return e;
}
