// fileview: a stand-alone viewer for one document file (code page 437 text,
// CR LF line ends, the byte 12 as end mark) with a header screen, a text area
// of 15 rows, search, printing and pictures on the function keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// ------------------------------------------------------------ release fields
// A name field: a DOS file name of up to 12 characters padded with zero bytes.
constexpr int FV_NAME_FIELD = 13;
// The release fields lie together in a reserved area of the program, which
// ends with 16 zero bytes and the marker "FVNAMES" (then zero bytes to 16),
// so that doxpack can set them in a built program. Defined per release by
// the build (add_fileview in fileview/CMakeLists.txt).
struct FvReleaseArea {
    char doc_name[FV_NAME_FIELD + 1];
    char picture_names[10][FV_NAME_FIELD];
    char zeros[16];
    char marker[16];
};
extern const FvReleaseArea fv_release_area;
// The document's name field, followed by "$" so that it can be written both
// as a zero-terminated string and as a console string.
extern const char (&fv_doc_name)[FV_NAME_FIELD + 1];
// The pictures of F1 to F10; a zero first byte means no picture for that key.
extern const char (&fv_picture_names)[10][FV_NAME_FIELD];

// ------------------------------------------------------------ fixed texts
extern const char fv_banner[];            // "$"-terminated
extern const char fv_not_found_suffix[];  // " not found", 0, CR, LF, "$"
extern const char fv_no_memory_text[];    // "$"-terminated

// ------------------------------------------------------------ screen places
constexpr uint8_t FV_END_MARK = 12;
constexpr uint8_t FV_CR = 13;
constexpr uint8_t FV_LF = 10;
constexpr int FV_NAME_CELL = 93;        // row 2, column 14
constexpr int FV_MESSAGE_CELL = 243;    // row 4, column 4
constexpr int FV_MESSAGE_CELLS = 74;    // columns 4 to 77
constexpr uint8_t FV_MESSAGE_ATTR = 0x0C;
constexpr int FV_TEXT_ROW = 7;          // first row of the text area
constexpr int FV_TEXT_ROWS = 15;
constexpr int FV_TEXT_CELL = 480;       // row 7, column 1
constexpr uint8_t FV_TEXT_ATTR = 0x1F;
constexpr int FV_PAGE_LINES = 14;

// ------------------------------------------------------------ loaded text
// The memory block: the picture buffer, then the document.
constexpr uint32_t FV_PICTURE_UNITS = 4096;  // 65,536 bytes
constexpr uint32_t FV_PICTURE_BUFFER = FV_PICTURE_UNITS * 16;
constexpr size_t FV_READ_PIECE = 65520;

constexpr int FV_SEARCH_MAX = 20;

// The program's run-time state, in one record: what was loaded, where the
// text area stands, the last search and the picture in the buffer. Every
// part of fileview works on it; nothing else of the program changes while
// it runs.
struct FvState {
    // The one memory block, taken at start and kept to the end: the picture
    // buffer (FV_PICTURE_BUFFER bytes), then, for a document that is copied,
    // the document.
    uint8_t* block = nullptr;
    // The document: copied into the block, or mapped from its file (see
    // document.cpp). text[text_len] always holds an end mark, so a document
    // without one, or a read that stopped early, still ends inside the
    // loaded data. Where the first end mark lies is not kept: every scan
    // stops at the first one it meets (fv_text_end finds it for those who
    // need the whole document).
    const uint8_t* text = nullptr;
    uint64_t text_len = 0;
    // A named text shown as it is, whose lines longer than 80 characters go
    // on in the next row: 1 for lines ended by LF alone (no CR, tab, form
    // feed or byte 26), 2 for CR LF lines (no tab, lone CR or LF, byte 26,
    // a form feed only last). Its rows, moves, search hits and printed lines
    // are those of the same text converted into CR LF lines of 80.
    int line_feed = 0;
    // A named text shown in place before the whole file has been looked at
    // (named.cpp): its first `judged` bytes are known to be in the form of
    // line_feed, and `judge` looks at more of them (see fv_need). A text
    // known whole has judged UINT64_MAX and no judge.
    uint64_t judged = UINT64_MAX;
    void (*judge)(uint64_t upto) = nullptr;
    // Takes the first `to` bytes as judged, when a scan of their own (the
    // search's) has found them in the form.
    void (*judged_to)(uint64_t to) = nullptr;
    // A second thread that judges ahead of a search (see fv_ahead), while
    // judged is not UINT64_MAX.
    int (*ahead)(int op) = nullptr;
    // Offset of the first character shown in the top row of the text area.
    uint64_t doc_pos = 0;
    // The video mode that was active when the program started.
    uint8_t saved_mode = 3;
    // The last search text typed, its length, and the offset of the last hit.
    char search_text[FV_SEARCH_MAX + 1] = {};
    int search_len = 0;
    uint64_t search_pos = 0;
    // Where a search under way goes on (kept in step, as doc_pos and
    // search_pos are, when the text is converted while it is shown).
    uint64_t scan_pos = 0;
    // Bytes of the picture file in the picture buffer.
    uint16_t picture_size = 0;

