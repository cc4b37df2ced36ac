// The document: opened by its name, checked against the memory rule and
// loaded whole into the one memory block behind the picture buffer.
#include <cstdint>
#include <cstring>

#include "fileview/fileview.h"
#include "platform/pc.h"

namespace {

[[noreturn]] void fv_fail_not_found() {
    pc_dos_write(fv_doc_name, FV_NAME_FIELD);
    pc_dos_print_dollar(fv_not_found_suffix);
    pc_exit(255);
}

[[noreturn]] void fv_fail_no_memory() {
    pc_dos_print_dollar(fv_no_memory_text);
    pc_exit(255);
}

void fv_attach_text(uint8_t* text, uint64_t len, uint64_t end) {
    text[len] = FV_END_MARK;
    fv.text = text;
    fv.text_len = len;
    fv.text_end = end;
    fv.doc_pos = 0;
}

}  // namespace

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
    fv.block = static_cast<uint8_t*>(pc_dos_alloc(static_cast<uint32_t>(need)));
    if (fv.block == nullptr) {
        pc_dos_close(handle);
        fv_fail_no_memory();
    }
    // The text room is 1 to 16 bytes longer than the file; one of them is
    // kept for the end mark behind the loaded data.
    uint64_t room = (need - FV_PICTURE_UNITS) * 16 - 1;
    uint64_t len = 0, end = 0;
    if (pc_dos_seek(handle, 0, 0) == 0)
        len = fv_read_pieces(handle, fv.block + FV_PICTURE_BUFFER, room, pc_dos_read, &end);
    pc_dos_close(handle);
    fv_attach_text(fv.block + FV_PICTURE_BUFFER, len, end);
}

