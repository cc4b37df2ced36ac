// The main sequence of embedview: the viewer windows, the start menu with
// its two actions, the closing screen and the thanks line.
#include "embedview/embedview.h"
#include "embedview/screens.h"
#include "embedview/thanks_area.h"
#include "mouse/mouse.h"
#include "packscreen/packscreen.h"

Window* text_window = nullptr;
Window* status_window = nullptr;
int16_t mouse_active = 0;

// The thanks line lies in a reserved area (embedview/thanks_area.h).
const ThanksArea thanks_area = {"|14Thanks for choosing |12Q|15O|09R|07/|11Dawnquill!", {'2'}, "THANKS"};
const char* const thanks_line = thanks_area.line;

namespace {

// The menu's options and the highlight bar over their labels.
constexpr int16_t MENU_VIEWER = 0;
constexpr int16_t MENU_EXPORT = 1;
constexpr int16_t MENU_BAR_COL = 28;
constexpr int16_t MENU_BAR_ROW = 18;  // row of option 0; option 1 is below
constexpr int16_t MENU_BAR_CELLS = 22;
// Up and Down move the bar (Enter takes the option).
const char MENU_MOVE_KEYS[] = {SCAN_UP, SCAN_DOWN, '\0'};

}  // namespace

void menu_color_bar(int16_t col, int16_t row, int16_t fg, int16_t bg, int16_t count) {
    const int16_t first = cell_index(col, row);
    const uint8_t attr = static_cast<uint8_t>(make_attr(fg, bg));
    for (int16_t i = 0; i < count; ++i) {
        screen_put_attr(static_cast<int16_t>(first + i), attr);
    }
}

void menu_run() {
    con_full_window();
    con_set_background(0);
    con_clear();
    unpack_screen(menu_screen, screen_cells, menu_screen_len);

    int16_t selection = MENU_VIEWER;
    int16_t painted = selection;
    KeyCode key = 0;
    do {
        if (painted != selection) {
            // The option left behind goes back to the unselected colours.
            menu_color_bar(MENU_BAR_COL, static_cast<int16_t>(MENU_BAR_ROW + painted), 12, 0,
                           MENU_BAR_CELLS);
            painted = selection;
        }
        menu_color_bar(MENU_BAR_COL, static_cast<int16_t>(MENU_BAR_ROW + selection), 15, 1,
                       MENU_BAR_CELLS);
        key = key_read("\r", MENU_MOVE_KEYS, 1);
        if (key == KEY_UP || key == KEY_DOWN) {
            selection = selection == MENU_VIEWER ? MENU_EXPORT : MENU_VIEWER;
        }
    } while (key != KEY_ENTER);

    if (selection == MENU_VIEWER) {
        pager_run();
    } else {
        export_ascii();
    }
}

void closing_screen_show() {
    con_full_window();
    con_set_color(7);
    con_set_background(0);
    con_clear();
    unpack_screen(closing_screen, screen_cells, closing_screen_len);
    con_getkey();
}

void embedview_setup() {
    con_cursor(CURSOR_NONE);
    // The records live for the whole run. A run after an earlier one in the
    // same process (the tests do that) reuses the records it made.
    text_window = win_init(text_window, 0, 3, 80, 25, 14, 1);
    status_window = win_init(status_window, 0, 1, 80, 1, 0, 7);
    doc_init();
}

int embedview_main() {
    embedview_setup();
    con_clear();

    menu_run();
    closing_screen_show();

    con_clear();
    con_cursor(CURSOR_NORMAL);
    win_set_background(screen_window, 0);
    win_puts_coded(screen_window, thanks_line, 1, 1);
    if (mouse_active) mouse_set_speed(50, 50);
    return 0;
}
