// The pager: the document in the 22-row text area under the status bar,
// moved by line, page, Home and End, by the keyboard and by vertical mouse
// motion, with the percentage read in the status bar.
#include "embedview/embedview.h"
#include "mouse/mouse.h"

int16_t top_line = 0;

// The status bar: the key names in red on the bar's light grey, the rest in
// black; its 80 visible characters fill the row, the percentage goes into
// columns 77-79.
const char status_text[] =
    " |00Quit |04ESC|00\xB3|00Search |04F1|00\xB3Print |04F2|00\xB3 Scroll "
    "|04[Mouse \x18 \x19 PgUp-PgDn Home-End]|00 \xB3% Read     ";

namespace {

constexpr int16_t PERCENT_COL = 77;
constexpr int16_t TEXT_COLS = 80;

// The last line shown when the page starts at top_line.
int16_t page_bottom() {
    return static_cast<int16_t>(top_line + page_lines - 1);
}

bool can_move_back() {
    return top_line > 0;
}

bool can_move_on() {
    return page_bottom() < last_line;
}

void draw_line(int16_t line, int16_t row) {
    win_puts_padded(text_window, doc_line(line), 1, row, TEXT_COLS, ' ');
}

}  // namespace

void pager_draw_page(int16_t first) {
    for (int16_t i = 0; i < page_lines; ++i) {
        draw_line(static_cast<int16_t>(first + i), static_cast<int16_t>(i + 1));
    }
    // A document shorter than the text area leaves the rows below it blank
    // in the text area's colours rather than showing the start menu there.
    for (int16_t row = static_cast<int16_t>(page_lines + 1); row <= DOC_PAGE_ROWS; ++row) {
        win_puts_padded(text_window, "", 1, row, TEXT_COLS, ' ');
    }
}

void pager_line_down() {
    top_line = static_cast<int16_t>(top_line + 1);
    con_move_block(1, 5, 80, 25, 1, 4);
    draw_line(page_bottom(), page_lines);
}

void pager_line_up() {
    top_line = static_cast<int16_t>(top_line - 1);
    con_move_block(1, 4, 80, 24, 1, 5);
    draw_line(top_line, 1);
}

void pager_page_down() {
    if (top_line + 2 * page_lines - 1 < last_line) {
        top_line = static_cast<int16_t>(top_line + page_lines);
    } else {
        top_line = static_cast<int16_t>(last_line - page_lines + 1);
    }
    pager_draw_page(top_line);
}

void pager_page_up() {
    if (top_line - page_lines > 0) {
        top_line = static_cast<int16_t>(top_line - page_lines);
    } else {
        top_line = 0;
    }
    pager_draw_page(top_line);
}

double pager_percent() {
    // A one-line document has read everything on its only page; the
    // general formula would divide 0 by 0 there.
    if (last_line == 0) return 100.0;
    const int16_t shown = page_bottom();
    // Single precision throughout, as the status bar has always shown it:
    // the constant 100.0 is a float and last_line is divided as a float.
    const float value = static_cast<float>(shown) * 100.0f / static_cast<float>(last_line);
    return value;
}

void pager_show_percent(double value) {
    win_goto(status_window, PERCENT_COL, 1);
    con_set_attr(static_cast<uint8_t>(make_attr(0, 7)));
    con_printf("%3.0f", value);
}

KeyCode pager_next_key() {
    if (mouse_active) {
        for (;;) {
            int16_t direction = MOUSE_NONE;
            mouse_motion(&direction);
            if (direction == MOUSE_UP) return KEY_UP;
            if (direction == MOUSE_DOWN) return KEY_DOWN;
            if (con_key_waiting()) break;
        }
    }
    const int code = con_getkey();
    if (code != 0) return code;
    return key_extended(static_cast<uint8_t>(con_getkey()));
}

namespace {

void pager_search() {
    search_run();
    // The search wrote its own text into the status bar and may have moved
    // top_line.
    win_puts_coded(status_window, status_text, 1, 1);
    pager_draw_page(top_line);
}

void pager_home() {
    top_line = 0;
    pager_draw_page(top_line);
}

void pager_end() {
    top_line = static_cast<int16_t>(last_line - page_lines + 1);
    pager_draw_page(top_line);
}

// The pager's keys. A command runs only when its guard (if any) holds;
// every other key only leads to the next pass, which rewrites the
// percentage.
struct PagerCommand {
    KeyCode key;
    bool (*guard)();
    void (*action)();
};

const PagerCommand pager_commands[] = {
    {KEY_F1, nullptr, pager_search},
    {KEY_F2, nullptr, print_document},
    {KEY_HOME, can_move_back, pager_home},
    {KEY_UP, can_move_back, pager_line_up},
    {KEY_PGUP, can_move_back, pager_page_up},
    {KEY_END, can_move_on, pager_end},
    {KEY_DOWN, can_move_on, pager_line_down},
    {KEY_PGDN, can_move_on, pager_page_down},
};

void pager_dispatch(KeyCode key) {
    for (const PagerCommand& command : pager_commands) {
        if (command.key != key) continue;
        if (command.guard == nullptr || command.guard()) command.action();
        return;
    }
}

}  // namespace

void pager_run() {
    top_line = 0;
    win_open(status_window, 0);
    win_puts_coded(status_window, status_text, 1, 1);
    pager_draw_page(top_line);
    if (mouse_present()) {
        mouse_active = 1;
        mouse_set_speed(15, 15);
    }

    for (;;) {
        pager_show_percent(pager_percent());
        const KeyCode key = pager_next_key();
        if (key == KEY_ESC) return;
        pager_dispatch(key);
    }
}