    // A file named on the command line ("-": standard input), or null for
    // the document of the name field.
    const char* file_name = nullptr;
    // The name shown in the header's 12 cells (the name field's, or the
    // named file's DOS form), zero-terminated.
    char shown_name[FV_NAME_FIELD] = {};
    // What the message line says once the document is shown, if anything.
    char start_message[FV_MESSAGE_CELLS + 1] = {};
    // Art (ANSI, BIN, XBin) in place of text: art_rows rows of art_width
    // cells, two bytes a cell (character, attribute); art_top is the row
    // shown in the top row of the text area. Null for a text document.
    const uint8_t* art = nullptr;
    int art_width = 0;
    uint64_t art_rows = 0;
    uint64_t art_top = 0;
    // The art's column shown in the first column of the screen.
    int art_left = 0;
    // Bit 7 of the art's attributes is a bright background, not blink.
    int art_ice = 0;
};
extern FvState fv;

// ------------------------------------------------------------ main.cpp
[[noreturn]] void fv_main();
// One pass of the key loop: the key is handled and 1 returned when the text
// area must be drawn again, 0 when the key was ignored.
int fv_handle_key(uint8_t ch, uint8_t scan);
[[noreturn]] void fv_key_loop();
[[noreturn]] void fv_quit();

// ------------------------------------------------------------ document.cpp
// Opens, sizes, allocates and reads the document; on failure writes its
// message to the console and ends the program with status 255.
void fv_load_document();
// What fv_load_file gives back.
constexpr int FV_LOADED = 0;
constexpr int FV_LOAD_NOT_FOUND = 1;  // the open failed (pc_dos_open_error says why)
constexpr int FV_LOAD_NO_MEMORY = 2;  // the memory rule refused it
// Opens the file `name` and makes it the document, with the memory rule of
// the built-in name; writes nothing and never ends the program.
int fv_load_file(const char* name);
// Documents of at least this many bytes are mapped from their files rather
// than copied into the block: below it a copy is faster (bench_fileview
// measures both).
constexpr uint64_t FV_MAP_MIN = 512 * 1024;
// For tests: the size from which documents are mapped (0: every document
// whose file can be mapped; UINT64_MAX: none).
void fv_set_map_min_for_test(uint64_t bytes);
// Gives the document and the block back (for tests that load many times).
void fv_release_document();
// Makes sure that a fault on a page of the mapped document that its file no
// longer holds (the file was cut shorter while shown) is answered by
// document.cpp, whoever set a handler for that signal since. The key loop
// calls it after every key.
void fv_keep_fault_handler();
// The memory rule refused: "Not enough memory available" on the console, or
// what kept the memory from being measured; exit status 255.
[[noreturn]] void fv_fail_no_memory();
// Memory needed for a document of `size` bytes, in 16-byte units.
uint64_t fv_requirement(uint64_t size);
// Whether a requirement can be met by the largest free block.
int fv_memory_fits(uint64_t requirement, uint32_t largest);
// Reads an open file into dest in pieces of 65,520 bytes, never more than
// `room` bytes in all; stops at the first read that returns anything but a
// full piece. Returns the bytes read. `read` is the read service to use.
typedef long (*FvReadFn)(int handle, void* buffer, size_t len);
uint64_t fv_read_pieces(int handle, uint8_t* dest, uint64_t room, FvReadFn read);
// Makes `len` bytes at `text` the document (text[len] must be writable: it
// receives the end mark) and puts the display at its start.
void fv_set_text(uint8_t* text, uint64_t len);
// Offset of the first end mark of the document (at most fv.text_len),
// found by a scan of the bytes before it.
uint64_t fv_text_end();

