// The search: a dialog for the text and the case setting, then the document
// page by page from the page on screen, each page with hits shown with
// every occurrence highlighted.
#include <cstdlib>
#include <cstring>

#include "embedview/embedview.h"

int16_t case_sensitive = 0;
char search_input[SEARCH_TEXT_MAX + 1] = "";
char search_pattern[SEARCH_TEXT_MAX + 1] = "";

const char search_status_text[] =
    " |04[ SEARCH MODE ]|00           \xB3 Find Again |04Space bar|00 \xB3"
    "              End Search |04ESC ";

namespace {

constexpr int16_t FIELD_COL = 5;
constexpr int16_t FIELD_ROW = 2;
constexpr int16_t CASE_COL = 16;
constexpr int16_t CASE_ROW = 5;
constexpr int16_t HIT_BG = 4;  // red behind the hit's own foreground
constexpr unsigned END_BOX_MS = 1500;

// The dialog's record, on the heap while the dialog is open.
Window* search_window = nullptr;

// The copy of one document line that is folded and searched. A line longer
// than the buffer is cut, so no line can overflow it.
char line_copy[SEARCH_LINE_MAX + 1];

void upcase(char* s) {
    for (; *s != '\0'; ++s) {
        if (*s >= 'a' && *s <= 'z') *s = static_cast<char>(*s - 'a' + 'A');
    }
}

// Copies line i into line_copy, folded to upper case unless case matters.
char* load_line(int16_t i) {
    std::strncpy(line_copy, doc_line(i), SEARCH_LINE_MAX);
    line_copy[SEARCH_LINE_MAX] = '\0';
    if (!case_sensitive) upcase(line_copy);
    return line_copy;
}

void close_dialog() {
    win_close(search_window);
    std::free(search_window);
    search_window = nullptr;
}

}  // namespace

int16_t search_text_valid() {
    for (const char* p = search_input; *p != '\0'; ++p) {
        if (key_in_set(static_cast<uint8_t>(*p), "!..~")) return 1;
    }
    return 0;
}

void search_draw_case_field(int16_t col, int16_t row) {
    Window* w = search_window;
    if (case_sensitive) {
        win_puts_color(w, "YES", col, row, 14, 1);
        win_puts_color(w, "no", static_cast<int16_t>(col + 5), row, win_get_fg(w), win_get_bg(w));
    } else {
        win_puts_color(w, "NO", static_cast<int16_t>(col + 5), row, 14, 1);
        win_puts_color(w, "yes", col, row, win_get_fg(w), win_get_bg(w));
    }
    win_goto(w, static_cast<int16_t>(col + 7), row);
}

int16_t search_case_field(int16_t col, int16_t row) {
    con_cursor(CURSOR_NORMAL);
    int code = 0;
    for (;;) {
        search_draw_case_field(col, row);
        // Each code counts: an extended key (0, then its scan code) toggles
        // two times and so leaves the setting as it was.
        code = con_getkey();
        if (code == KEY_ENTER || code == KEY_ESC) break;
        case_sensitive = static_cast<int16_t>(!case_sensitive);
    }
    con_cursor(CURSOR_NONE);
    // Enter and ESC themselves never toggle; the field keeps what it shows.
    return code == KEY_ENTER ? 1 : 0;
}

int16_t search_dialog() {
    search_window = win_init(nullptr, 0, 10, 40, 5, 0, 7);
    // Without a record there is no dialog and nothing is searched.
    if (search_window == nullptr) return 0;
    win_open(search_window, 1);
    win_field_bg = 1;
    win_fill_char = 0xB0;
    win_puts(search_window, "Enter text string to search for:", 0, 1);
    win_puts(search_window, "Case-sensitive search?", 0, 4);
    search_draw_case_field(CASE_COL, CASE_ROW);

    for (;;) {
        if (!win_edit_line(search_window, search_input, FIELD_COL, FIELD_ROW, SEARCH_TEXT_MAX, 0)) {
            close_dialog();
            return 0;
        }
        if (!search_text_valid()) continue;
        if (!search_case_field(CASE_COL, CASE_ROW)) continue;
        std::memcpy(search_pattern, search_input, sizeof search_pattern);
        search_pattern[SEARCH_TEXT_MAX] = '\0';
        if (!case_sensitive) upcase(search_pattern);
        close_dialog();
        return 1;
    }
}

int16_t search_page_has_hit(int16_t first) {
    const int16_t last = static_cast<int16_t>(first + page_lines - 1);
    for (int16_t i = first; i <= last; ++i) {
        if (std::strstr(load_line(i), search_pattern) != nullptr) return 1;
    }
    return 0;
}

void search_highlight_page(int16_t first) {
    const int16_t last = static_cast<int16_t>(first + page_lines - 1);
    const int16_t length = static_cast<int16_t>(std::strlen(search_pattern));
    int16_t row = 1;
    for (int16_t i = first; i <= last; ++i, ++row) {
        const char* line = load_line(i);
        // Occurrences from left to right, none overlapping the one before.
        for (const char* hit = std::strstr(line, search_pattern); hit != nullptr;
             hit = std::strstr(hit + length, search_pattern)) {
            win_highlight(text_window, static_cast<int16_t>(hit - line + 1), row, HIT_BG, length);
        }
    }
}

void search_run() {
    if (!search_dialog()) return;
    int16_t p = top_line;
    bool at_end = false;
    win_puts_coded(status_window, search_status_text, 1, 1);

    for (;;) {
        if (search_page_has_hit(p)) {
            win_clear(text_window);
            for (int16_t k = 0; k < page_lines; ++k) {
                win_puts(text_window, doc_line(static_cast<int16_t>(p + k)), 1,
                         static_cast<int16_t>(k + 1));
            }
            search_highlight_page(p);
            if (key_read(" \x1b", "", 0) == KEY_ESC) {
                top_line = p;
                return;
            }
        }
        if (at_end) {
            msg_box("  End of Search!  ", 0, 12, 0, 7, END_BOX_MS);
            return;
        }
        // On to the next page; the last one is the last full page, which
        // may overlap the page before it.
        if (p + 2 * page_lines - 1 < last_line) {
            p = static_cast<int16_t>(p + page_lines);
        } else {
            p = static_cast<int16_t>(last_line - page_lines + 1);
        }
        if (p + page_lines - 1 >= last_line) at_end = true;
    }
}
