// Printing: the whole document to the printer stream, line by line, with
// Ctrl-X between two lines to stop. A write that waits for the printer
// watches the keyboard, so that Ctrl-X also stops it at once.
#include <cstring>

#include "embedview/embedview.h"
#include "platform/pc.h"
#include "platform/printer_dest.h"

namespace {

constexpr int PRINTER = 0;  // LPT1
// Time-out, I/O error, out of paper.
constexpr uint8_t STATUS_NOT_READY = 0x29;
constexpr uint8_t STATUS_IO_ERROR = 0x08;

constexpr unsigned NOT_READY_MS = 1500;

const char NOT_READY[] = "  Printer not ready!  ";

void show_not_ready() {
    msg_box(NOT_READY, 0, 12, 0, 7, NOT_READY_MS);
}

// Sends len bytes; 1 when the printer stream took them all.
int send(const void* data, size_t len) {
    return pc_prn_write(data, len) == static_cast<long>(len) ? 1 : 0;
}

int send_byte(uint8_t byte) {
    return send(&byte, 1);
}

// The line as stored, then line feed and carriage return in this order.
int send_line(const char* text) {
    char buffer[256];
    const size_t length = std::strlen(text);
    if (length + 2 > sizeof buffer) {
        return send(text, length) && send("\n\r", 2);
    }
    std::memcpy(buffer, text, length);
    buffer[length] = '\n';
    buffer[length + 1] = '\r';
    return send(buffer, length + 2);
}

// A write that did not go out whole: 1 when a Ctrl-X stopped it while it
// waited for the printer (the key is read here), 0 when the printer failed.
int stopped_by_key() {
    return pc_prn_stopped() && con_getkey() == KEY_CTRL_X ? 1 : 0;
}

// Sends the document: 1 when it went out or was stopped with Ctrl-X, 0 as
// soon as the printer fails (nothing more is sent then, not even the form
// feed). A Ctrl-X that stops a waiting write drops the rest of that write;
// the form feed still follows.
int send_document() {
    if (send_byte('\r')) {
        for (int16_t i = 0; i < line_count; ++i) {
            if (!send_line(doc_line(i))) {
                if (!stopped_by_key()) return 0;
                break;
            }
            if (con_key_waiting() && con_getkey() == KEY_CTRL_X) break;
        }
    } else if (!stopped_by_key()) {
        return 0;
    }
    return send_byte('\f') || stopped_by_key();
}

}  // namespace

int16_t print_ready() {
    if (pc_bios_printer_status(PRINTER) & STATUS_NOT_READY) return 0;
    return (pc_bios_printer_init(PRINTER) & STATUS_IO_ERROR) ? 0 : 1;
}

void print_document() {
    Window print_window;
    win_init(&print_window, 0, 11, 39, 1, 0, 7);
    if (!print_ready()) {
        show_not_ready();
        return;
    }
    win_open(&print_window, 1);
    win_puts(&print_window, "  Now Printing... Press [^X] to Abort  ", 0, 1);
    pc_prn_watch_key(KEY_CTRL_X, true);
    const int sent = send_document();
    pc_prn_watch_key(-1, false);
    win_close(&print_window);
    // A printer that fails on the way, or takes nothing for 10 s, is
    // reported as one that is not ready; the message box comes after the
    // printing window has closed.
    if (!sent) show_not_ready();
}
