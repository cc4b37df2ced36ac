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

// A document shown in place is sent as the same text converted: a CR
// before each LF of LF lines, and a CR LF before the 81st character of a
// line and every 80th after it. The pieces are those of the converted
// bytes.
struct FvLfPieces {
    uint64_t at = 0;      // the next byte of the document
    int col = 0;          // characters of the line's row sent so far
    int held = -1;        // a byte still to send before the document's next
    // Fills up to FV_PRINT_PIECE bytes, the last one the end mark once it
    // is reached; returns their count and whether it was.
    size_t fill(uint8_t* out, bool* mark) {
        const uint8_t* t = fv.text;
        size_t n = 0;
        *mark = false;
        while (n < FV_PRINT_PIECE) {
            if (held >= 0) {
                out[n++] = static_cast<uint8_t>(held);
                held = -1;
                continue;
            }
            const uint8_t b = t[at];
            if (b == FV_END_MARK) {
                out[n++] = b;
                *mark = true;
                break;
            }
            if (b == FV_CR) {  // CR LF lines: their own line ends
                out[n++] = FV_CR;
                held = FV_LF;
                col = 0;
                at = fv_after_cr(at);
                continue;
            }
            if (b == FV_LF || col == PC_TEXT_COLS) {
                out[n++] = FV_CR;
                held = FV_LF;
                col = 0;
                if (b == FV_LF) ++at;
                continue;
            }
            out[n++] = b;
            ++col;
            ++at;
        }
        return n;
    }
};

}  // namespace

void fv_print() {
    if (!fv_ask_yes_no("Are you sure you want to print the document? [Y/N]: ")) return;
    fv_show_message("Printing document...Press ESC to abort");
    // A text shown in place is known whole before it is sent.
    if (!fv.art) fv_need(UINT64_MAX);
    // The end mark is the last byte sent; a document without one ends with
    // the mark that stands behind the loaded data. It is looked for in each
    // piece as the piece is formed. Art is sent as lines of its characters.
    const std::string art_text = fv.art ? fv_art_text() : std::string();
    const uint8_t* text = fv.art ? reinterpret_cast<const uint8_t*>(art_text.data()) : fv.text;
    const uint64_t text_len = fv.art ? art_text.size() - 1 : fv.text_len;
    uint64_t offset = 0;
    FvLfPieces lf_pieces;
    uint8_t lf_piece[FV_PRINT_PIECE];
    pc_prn_watch_key(KEY_ESC, false);
    for (;;) {
        PcKey key;
        if (pc_bios_peek_key(&key) && key.ch == KEY_ESC) {
            pc_bios_read_key();
            break;
        }
        const uint8_t* piece = text + offset;
        size_t len = 0;
        bool mark = false;
        if (fv.line_feed && !fv.art) {
            piece = lf_piece;
            len = lf_pieces.fill(lf_piece, &mark);
        } else {
            uint64_t left = text_len + 1 - offset;
            len = static_cast<size_t>(left < FV_PRINT_PIECE ? left : FV_PRINT_PIECE);
            const void* at = std::memchr(piece, FV_END_MARK, len);
            if (at) len = static_cast<size_t>(static_cast<const uint8_t*>(at) - piece) + 1;
            mark = at != nullptr;
        }
        long written = pc_prn_write(piece, len);
        // The Esc that stopped a waiting write is used up here as well.
        if (written < 0 && pc_prn_stopped()) pc_bios_read_key();
        if (mark || written != static_cast<long>(FV_PRINT_PIECE)) break;
        offset += FV_PRINT_PIECE;
    }
    pc_prn_watch_key(-1, false);
    fv_clear_message();
}
