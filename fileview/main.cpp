// Program flow of fileview: the banner, the key loop and its two dispatch
// tables, and the Esc exit. The document is loaded by document.cpp.
#include <cstdint>

#include "fileview/fileview.h"
#include "platform/keys.h"
#include "platform/pc.h"

const char fv_banner[] =
    "\r\nTrelvane Viewer v1.0 programmed by Corvanth\r\n\r\n"
    "Loading doc file...\r\n\r\n$";
// The zero byte ends the suffix where it is written into the screen; on the
// console it is written up to the "$".
const char fv_not_found_suffix[] = " not found\0\r\n$";
const char fv_no_memory_text[] = "Not enough memory available\r\n$";

FvState fv;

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

}  // namespace

// ------------------------------------------------------------------ key loop
int fv_handle_key(uint8_t ch, uint8_t scan) {
    FvAction action = nullptr;
    if (ch == FV_KEY_TAB && fv.art) {
        fv_art_full_screen();
        return 1;
    }
    if (ch == 0 && fv.art && fv_art_sideways(scan)) return 1;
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
            fv_keep_fault_handler();
            if (fv_handle_key(key.ch, key.scan)) break;
        }
    }
}

void fv_quit() {
    fv_clear_screen();
    pc_bios_set_mode(fv.saved_mode);
    pc_bios_set_cursor_shape(12, 13);
    pc_exit(0);
}

void fv_main() {
    fv_clear_screen();
    pc_dos_print_dollar(fv_banner);
    if (fv.file_name)
        fv_load_named();
    else
        fv_load_document();
    fv.doc_pos = 0;
    fv.saved_mode = pc_bios_get_mode();
    pc_bios_set_mode(3);
    fv_art_colours();
    fv_show_header();
    if (fv.start_message[0] != '\0') fv_show_message(fv.start_message);
    fv_key_loop();
}
