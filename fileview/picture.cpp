// F1 to F10: the pictures named in fv_picture_names, 256-colour PCX files
// shown in the 320x200 mode until a key is pressed. A key whose picture
// cannot be shown says why on the message line: no VGA or MCGA display, no
// picture assigned, a file that cannot be opened, or one that is no regular
// file, cannot be read or is too short to hold the header and the palette.
//
// The file is read whole (at most 65,535 bytes) into the picture buffer.
// Nothing in it is checked beyond its length: the header is skipped, the
// last 768 bytes are the palette, and the bytes between are decoded as one
// stream of pixels, row after row, into the 64 KiB frame.
#include <cstring>

#include "fileview/fileview.h"
#include "platform/keys.h"
#include "platform/pc.h"

const char fv_not_picture_suffix[] = " is not a PCX picture";

namespace {

constexpr uint16_t FV_PORT_DAC_INDEX = 0x3C8;
constexpr uint16_t FV_PORT_DAC_DATA = 0x3C9;
constexpr uint16_t FV_PORT_STATUS = 0x3DA;
constexpr uint8_t FV_RETRACE = 0x08;
constexpr uint8_t FV_MODE_TEXT = 0x03;
constexpr uint8_t FV_MODE_PICTURE = 0x13;

// One reference per function key, F1 first.
const char* const fv_picture_slots[10] = {
    fv_picture_names[0], fv_picture_names[1], fv_picture_names[2], fv_picture_names[3],
    fv_picture_names[4], fv_picture_names[5], fv_picture_names[6], fv_picture_names[7],
    fv_picture_names[8], fv_picture_names[9],
};

// The file name, then the text right after it.
void fv_show_name_message(const char* name, const char* suffix) {
    fv_clear_message();
    int cell = fv_put_text(name, FV_MESSAGE_CELL, FV_MESSAGE_ATTR);
    fv_put_text(suffix, cell, FV_MESSAGE_ATTR);
}

// The short settling pause after the colour index is written.
inline void fv_pause() { __asm__ __volatile__("nop\n\tnop"); }

}  // namespace

int fv_vga_present() {
    uint8_t code = pc_bios_display_combination();
    return code == 0x07 || code == 0x08 || code == 0x0B || code == 0x0C ? 1 : 0;
}

void fv_palette_to_dac() {
    if (fv.picture_size < FV_PALETTE_BYTES) return;
    uint8_t* p = fv_picture_buffer() + fv.picture_size - FV_PALETTE_BYTES;
    for (int i = 0; i < FV_PALETTE_BYTES; ++i) p[i] = static_cast<uint8_t>(p[i] >> 2);
}

void fv_set_palette(uint8_t first, uint16_t count, const uint8_t* bytes) {
    // Start at the beginning of a vertical retrace: wait for its end, then
    // for the next one to begin.
    while (pc_inb(FV_PORT_STATUS) & FV_RETRACE) {
    }
    while (!(pc_inb(FV_PORT_STATUS) & FV_RETRACE)) {
    }
    pc_outb(FV_PORT_DAC_INDEX, first);
    fv_pause();
    // The colour index advances by itself after each blue.
    for (uint16_t i = 0; i < count; ++i) pc_outb(FV_PORT_DAC_DATA, bytes[i]);
}

void fv_decode_picture() {
    if (fv.picture_size < FV_PICTURE_MIN) return;
    const uint8_t* in = fv_picture_buffer();
    uint32_t pos = FV_PCX_HEADER;
    const uint32_t end = static_cast<uint32_t>(fv.picture_size) - FV_PALETTE_BYTES;
    uint8_t* frame = pc_vga_frame();
    uint16_t out = 0;  // wraps at the end of the frame window
    // At least one item is decoded. The colour byte of a run header in the
    // last place of the pixel part is the palette's first byte, so every
    // byte read lies inside the file.
    do {
        uint8_t b = in[pos++];
        if ((b & 0xC0) != 0xC0) {
            frame[out++] = b;
            continue;
        }
        uint32_t count = b & 0x3Fu;
        uint8_t colour = in[pos++];
        uint32_t room = FV_FRAME_BYTES - out;
        if (count <= room) {
            std::memset(frame + out, colour, count);
        } else {
            std::memset(frame + out, colour, room);
            std::memset(frame, colour, count - room);
        }
        out = static_cast<uint16_t>(out + count);
    } while (pos < end);
}

void fv_show_picture(uint8_t scan) {
    if (!fv_vga_present()) {
        fv_show_message("VGA is required to view PCX files");
        return;
    }
    int slot = scan - SCAN_F1;
    if (slot < 0 || slot >= 10) return;
    const char* name = fv_picture_slots[slot];
    if (name[0] == '\0') {
        fv_show_message("Function key not assigned PCX file");
        return;
    }
    int handle = pc_dos_open(name, 0);
    if (handle < 0) {
        // Something that is there but no regular file (a FIFO, a device, a
        // folder) is no picture; anything else was not found.
        bool other = pc_dos_open_error() == PC_OPEN_NOT_A_FILE;
        fv_show_name_message(name, other ? fv_not_picture_suffix : fv_not_found_suffix);
        return;
    }
    long got = pc_dos_read(handle, fv_picture_buffer(), FV_PICTURE_MAX);
    pc_dos_close(handle);
    fv.picture_size = got > 0 ? static_cast<uint16_t>(got) : 0;
    if (got < FV_PICTURE_MIN) {
        // A failed read, or too few bytes for the header and the palette.
        fv_show_name_message(name, fv_not_picture_suffix);
        return;
    }

    pc_bios_set_mode(FV_MODE_PICTURE);
    fv_palette_to_dac();
    // The palette goes in before the pixels, so they show their own colours
    // from the moment they are written.
    fv_set_palette(0, FV_PALETTE_BYTES, fv_picture_buffer() + fv.picture_size - FV_PALETTE_BYTES);
    fv_decode_picture();

    // Any key ends the picture; an extended key comes as one. It is not
    // passed on.
    (void)pc_bios_read_key();

    pc_bios_set_mode(FV_MODE_TEXT);
    fv_art_colours();
    fv_show_header();
}
