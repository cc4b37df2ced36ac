// The document: opened by its name and checked against the memory rule,
// then either copied whole into the one memory block behind the picture
// buffer, or, from FV_MAP_MIN bytes on, mapped from its file.
//
// A mapped document costs the same time and memory whatever its size: the
// file's whole pages are mapped read-only and private (the file is never
// written), and only the pages that are looked at are read. Behind them one
// page of our own holds the file's last bytes (fewer than a page, read) and
// the end mark that stands behind the loaded data; a page without access
// follows, so that no scan runs on into other memory.
//
// A file that is cut shorter while it is shown takes pages of the mapping
// away, and a read of such a page raises SIGBUS. The handler puts a page of
// end marks in its place and the read goes on: the document then ends where
// the file's bytes end, and the viewer goes on with what it shows.
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fileview/fileview.h"
#include "platform/pc.h"

namespace {

[[noreturn]] void fv_fail_not_found() {
    pc_dos_write(fv_doc_name, FV_NAME_FIELD);
    pc_dos_print_dollar(fv_not_found_suffix);
    pc_exit(255);
}

}  // namespace

void fv_fail_no_memory() {
    // When the memory could not be measured, that is what failed.
    if (const char* why = pc_dos_memory_error()) {
        pc_dos_write(why, std::strlen(why));
        pc_dos_write("\r\n", 2);
        pc_exit(255);
    }
    pc_dos_print_dollar(fv_no_memory_text);
    pc_exit(255);
}