// Makes sure that the document's first `upto` bytes (or all of them) are
// known to be in the form they are shown in: a named text shown in place
// is looked at on to there, and converted (doc_pos, search_pos and
// scan_pos moved to the same places in the converted text) where it turns
// out not to be in that form. Every part that reads the text ahead of what
// it has read before asks first.
inline void fv_need(uint64_t upto) {
    if (upto > fv.judged && fv.judge) fv.judge(upto);
}
// The first `to` bytes were found in the form by a scan of their own (the
// search's): the judgement goes on behind them.
inline void fv_judged_clear(uint64_t to) {
    if (to > fv.judged && fv.judged_to) fv.judged_to(to);
}
// A search over a text still being judged starts a second thread that
// judges ahead of it, where there is a processor for it (FV_AHEAD_START),
// takes what that has judged as it goes (FV_AHEAD_TAKE; fv_need takes it
// too), or waits a little for it first (FV_AHEAD_WAIT), and stops it when
// it ends (FV_AHEAD_STOP). All but the stop say whether the thread runs.
enum { FV_AHEAD_START, FV_AHEAD_TAKE, FV_AHEAD_WAIT, FV_AHEAD_STOP };
inline bool fv_ahead(int op) { return fv.ahead != nullptr && fv.ahead(op) != 0; }
// The start of the line behind the CR at offset c: the byte after the CR is
// skipped, unless it is the end mark, which ends the document (a text may
// end with a CR of its own).
inline uint64_t fv_after_cr(uint64_t c) { return fv.text[c + 1] == FV_END_MARK ? c + 1 : c + 2; }
// Bytes ahead of the display position that drawing and moving by lines may
// read (15 rows of at most 80 characters and a line end, and then some).
constexpr uint64_t FV_VIEW_AHEAD = 4096;
// Gives a named text shown in place back, but not the block (the picture
// buffer), before the same file is made the document again converted.
void fv_release_text();
// Where offset q (in the part known to be in the form) of a text shown in
// place stands in the same text converted into CR LF lines of at most 80
// characters.
uint64_t fv_converted_offset(uint64_t q);

// ------------------------------------------------------------ named.cpp
// Loads the file named on the command line (fv.file_name) as text or art;
// on failure writes what failed to the console and ends with status 255.
void fv_load_named();
// Shows the loaded named text in place, as lines of LF (line_feed 1) or CR
// LF (2), judging its form as it is read, `piece` bytes at a time (0: the
// reader's sample size), and converting it where the form ends.
void fv_judge_as_read(int line_feed, uint64_t piece = 0);
// Whether a search may judge ahead in a second thread (it does by default).
void fv_set_forerunner_for_test(bool allowed);
// Waits up to `ms` milliseconds for the thread started by FV_AHEAD_START
// to stop of itself (at the end, or at a piece that breaks the form); false
// if none runs or it is still judging.
bool fv_forerunner_done_for_test(int ms);
// Whether the last thread started by FV_AHEAD_START found `sig` blocked.
bool fv_forerunner_blocks_for_test(int sig);

