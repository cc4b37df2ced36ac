// Printing: the whole document to the printer stream, line by line, with
// Ctrl-X between two lines to stop.
#include <cstring>

#include "embedview/embedview.h"
#include "platform/pc.h"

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

// Sends the document; 0 as soon as a write fails (nothing more is sent
// then, not even the form feed).
int send_document() {
    if (!send_byte('\r')) return 0;
    for (int16_t i = 0; i < line_count; ++i) {
        if (!send_line(doc_line(i))) return 0;
        if (con_key_waiting() && con_getkey() == KEY_CTRL_X) break;
    }
    return send_byte('\f');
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
    const int sent = send_document();
    win_close(&print_window);
    // A printer that fails on the way is reported as one that is not
    // ready; the message box comes after the printing window has closed.
    if (!sent) show_not_ready();
}
