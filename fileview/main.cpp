// Program flow of fileview: the banner, loading the document whole into one
// memory block, the header screen, the key loop and its two dispatch tables,
// and the screen routines that the other parts share.
#include <cstdint>
#include <cstring>

#include "fileview/fileview.h"
#include "fileview/screens.h"
#include "packscreen/packscreen.h"
#include "platform/keys.h"
#include "platform/pc.h"

const char fv_banner[] =
    "\r\nTrelvane Viewer v1.0 programmed by Corvanth\r\n\r\n"
    "Loading doc file...\r\n\r\n$";
// The zero byte ends the suffix where it is written into the screen; on the
// console it is written up to the "$".
const char fv_not_found_suffix[] = " not found\0\r\n$";
const char fv_no_memory_text[] = "Not enough memory available\r\n$";

uint8_t* fv_block = nullptr;
uint8_t* fv_text = nullptr;
uint64_t fv_text_len = 0;
uint64_t fv_text_end = 0;
uint64_t fv_doc_pos = 0;
uint8_t fv_saved_mode = 3;

namespace {

typedef void (*FvAction)();

// One dispatch entry: a key byte and its action; a key byte of 0 ends a
// table, and an entry without an action counts as absent.
struct FvKeyEntry {
    uint8_t key;
    FvAction action;
};

// Ordinary keys by their character.
const FvKeyEntry fv_key_table[] = {
    {KEY_ESC, fv_quit}, {'S', fv_search}, {'s', fv_search}, {'P', fv_print}, {'p', fv_print}, {0, nullptr},
};

// Extended keys by their scan code.
const FvKeyEntry fv_ext_key_table[] = {
    {SCAN_UP, fv_line_up}, {SCAN_DOWN, fv_line_down}, {SCAN_PGUP, fv_page_up}, {SCAN_PGDN, fv_page_down},
    {0, nullptr},
};

FvAction fv_lookup(const FvKeyEntry* table, uint8_t key) {
    for (; table->key != 0; ++table)
        if (table->key == key) return table->action;
    return nullptr;
}

[[noreturn]] void fv_fail_not_found() {
    pc_dos_write(fv_doc_name, FV_NAME_FIELD);
    pc_dos_print_dollar(fv_not_found_suffix);
    pc_exit(255);
}

[[noreturn]] void fv_fail_no_memory() {
    pc_dos_print_dollar(fv_no_memory_text);
    pc_exit(255);
}

}  // namespace

// ------------------------------------------------------------------ screen
int fv_put_text(const char* text, int cell, uint8_t attr) {
    for (; *text != '\0'; ++text, ++cell) pc_text_store(cell, static_cast<uint8_t>(*text), attr);
    return cell;
}

void fv_clear_message() {
    for (int i = 0; i < FV_MESSAGE_CELLS; ++i) pc_text_store(FV_MESSAGE_CELL + i, ' ', FV_MESSAGE_ATTR);
}

void fv_show_message(const char* text) {
    fv_clear_message();
    fv_put_text(text, FV_MESSAGE_CELL, FV_MESSAGE_ATTR);
}

int fv_ask_yes_no(const char* question) {
    fv_show_message(question);
    for (;;) {
        // Bit 5 off folds the lower-case letters onto the capitals.
        uint8_t answer = pc_bios_read_key().ch & 0xDF;
        if (answer == 'Y') return 1;
        if (answer == 'N') {
            fv_clear_message();
            return 0;
        }
    }
}

void fv_clear_screen() {
    pc_bios_clear_window(0x07, 0, 0, PC_TEXT_ROWS - 1, PC_TEXT_COLS - 1);
    pc_bios_set_cursor_pos(0, 0, 0);
}

void fv_show_header() {
    pc_bios_set_cursor_shape(13, 0);
    fv_clear_screen();
    unpack_screen(fv_header_screen, pc_text_memory(), fv_header_screen_len);
    fv_put_text(fv_doc_name, FV_NAME_CELL, 0x0C);
}

// ------------------------------------------------------------------ loading
uint64_t fv_requirement(uint64_t size) { return FV_PICTURE_UNITS + size / 16 + 1; }

