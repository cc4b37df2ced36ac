// Reading what the terminal is (see detect.h).
#include "platform/terminal/detect.h"

#include <cstdlib>

// terminfo; its header defines a macro for every capability name.
#include <curses.h>
#include <term.h>

namespace {

// The capabilities by their terminfo names.
const struct {
    const char* name;
    // A pointer to member, so one loop can fill differently named fields: the entry for "Ss" lands
    // in caps.set_style.
    const char* TermCaps::*slot;
} string_caps[] = {
    {"smcup", &TermCaps::smcup}, {"rmcup", &TermCaps::rmcup}, {"cup", &TermCaps::cup},     {"civis", &TermCaps::civis},
    {"cnorm", &TermCaps::cnorm}, {"clear", &TermCaps::clear}, {"csr", &TermCaps::csr},     {"ind", &TermCaps::ind},
    {"ri", &TermCaps::ri},       {"ech", &TermCaps::ech},     {"cuf", &TermCaps::cuf},     {"Ss", &TermCaps::set_style},
    {"Se", &TermCaps::reset_style}, {"kmous", &TermCaps::kmous},
    {"indn", &TermCaps::indn},   {"rin", &TermCaps::rin},     {"el", &TermCaps::el},       {"rep", &TermCaps::rep},
    {"cud1", &TermCaps::cud1},   {"ich", &TermCaps::ich},     {"ich1", &TermCaps::ich1},
};
const struct {
    const char* name;
    bool TermCaps::*slot;
} flag_caps[] = {{"bce", &TermCaps::bce}, {"xenl", &TermCaps::xenl}};

}  // namespace

const char* term_cap(const char* name) {
    char* s = tigetstr(name);
    // tigetstr gives null for an absent capability and -1 for a name that is no string capability;
    // both become null, so callers need one test.
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return nullptr;
    return s;
}

TermDescription term_describe(int fd) {
    TermDescription d;
    int err = 0;
    // With err passed, setupterm returns on failure instead of ending the program. It must succeed
    // before any tiget call below.
    if (setupterm(nullptr, fd, &err) != OK && setupterm("xterm", fd, &err) != OK) {
        d.failure = "The terminal type is not known (set TERM).";
        return d;
    }
    for (const auto& c : string_caps) d.caps.*c.slot = term_cap(c.name);
    // tigetflag gives -1 for a name that is no flag, which a plain truth test would take as set.
    for (const auto& f : flag_caps) d.caps.*f.slot = tigetflag(f.name) > 0;
    // move_to expands cup without a null check.
    if (!d.caps.cup) d.failure = "The terminal cannot place its cursor.";
    d.colors = tigetnum("colors");
    const char* no_color = std::getenv("NO_COLOR");
    d.inside_screen = inside_gnu_screen(std::getenv("STY"), std::getenv("TERM"), std::getenv("TMUX"));
    // An empty NO_COLOR counts as unset. 1 << 24 is 16777216 colours, one for each 24-bit value,
    // accepted even without the RGB flag.
    d.colours = color_mode_for(d.colors, no_color && *no_color, std::getenv("COLORTERM"), d.inside_screen,
                               tigetflag("RGB") > 0 || d.colors >= (1 << 24));
    d.utf8 = pc_locale_is_utf8();
    return d;
}
