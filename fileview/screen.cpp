// The screen routines that every part of fileview shares: the header screen
// with the document's name, the message line and its yes/no question, and
// plain text written into cells.
#include <cstdint>

#include "fileview/fileview.h"
#include "fileview/screens.h"
#include "packscreen/packscreen.h"
#include "platform/pc.h"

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
    fv_put_text(fv.file_name ? fv.shown_name : fv_doc_name, FV_NAME_CELL, 0x0C);
}
