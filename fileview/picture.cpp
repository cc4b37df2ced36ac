// F1 to F10: the pictures named in fv_picture_names. This part answers the
// keys whose picture cannot be shown: no VGA or MCGA display, no picture
// assigned, or a file that cannot be opened.
#include "fileview/fileview.h"
#include "platform/pc.h"

namespace {

constexpr uint8_t FV_SCAN_F1 = 0x3B;

// One reference per function key, F1 first.
const char* const fv_picture_slots[10] = {
    fv_picture_names[0], fv_picture_names[1], fv_picture_names[2], fv_picture_names[3],
    fv_picture_names[4], fv_picture_names[5], fv_picture_names[6], fv_picture_names[7],
    fv_picture_names[8], fv_picture_names[9],
};

void fv_show_message(const char* text) {
    fv_clear_message();
    fv_put_text(text, FV_MESSAGE_CELL, FV_MESSAGE_ATTR);
}

}  // namespace

int fv_vga_present() {
    uint8_t code = pc_bios_display_combination();
    return code == 0x07 || code == 0x08 || code == 0x0B || code == 0x0C ? 1 : 0;
}

void fv_show_picture(uint8_t scan) {
    if (!fv_vga_present()) {
        fv_show_message("VGA is required to view PCX files");
        return;
    }
    int slot = scan - FV_SCAN_F1;
    if (slot < 0 || slot >= 10) return;
    const char* name = fv_picture_slots[slot];
    if (name[0] == '\0') {
        fv_show_message("Function key not assigned PCX file");
        return;
    }
    int handle = pc_dos_open(name, 0);
    if (handle < 0) {
        fv_clear_message();
        int cell = fv_put_text(name, FV_MESSAGE_CELL, FV_MESSAGE_ATTR);
        fv_put_text(fv_not_found_suffix, cell, FV_MESSAGE_ATTR);
        return;
    }
    // Showing the picture (reading it into fv_picture_buffer, the 320x200
    // mode, the palette and the decoding into the frame) goes here; until it
    // is built, an openable file is closed again and nothing is shown.
    pc_dos_close(handle);
}
