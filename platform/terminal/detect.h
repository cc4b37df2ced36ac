// What the terminal is, read once, at start, into one record: its
// description (terminfo of TERM, else xterm's), the colours the
// environment allows (COLORTERM, NO_COLOR) and the locale's character set.
// The replies to the questions the terminal is asked later, when a picture
// is first wanted, are the decoder's TerminalReplies (input.h), read the
// same way once.
#pragma once

#include "platform/terminal/draw.h"

struct TermDescription {
    TermCaps caps;
    int colors = 0;  // terminfo's colour count (-1 or 0: none)
    ColorMode colours = ColorMode::Mono;
    bool inside_screen = false;  // GNU screen (see inside_gnu_screen in term.h)
    bool utf8 = false;
    // Measured on the terminal at start: the box and block glyphs (of East
    // Asian ambiguous width) take two cells, so ASCII stand-ins are drawn.
    bool ambiguous_wide = false;
    const char* failure = nullptr;  // why the terminal cannot be used, or null
};

// Reads the description of the terminal on fd.
TermDescription term_describe(int fd);
// A string capability of the terminal described, or null when it has none.
const char* term_cap(const char* name);