// ------------------------------------------------------------ art.cpp
constexpr uint8_t FV_KEY_TAB = 9;
// Art that asks for bright backgrounds gets them: bit 7 becomes the
// background's intensity until the next mode set (which puts blink back, as
// the program's end does). Called after every set of the text mode.
void fv_art_colours();
// Draws the art's rows from fv.art_top into `rows` screen rows from `cell`.
void fv_art_draw(int cell, int rows);
// Left and Right move art wider than the screen by this many columns.
constexpr int FV_ART_SIDE_STEP = 8;
// The action of Left and Right (scan codes) on art: 1 when it was one of
// them, after moving fv.art_left within the art's width.
int fv_art_sideways(uint8_t scan);
// One row down or up, never beyond the last row or above the first.
void fv_art_down();
void fv_art_up();
// The Tab action: the art over the whole screen, scrolled by the same keys,
// until Tab or Esc brings the header screen back.
void fv_art_full_screen();
// The first hit of fv.search_text in the art's characters at or after the
// cell `from` (row * width + column), within one row, or -1.
int64_t fv_art_find(uint64_t from);
// The art's characters as code page 437 text: a CR LF after each row (its
// blanks at the end left out), a form feed after the last.
std::string fv_art_text();

// ------------------------------------------------------------ screen.cpp
// The screen routines that every part shares.
// Hides the cursor, clears the screen, draws the header screen and the name.
void fv_show_header();
// All 2000 cells blank in light grey on black, the cursor at the top left.
void fv_clear_screen();
// Writes a zero-terminated text into the cells from `cell` on; returns the
// cell after the last one written.
int fv_put_text(const char* text, int cell, uint8_t attr);
void fv_clear_message();
// The message line cleared, then `text` written at its start.
void fv_show_message(const char* text);
// Shows `question` on the message line and waits for Y or N (either case;
// other keys are dropped). Returns 1 for Y, leaving the question shown, and 0
// for N, after clearing the message line.
int fv_ask_yes_no(const char* question);

// ------------------------------------------------------------ text.cpp
void fv_draw_text();
void fv_line_down();
void fv_line_up();
void fv_page_down();
void fv_page_up();
// For a document of LF lines: the start of the row of the text area that
// the character at offset p is shown in.
uint64_t fv_row_start(uint64_t p);

// ------------------------------------------------------------ search.cpp
typedef int (*FvCharTest)(int ch);
// Returns the count of characters accepted, or -1 when cancelled (Ctrl-A).
int fv_read_line(int max, char* buffer, FvCharTest test);
int fv_is_printable(int ch);
// The first hit of fv.search_text at or after `from`, or -1 when the scan
// reaches the end mark first. `from` lies at or before the first end mark.
int64_t fv_find(uint64_t from);
void fv_search();

// ------------------------------------------------------------ print.cpp
void fv_print();

// ------------------------------------------------------------ picture.cpp
// A picture file: a 128-byte header (skipped), the run-length coded pixels,
// and 768 bytes of palette (red, green, blue of 8 bits for colours 0-255).
constexpr int FV_PCX_HEADER = 128;
constexpr int FV_PALETTE_BYTES = 768;
// Fewer bytes than header and palette are not shown.
constexpr int FV_PICTURE_MIN = FV_PCX_HEADER + FV_PALETTE_BYTES;
// At most this much of a file is read; a longer file is cut there.
constexpr uint32_t FV_PICTURE_MAX = 65535;
constexpr uint32_t FV_FRAME_BYTES = 65536;

// " is not a PCX picture": follows the name of a file that was opened but
// could not be read, or is too short to hold header and palette.
extern const char fv_not_picture_suffix[];
// The picture buffer is the first FV_PICTURE_BUFFER bytes of the block.
inline uint8_t* fv_picture_buffer() { return fv.block; }

// True when the display can show the 320x200 256-colour mode (VGA or MCGA).
int fv_vga_present();
// The action of F1 to F10 (SCAN_F1 to SCAN_F10): shows that key's picture
// until any key is pressed, or says on the message line why it cannot.
// Needs fv.block (taken by fv_load_document).
void fv_show_picture(uint8_t scan);
// The palette part of the buffer (its last 768 bytes) from 8-bit to 6-bit
// values, in place.
void fv_palette_to_dac();
// Loads `count` bytes (red, green, blue per colour) into the colour
// registers from colour `first` on, at the start of a vertical retrace.
void fv_set_palette(uint8_t first, uint16_t count, const uint8_t* bytes);
// Decodes the pixel part of the buffer into the graphics frame; nothing
// when the buffer holds fewer than FV_PICTURE_MIN bytes.
void fv_decode_picture();