int fv_memory_fits(uint64_t requirement, uint32_t largest) { return requirement <= largest ? 1 : 0; }

uint64_t fv_read_pieces(int handle, uint8_t* dest, uint64_t room, FvReadFn read, uint64_t* end_mark) {
    uint64_t got = 0;
    uint64_t mark = UINT64_MAX;
    for (;;) {
        size_t ask = room - got < FV_READ_PIECE ? static_cast<size_t>(room - got) : FV_READ_PIECE;
        long n = read(handle, dest + got, ask);
        if (n > 0) {
            // Each piece is looked at for the end mark while it is fresh.
            if (mark == UINT64_MAX) {
                const void* m = std::memchr(dest + got, FV_END_MARK, static_cast<size_t>(n));
                if (m) mark = static_cast<uint64_t>(static_cast<const uint8_t*>(m) - dest);
            }
            got += static_cast<uint64_t>(n);
        }
        if (n != static_cast<long>(FV_READ_PIECE)) break;
    }
    if (end_mark) *end_mark = mark == UINT64_MAX ? got : mark;
    return got;
}

namespace {

void fv_attach_text(uint8_t* text, uint64_t len, uint64_t end) {
    text[len] = FV_END_MARK;
    fv_text = text;
    fv_text_len = len;
    fv_text_end = end;
    fv_doc_pos = 0;
}

}  // namespace

void fv_set_text(uint8_t* text, uint64_t len) {
    const void* mark = std::memchr(text, FV_END_MARK, len);
    fv_attach_text(text, len, mark ? static_cast<uint64_t>(static_cast<const uint8_t*>(mark) - text) : len);
}

void fv_load_document() {
    int handle = pc_dos_open(fv_doc_name, 0);
    if (handle < 0) fv_fail_not_found();
    int64_t size = pc_dos_seek(handle, 0, 2);
    if (size < 0) {
        pc_dos_close(handle);
        fv_fail_not_found();
    }
    uint64_t need = fv_requirement(static_cast<uint64_t>(size));
    if (!fv_memory_fits(need, pc_dos_largest_block())) {
        pc_dos_close(handle);
        fv_fail_no_memory();
    }
    fv_block = static_cast<uint8_t*>(pc_dos_alloc(static_cast<uint32_t>(need)));
    if (fv_block == nullptr) {
        pc_dos_close(handle);
        fv_fail_no_memory();
    }
    // The text room is 1 to 16 bytes longer than the file; one of them is
    // kept for the end mark behind the loaded data.
    uint64_t room = (need - FV_PICTURE_UNITS) * 16 - 1;
    uint64_t len = 0, end = 0;
    if (pc_dos_seek(handle, 0, 0) == 0)
        len = fv_read_pieces(handle, fv_block + FV_PICTURE_BUFFER, room, pc_dos_read, &end);
    pc_dos_close(handle);
    fv_attach_text(fv_block + FV_PICTURE_BUFFER, len, end);
}

// ------------------------------------------------------------------ key loop
int fv_handle_key(uint8_t ch, uint8_t scan) {
    FvAction action = nullptr;
    if (ch != 0) {
        action = fv_lookup(fv_key_table, ch);
    } else if (scan >= SCAN_F1 && scan <= SCAN_F10) {
        fv_show_picture(scan);
        return 1;
    } else {
        action = fv_lookup(fv_ext_key_table, scan);
    }
    if (action == nullptr) return 0;
    action();
    return 1;
}

void fv_key_loop() {
    for (;;) {
        fv_draw_text();
        for (;;) {
            PcKey key = pc_bios_read_key();
            if (fv_handle_key(key.ch, key.scan)) break;
        }
    }
}

void fv_quit() {
    fv_clear_screen();
    pc_bios_set_mode(fv_saved_mode);
    pc_bios_set_cursor_shape(12, 13);
    pc_exit(0);
}

void fv_main() {
    fv_clear_screen();
    pc_dos_print_dollar(fv_banner);
    fv_load_document();
    fv_doc_pos = 0;
    fv_saved_mode = pc_bios_get_mode();
    pc_bios_set_mode(3);
    fv_show_header();
    fv_key_loop();
}
