// The P action: after a yes/no question the document is sent to the printer
// stream from its first byte through the end mark, in pieces of 255 bytes,
// with a look at the keyboard before each piece so that Esc can stop it.
// A piece that waits for the printer watches the keyboard too: an Esc at
// the head of the queue stops the write at once, and a printer that takes
// nothing for 10 s fails the piece, which ends the printing like any write
// that does not put out the whole piece.
#include <cstring>
#include <string>

#include "fileview/fileview.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "platform/printer_dest.h"

namespace {

constexpr uint64_t FV_PRINT_PIECE = 255;

}  // namespace

void fv_print() {
    if (!fv_ask_yes_no("Are you sure you want to print the document? [Y/N]: ")) return;
    fv_show_message("Printing document...Press ESC to abort");
    // The end mark is the last byte sent; a document without one ends with
    // the mark that stands behind the loaded data. It is looked for in each
    // piece as the piece is formed. Art is sent as lines of its characters.
    const std::string art_text = fv.art ? fv_art_text() : std::string();
    const uint8_t* text = fv.art ? reinterpret_cast<const uint8_t*>(art_text.data()) : fv.text;
    const uint64_t text_len = fv.art ? art_text.size() - 1 : fv.text_len;
    uint64_t offset = 0;
    pc_prn_watch_key(KEY_ESC, false);
    for (;;) {
        PcKey key;
        if (pc_bios_peek_key(&key) && key.ch == KEY_ESC) {
            pc_bios_read_key();
            break;
        }
        const uint8_t* piece = text + offset;
        uint64_t left = text_len + 1 - offset;
        size_t len = static_cast<size_t>(left < FV_PRINT_PIECE ? left : FV_PRINT_PIECE);
        const void* mark = std::memchr(piece, FV_END_MARK, len);
        if (mark) len = static_cast<size_t>(static_cast<const uint8_t*>(mark) - piece) + 1;
        long written = pc_prn_write(piece, len);
        // The Esc that stopped a waiting write is used up here as well.
        if (written < 0 && pc_prn_stopped()) pc_bios_read_key();
        if (mark || written != static_cast<long>(FV_PRINT_PIECE)) break;
        offset += FV_PRINT_PIECE;
    }
    pc_prn_watch_key(-1, false);
    fv_clear_message();
}