namespace {

void fv_attach_text(uint8_t* text, uint64_t len) {
    if (fv.ahead) fv.ahead(FV_AHEAD_STOP);
    text[len] = FV_END_MARK;
    fv.line_feed = 0;
    fv.judged = UINT64_MAX;
    fv.judge = nullptr;
    fv.judged_to = nullptr;
    fv.ahead = nullptr;
    fv.text = text;
    fv.text_len = len;
    fv.doc_pos = 0;
}

uint64_t map_min = FV_MAP_MIN;
// The block that the loading took (fv.block may be set by others).
uint8_t* own_block = nullptr;

// The mapped document: the whole region, and its first file_len bytes,
// which are the file's pages (the handler's business). Read by the handler.
uint8_t* volatile region = nullptr;
size_t region_len = 0;
volatile size_t file_len = 0;
size_t page_size = 4096;
// The SIGBUS action that was there before ours.
struct sigaction bus_before;

void on_bus(int sig, siginfo_t* info, void* context) {
    uint8_t* at = static_cast<uint8_t*>(info->si_addr);
    uint8_t* base = region;
    if (info->si_code == BUS_ADRERR && base != nullptr && at >= base && at < base + file_len) {
        uint8_t* page = base + ((static_cast<size_t>(at - base)) & ~(page_size - 1));
        void* got = mmap(page, page_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (got == page) {
            std::memset(page, FV_END_MARK, page_size);
            return;  // the read is made again, on the new page
        }
    }
    // Not a page of the document: the fault is handled as before us.
    if (bus_before.sa_flags & SA_SIGINFO) {
        if (bus_before.sa_sigaction) bus_before.sa_sigaction(sig, info, context);
        return;
    }
    if (bus_before.sa_handler != SIG_DFL && bus_before.sa_handler != SIG_IGN) {
        bus_before.sa_handler(sig);
        return;
    }
    // The fault comes again at once and takes its default course.
    sigaction(SIGBUS, &bus_before, nullptr);
}

bool bus_handler_is_ours(const struct sigaction& sa) {
    return (sa.sa_flags & SA_SIGINFO) && sa.sa_sigaction == on_bus;
}

// The document's pages as the file holds them, read-only and private.
// Returns false when the file cannot be mapped (it is then read), and sets
// *no_memory when the room for it cannot be had.
bool map_file(int handle, uint64_t size, bool* no_memory) {
    const uint64_t whole = size & ~static_cast<uint64_t>(page_size - 1);
    const uint64_t span = whole + 2 * page_size;
    if (span > SIZE_MAX) {
        *no_memory = true;
        return false;
    }
    // The file's handle is the host's descriptor (platform/pc.cpp).
    void* got = mmap(nullptr, static_cast<size_t>(span), PROT_READ, MAP_PRIVATE, handle, 0);
    if (got == MAP_FAILED) return false;
    uint8_t* base = static_cast<uint8_t*>(got);
    // Behind the whole pages: the page for the last bytes and the end mark,
    // then the page without access.
    if (mmap(base + whole, page_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) ==
            MAP_FAILED ||
        mmap(base + whole + page_size, page_size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) ==
            MAP_FAILED) {
        munmap(base, static_cast<size_t>(span));
        *no_memory = true;
        return false;
    }
    uint64_t len = whole;
    const uint64_t last = size - whole;
    if (last > 0 && pc_dos_seek(handle, static_cast<int64_t>(whole), 0) == static_cast<int64_t>(whole)) {
        long n = pc_dos_read(handle, base + whole, static_cast<size_t>(last));
        if (n > 0) len += static_cast<uint64_t>(n);
    }
    region = base;
    region_len = static_cast<size_t>(span);
    file_len = static_cast<size_t>(whole);
    fv_keep_fault_handler();
    fv_attach_text(base, len);
    return true;
}

// A document that is not mapped: read into room of its own (file_len 0, so
// the handler leaves it alone), for a file that cannot be mapped.
bool read_whole(int handle, uint64_t size) {
    const uint64_t span = (size / page_size + 1) * page_size;
    if (span > SIZE_MAX) return false;
    void* got = mmap(nullptr, static_cast<size_t>(span), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (got == MAP_FAILED) return false;
    uint8_t* base = static_cast<uint8_t*>(got);
    uint64_t len = pc_dos_seek(handle, 0, 0) == 0 ? fv_read_pieces(handle, base, size, pc_dos_read) : 0;
    region = base;
    region_len = static_cast<size_t>(span);
    file_len = 0;
    fv_attach_text(base, len);
    return true;
}

// The copy: the document in the block behind the picture buffer.
int copy_document(int handle, uint64_t need) {
    fv.block = own_block = static_cast<uint8_t*>(pc_dos_alloc(static_cast<uint32_t>(need)));
    if (fv.block == nullptr) return FV_LOAD_NO_MEMORY;
    // The text room is 1 to 16 bytes longer than the file; one of them is
    // kept for the end mark behind the loaded data.
    uint64_t room = (need - FV_PICTURE_UNITS) * 16 - 1;
    uint64_t len = 0;
    if (pc_dos_seek(handle, 0, 0) == 0) len = fv_read_pieces(handle, fv.block + FV_PICTURE_BUFFER, room, pc_dos_read);
    fv_attach_text(fv.block + FV_PICTURE_BUFFER, len);
    return FV_LOADED;
}

int map_document(int handle, uint64_t size) {
    long ps = sysconf(_SC_PAGESIZE);
    if (ps > 0) page_size = static_cast<size_t>(ps);
    fv.block = own_block = static_cast<uint8_t*>(pc_dos_alloc(FV_PICTURE_UNITS));
    if (fv.block == nullptr) return FV_LOAD_NO_MEMORY;
    bool no_memory = false;
    if (map_file(handle, size, &no_memory)) return FV_LOADED;
    if (!no_memory && read_whole(handle, size)) return FV_LOADED;
    std::free(own_block);
    fv.block = own_block = nullptr;
    return FV_LOAD_NO_MEMORY;
}

}  // namespace

// ------------------------------------------------------------------ loading
uint64_t fv_requirement(uint64_t size) { return FV_PICTURE_UNITS + size / 16 + 1; }

int fv_memory_fits(uint64_t requirement, uint32_t largest) { return requirement <= largest ? 1 : 0; }

uint64_t fv_read_pieces(int handle, uint8_t* dest, uint64_t room, FvReadFn read) {
    uint64_t got = 0;
    for (;;) {
        size_t ask = room - got < FV_READ_PIECE ? static_cast<size_t>(room - got) : FV_READ_PIECE;
        long n = read(handle, dest + got, ask);
        if (n > 0) got += static_cast<uint64_t>(n);
        if (n != static_cast<long>(FV_READ_PIECE)) break;
    }
    return got;
}

void fv_set_text(uint8_t* text, uint64_t len) { fv_attach_text(text, len); }

uint64_t fv_text_end() {
    if (fv.text == nullptr) return 0;
    const void* mark = std::memchr(fv.text, FV_END_MARK, fv.text_len + 1);
    return static_cast<uint64_t>(static_cast<const uint8_t*>(mark) - fv.text);
}

int fv_load_file(const char* name) {
    if (region != nullptr || own_block != nullptr) fv_release_document();
    int handle = pc_dos_open(name, 0);
    if (handle < 0) return FV_LOAD_NOT_FOUND;
    int64_t size = pc_dos_seek(handle, 0, 2);
    if (size < 0) {
        pc_dos_close(handle);
        return FV_LOAD_NOT_FOUND;
    }
    // The memory rule is the copy's, whichever way the document is held.
    uint64_t need = fv_requirement(static_cast<uint64_t>(size));
    int result = FV_LOAD_NO_MEMORY;
    if (fv_memory_fits(need, pc_dos_largest_block()))
        result = static_cast<uint64_t>(size) >= map_min ? map_document(handle, static_cast<uint64_t>(size))
                                                        : copy_document(handle, need);
    pc_dos_close(handle);
    return result;
}

void fv_load_document() {
    int result = fv_load_file(fv_doc_name);
    if (result == FV_LOAD_NOT_FOUND) fv_fail_not_found();
    if (result == FV_LOAD_NO_MEMORY) fv_fail_no_memory();
}

void fv_set_map_min_for_test(uint64_t bytes) { map_min = bytes; }

void fv_release_text() {
    // No thread reads the text any more.
    if (fv.ahead) fv.ahead(FV_AHEAD_STOP);
    if (region != nullptr) {
        uint8_t* base = region;
        file_len = 0;
        region = nullptr;
        munmap(base, region_len);
        struct sigaction now;
        if (sigaction(SIGBUS, nullptr, &now) == 0 && bus_handler_is_ours(now)) sigaction(SIGBUS, &bus_before, nullptr);
    }
    fv.text = nullptr;
    fv.text_len = 0;
    fv.line_feed = 0;
    fv.judged = UINT64_MAX;
    fv.judge = nullptr;
    fv.judged_to = nullptr;
    fv.ahead = nullptr;
    fv.doc_pos = 0;
}

void fv_release_document() {
    fv_release_text();
    if (fv.block == own_block) fv.block = nullptr;
    std::free(own_block);
    own_block = nullptr;
}

void fv_keep_fault_handler() {
    if (file_len == 0) return;
    struct sigaction now;
    if (sigaction(SIGBUS, nullptr, &now) != 0 || bus_handler_is_ours(now)) return;
    bus_before = now;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sigemptyset(&sa.sa_mask);
    sa.sa_sigaction = on_bus;
    sa.sa_flags = SA_SIGINFO;
    sigaction(SIGBUS, &sa, nullptr);
}
