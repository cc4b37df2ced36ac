// Helpers shared by the end-to-end tests.
#pragma once

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/utf8.h"
#include "tests/common/command.h"
#include "tests/common/files.h"
#include "tests/common/keys.h"
#include "tests/common/vt_session.h"

// UTF-8 to code page 437 bytes (characters without a form become '?').
inline std::string to_cp437(const std::string& utf8) {
    std::string out;
    for (char32_t c : utf8_code_points(utf8)) {
        int x = cp437_from_unicode(c);
        out.push_back(x < 0 ? '?' : static_cast<char>(x));
    }
    return out;
}

// A screen row as the emulator shows it, trailing blanks removed, compared
// with a document line (UTF-8, trailing blanks removed).
inline std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// How many rows embedview's 80x25 screen stands below the terminal's own:
// centred in a taller terminal; at 24 rows its first row (the menu's empty
// row, the pager's top edge) is left out, so everything is one row up.
inline int screen_row_offset(const VtSession& vt) { return vt.rows() >= 25 ? (vt.rows() - 25) / 2 : -1; }
inline int screen_col_offset(const VtSession& vt) { return (vt.cols() - 80) / 2; }

// embedview's start menu and its pager, as the terminal shows them.
inline bool menu_shown(const VtSession& vt) {
    return vt.text(19 + screen_row_offset(vt), 31 + screen_col_offset(vt), 16) == "Create ASCII DoX";
}
inline bool pager_shown(const VtSession& vt) {
    return vt.text(2 + screen_row_offset(vt), 2 + screen_col_offset(vt), 4) == "Quit";
}

// Waits for embedview's start menu and for its frame to be complete; false
// when it did not show.
inline bool wait_menu(VtSession& vt) {
    if (!vt.wait_until([&] { return menu_shown(vt); })) return false;
    vt.settle(100);
    return true;
}

// Waits for embedview's start menu, takes its first choice with Enter and
// waits for the pager; false when either did not show.
inline bool enter_pager(VtSession& vt) {
    if (!wait_menu(vt)) return false;
    vt.send(term_key(SCAN_ENTER));
    if (!vt.wait_until([&] { return pager_shown(vt); })) return false;
    vt.settle(100);
    return true;
}

// Leaves embedview's pager with Esc and its closing screen with a key; the
// program's exit status (see VtSession::wait_exit).
inline int leave_embedview(VtSession& vt) {
    vt.send(term_key(SCAN_ESC));
    // The next key only once Esc has acted: sooner, the two are Alt+Space.
    vt.wait_until([&] { return !pager_shown(vt); });
    vt.settle(100);
    vt.send(" ");
    return vt.wait_exit();
}

// The first string sequence that starts with ESC P (a sixel image) sent
// from output offset `mark` on, once it is complete; "" when none came
// within ms.
inline std::string wait_dcs(VtSession& vt, size_t mark, int ms) {
    size_t begin = std::string::npos, end = std::string::npos;
    bool done = vt.wait_until([&] {
        begin = vt.output().find("\x1bP", mark);
        end = begin == std::string::npos ? begin : vt.output().find("\x1b\\", begin);
        return end != std::string::npos;
    }, ms);
    return done ? vt.output().substr(begin, end + 2 - begin) : std::string();
}

inline std::string source_path(const std::string& rel) { return std::string(DOX_SOURCE_DIR) + "/" + rel; }
