// embedview: the viewer of the document carried inside the program. Its
// main sequence and start menu, the document image, the pager, the search,
// the printing and the export to ASCII.DOX.
//
// Module state lives in the module that owns it and is declared here so
// that the other modules (and the tests) can read it.
#pragma once

#include <cstdint>

#include "textwin/textwin.h"

// ------------------------------------------------------------ program flow
// The two viewer windows, made by embedview_main and kept for the run.
extern Window* text_window;
extern Window* status_window;
// 1 once the pager has found a mouse driver and changed its speed.
extern int16_t mouse_active;

extern const char* const thanks_line;

// The main sequence: menu, one action, closing screen, thanks line.
// Returns the exit status (0).
int embedview_main();
// Its first steps: cursor hidden, the two viewer windows, the document
// state.
void embedview_setup();
void menu_run();
void menu_color_bar(int16_t col, int16_t row, int16_t fg, int16_t bg, int16_t count);
void closing_screen_show();

// ---------------------------------------------------------- document image
constexpr int16_t DOC_PAGE_ROWS = 22;  // rows of the text area

extern int16_t line_count;
extern int16_t last_line;
extern int16_t page_lines;

// Reads the image header: line_count, last_line, page_lines.
void doc_init();
// The NUL-terminated text of line i, 0 <= i <= last_line.
const char* doc_line(int16_t i);

// ------------------------------------------------------------------- pager
extern int16_t top_line;
extern const char status_text[];

void pager_run();
void pager_draw_page(int16_t first);
void pager_line_down();
void pager_line_up();
void pager_page_down();
void pager_page_up();
// The percentage read for the page shown at top_line.
double pager_percent();
void pager_show_percent(double value);
KeyCode pager_next_key();

// ------------------------------------------------------------------ search
constexpr int SEARCH_TEXT_MAX = 32;  // characters of a search text
constexpr int SEARCH_LINE_MAX = 81;  // characters of a line copy

extern int16_t case_sensitive;
extern char search_input[SEARCH_TEXT_MAX + 1];
extern char search_pattern[SEARCH_TEXT_MAX + 1];
extern const char search_status_text[];

void search_run();
int16_t search_dialog();
void search_draw_case_field(int16_t col, int16_t row);
int16_t search_case_field(int16_t col, int16_t row);
int16_t search_text_valid();
int16_t search_page_has_hit(int16_t first);
void search_highlight_page(int16_t first);

// ---------------------------------------------------------------- printing
void print_document();
int16_t print_ready();

// ------------------------------------------------------------------ export
void export_ascii();
