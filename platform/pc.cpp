// The state of the PC and the services built on it. Everything that reaches
// the outside world (the terminal, the clock) goes through the presenter.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "platform/presenter.h"
#include "platform/printer_dest.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/heap.h>
#endif


namespace {

uint8_t text_mem[PC_TEXT_CELLS_ALL * 2];
uint8_t vga_mem[65536];
uint8_t dac[768];
int dac_index = 0;
int dac_component = 0;
unsigned retrace_reads = 0;

uint8_t video_mode = 3;
uint8_t cursor_row = 0, cursor_col = 0;
uint8_t cursor_start = 6, cursor_end = 7;
bool attr_blink = true;  // bit 7 of an attribute blinks (else: bright background)
bool screen_taken = false;

constexpr size_t KEY_QUEUE_SIZE = 4096;
PcKey key_queue[KEY_QUEUE_SIZE];
size_t key_head = 0, key_count = 0;
int pending_scan = -1;

int32_t mickeys_x = 0, mickeys_y = 0;
bool mouse_reset_done = false;
std::vector<PcRegs> mouse_calls;  // kept only when a test asks for it
bool log_mouse_calls = false;

// Consecutive looks (key look, motion read) that found nothing. A program
// that polls in a loop gets a short sleep from the third empty look on, so
// that it costs next to no processor time; anything else the program does
// resets the count.
// The sleep grows while nothing happens; input ends it at once anyway.
unsigned empty_looks = 0;

void activity() { empty_looks = 0; }

int look_timeout() {
    ++empty_looks;
    if (empty_looks <= 2) return 0;
    return empty_looks < 50 ? 4 : 25;
}

void take_screen() { screen_taken = true; }

void clear_text(uint8_t attr) {
    for (int i = 0; i < PC_TEXT_CELLS_ALL; ++i) {
        text_mem[2 * i] = 0x20;
        text_mem[2 * i + 1] = attr;
    }
}

int cursor_cell() { return cursor_row * PC_TEXT_COLS + cursor_col; }

// Where the memory rule reads the system's figures (tests point them at
// files of their own), and why it could not, when it could not.
std::string meminfo_path = "/proc/meminfo";
std::string cgroup_list_path = "/proc/self/cgroup";
std::string cgroup_root = "/sys/fs/cgroup";
std::string memory_error;

// The memory the system can still give, in bytes; false with
// memory_error set when it cannot be learnt.
bool read_meminfo_available(uint64_t* bytes) {
#ifdef __EMSCRIPTEN__
    // In a web page: what the memory may still grow by.
    *bytes = emscripten_get_heap_max() - reinterpret_cast<uintptr_t>(sbrk(0));
    return true;
#else
    FILE* f = std::fopen(meminfo_path.c_str(), "r");
    if (!f) {
        memory_error = "Cannot read " + meminfo_path + ": " + std::strerror(errno);
        return false;
    }
    char line[256];
    unsigned long kb = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f)) found = std::sscanf(line, "MemAvailable: %lu kB", &kb) == 1;
    std::fclose(f);
    if (!found) {
        memory_error = meminfo_path + " does not say how much memory is available";
        return false;
    }
    *bytes = static_cast<uint64_t>(kb) * 1024;
    return true;
#endif
}

#ifndef __EMSCRIPTEN__
// A number from a file of the cgroup tree; "max" (no limit) gives false.
bool read_cgroup_number(const std::string& path, uint64_t* value) {
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return false;
    unsigned long long v = 0;
    bool ok = std::fscanf(f, "%llu", &v) == 1;
    std::fclose(f);
    *value = v;
    return ok;
}

// What the memory cgroups of this process still allow, each from its own
// folder up to the root of its tree (a limit above counts too): the
// version 2 tree (memory.max, memory.current) and the version 1 memory
// controller (memory.limit_in_bytes, memory.usage_in_bytes). UINT64_MAX
// where no limit is set.
uint64_t cgroup_room() {
    uint64_t room = UINT64_MAX;
    FILE* f = std::fopen(cgroup_list_path.c_str(), "r");
    if (!f) return room;
    char line[4096];
    while (std::fgets(line, sizeof line, f)) {
        std::string l(line);
        if (!l.empty() && l.back() == '\n') l.pop_back();
        size_t c1 = l.find(':'), c2 = c1 == std::string::npos ? c1 : l.find(':', c1 + 1);
        if (c2 == std::string::npos) continue;
        const std::string controllers = l.substr(c1 + 1, c2 - c1 - 1);
        std::string path = l.substr(c2 + 1);
        std::string base, limit_name, usage_name;
        if (l.compare(0, c1, "0") == 0 && controllers.empty()) {
            // Beside version 1 controllers the version 2 tree is mounted at
            // unified/.
            struct stat st;
            base = cgroup_root + (::stat((cgroup_root + "/unified").c_str(), &st) == 0 ? "/unified" : "");
            limit_name = "memory.max";
            usage_name = "memory.current";
        } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
            base = cgroup_root + "/memory";
            limit_name = "memory.limit_in_bytes";
            usage_name = "memory.usage_in_bytes";
        } else {
            continue;
        }
        for (;;) {
            const std::string dir = base + (path == "/" ? "" : path);
            uint64_t limit = 0, usage = 0;
            // Unlimited reads as "max" (version 2) or as a number near 2^63.
            if (read_cgroup_number(dir + "/" + limit_name, &limit) && limit < (uint64_t{1} << 62)) {
                read_cgroup_number(dir + "/" + usage_name, &usage);
                room = std::min(room, limit > usage ? limit - usage : 0);
            }
            if (path.empty() || path == "/") break;
            size_t slash = path.rfind('/');
            path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
        }
    }
    std::fclose(f);
    return room;
}
#endif

// Virtual size and data size of this process, in bytes.
void read_own_sizes(uint64_t* vm, uint64_t* data) {
    *vm = *data = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return;
    unsigned long size = 0, resident = 0, shared = 0, text = 0, lib = 0, dat = 0;
    if (std::fscanf(f, "%lu %lu %lu %lu %lu %lu", &size, &resident, &shared, &text, &lib, &dat) == 6) {
        uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
        *vm = size * page;
        *data = dat * page;
    }
    std::fclose(f);
}

}  // namespace

// ------------------------------------------------------------- core hooks
void pc_reset_state() {
    clear_text(0x07);
    std::memset(vga_mem, 0, sizeof vga_mem);
    std::memset(dac, 0, sizeof dac);
    dac_index = dac_component = 0;
    retrace_reads = 0;
    video_mode = 3;
    cursor_row = cursor_col = 0;
    cursor_start = 6;
    cursor_end = 7;
    attr_blink = true;
    screen_taken = false;
    key_head = key_count = 0;
    pending_scan = -1;
    mickeys_x = mickeys_y = 0;
    mouse_reset_done = false;
    mouse_calls.clear();
    empty_looks = 0;
}

unsigned input_count = 0;

unsigned pc_input_count() { return input_count; }

void pc_feed_key(uint8_t ch, uint8_t scan) {
    ++input_count;
    if (key_count == KEY_QUEUE_SIZE) return;  // a full buffer drops the key
    key_queue[(key_head + key_count) % KEY_QUEUE_SIZE] = PcKey{ch, scan};
    ++key_count;
}

void pc_feed_mouse(int dx, int dy) {
    ++input_count;
    if (!mouse_reset_done) return;
    mickeys_x = std::clamp<int64_t>(static_cast<int64_t>(mickeys_x) + dx, INT32_MIN, INT32_MAX);
    mickeys_y = std::clamp<int64_t>(static_cast<int64_t>(mickeys_y) + dy, INT32_MIN, INT32_MAX);
}

bool pc_keys_queued() { return key_count > 0; }
void pc_note_activity() { activity(); }
bool pc_screen_taken() { return screen_taken; }
const std::vector<PcRegs>& pc_mouse_call_log() { return mouse_calls; }
void pc_keep_mouse_call_log(bool on) {
    log_mouse_calls = on;
    if (!on) mouse_calls.clear();
}

// ------------------------------------------------------------ text video
uint8_t* pc_text_memory() {
    static bool initialised = [] {
        clear_text(0x07);
        return true;
    }();
    (void)initialised;
    return text_mem;
}

uint8_t pc_bios_get_mode() { return video_mode; }

void pc_bios_set_mode(uint8_t mode) {
    activity();
    video_mode = mode;
    if (mode == 0x13) {
        std::memset(vga_mem, 0, sizeof vga_mem);
    } else {
        clear_text(0x07);
    }
    cursor_row = cursor_col = 0;
    attr_blink = true;
    take_screen();
    presenter_mode_changed(mode);
}

void pc_bios_set_cursor_shape(uint8_t start, uint8_t end) {
    cursor_start = start;
    cursor_end = end;
    take_screen();
}

void pc_bios_get_cursor_shape(uint8_t* start, uint8_t* end) {
    *start = cursor_start;
    *end = cursor_end;
}

bool pc_cursor_visible() { return !(cursor_start & 0x20) && (cursor_start & 0x1F) <= (cursor_end & 0x1F); }

void pc_bios_set_cursor_pos(uint8_t page, uint8_t row, uint8_t col) {
    if (page != 0) return;
    cursor_row = std::min<uint8_t>(row, PC_TEXT_ROWS - 1);
    cursor_col = std::min<uint8_t>(col, PC_TEXT_COLS - 1);
}

void pc_bios_get_cursor_pos(uint8_t page, uint8_t* row, uint8_t* col) {
    *row = page == 0 ? cursor_row : 0;
    *col = page == 0 ? cursor_col : 0;
}

void pc_bios_clear_window(uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right) {
    bottom = std::min<uint8_t>(bottom, PC_TEXT_ROWS - 1);
    right = std::min<uint8_t>(right, PC_TEXT_COLS - 1);
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) pc_text_store(r * PC_TEXT_COLS + c, 0x20, attr);
}

void pc_bios_write_char_attr(uint8_t ch, uint8_t attr, uint16_t count) {
    int cell = cursor_cell();
    for (int i = 0; i < count; ++i) pc_text_store(cell + i, ch, attr);
}

void pc_bios_write_char(uint8_t ch, uint16_t count) {
    int cell = cursor_cell();
    for (int i = 0; i < count; ++i) pc_text_store(cell + i, ch, pc_text_attr(cell + i));
}

void pc_bios_set_blink(uint8_t bl) {
    if (bl <= 1) attr_blink = bl == 1;
}

bool pc_bios_blink() { return attr_blink; }

uint8_t pc_bios_display_combination() { return presenter_display_code(); }

void pc_teletype(uint8_t b, int attr) {
    switch (b) {
        case 7:
            return;
        case 8:
            if (cursor_col > 0) --cursor_col;
            return;
        case 10:
            ++cursor_row;
            break;
        case 13:
            cursor_col = 0;
            return;
        default:
            text_mem[2 * cursor_cell()] = b;
            if (attr != PC_KEEP_ATTR) text_mem[2 * cursor_cell() + 1] = static_cast<uint8_t>(attr);
            if (++cursor_col >= PC_TEXT_COLS) {
                cursor_col = 0;
                ++cursor_row;
            }
            break;
    }
    if (cursor_row >= PC_TEXT_ROWS) {
        const uint8_t fill = attr == PC_KEEP_ATTR ? 0x07 : static_cast<uint8_t>(attr);
        std::memmove(text_mem, text_mem + 2 * PC_TEXT_COLS, 2 * (PC_TEXT_CELLS - PC_TEXT_COLS));
        for (int c = 0; c < PC_TEXT_COLS; ++c) {
            text_mem[2 * (PC_TEXT_CELLS - PC_TEXT_COLS + c)] = 0x20;
            text_mem[2 * (PC_TEXT_CELLS - PC_TEXT_COLS + c) + 1] = fill;
        }
        cursor_row = PC_TEXT_ROWS - 1;
    }
}

// ------------------------------------------------------------ VGA graphics
uint8_t* pc_vga_frame() { return vga_mem; }
const uint8_t* pc_vga_dac() { return dac; }

void pc_outb(uint16_t port, uint8_t value) {
    if (port == 0x3C8) {
        dac_index = value;
        dac_component = 0;
    } else if (port == 0x3C9) {
        dac[dac_index * 3 + dac_component] = value & 0x3F;
        if (++dac_component == 3) {
            dac_component = 0;
            dac_index = (dac_index + 1) & 0xFF;
        }
    }
}

uint8_t pc_inb(uint16_t port) {
    if (port == 0x3DA) {
        // The retrace bit changes on every read, so a wait for its start ends.
        ++retrace_reads;
        return (retrace_reads & 1) ? 0x08 : 0x00;
    }
    return 0xFF;
}

// ------------------------------------------------------------------ keyboard
PcKey pc_bios_read_key() {
    take_screen();
    while (key_count == 0) presenter_wait(-1);
    PcKey k = key_queue[key_head];
    key_head = (key_head + 1) % KEY_QUEUE_SIZE;
    --key_count;
    activity();
    return k;
}

bool pc_bios_peek_key(PcKey* key) {
    take_screen();
    presenter_wait(key_count ? 0 : look_timeout());
    if (key_count == 0) return false;
    activity();
    if (key) *key = key_queue[key_head];
    return true;
}

int pc_dos_getch() {
    if (pending_scan >= 0) {
        int s = pending_scan;
        pending_scan = -1;
        return s;
    }
    PcKey k = pc_bios_read_key();
    if (k.ch == 0) {
        pending_scan = k.scan;
        return 0;
    }
    return k.ch;
}

int pc_dos_key_waiting() {
    if (pending_scan >= 0) return 1;
    return pc_bios_peek_key(nullptr) ? 1 : 0;
}

void pc_delay(unsigned ms) {
    take_screen();
    activity();
    uint64_t end = presenter_now_ms() + ms;
    for (;;) {
        uint64_t now = presenter_now_ms();
        if (now >= end) break;
        presenter_wait(static_cast<int>(std::min<uint64_t>(end - now, INT_MAX)));
    }
}

// ------------------------------------------------------------- mouse (33h)
namespace {
constexpr uint16_t DRIVER_SEGMENT = 0xC800, DRIVER_OFFSET = 0x0010;
constexpr uint16_t IRET_SEGMENT = 0xF000, IRET_OFFSET = 0xFF53;
}  // namespace

void pc_dos_get_vector(uint8_t vector, uint16_t* segment, uint16_t* offset) {
    *segment = *offset = 0;
    if (vector != 0x33) return;
    switch (presenter_mouse_setup()) {
        case 1:
            *segment = IRET_SEGMENT;
            *offset = IRET_OFFSET;
            break;
        case 2:
        case 3:
            *segment = DRIVER_SEGMENT;
            *offset = DRIVER_OFFSET;
            break;
        default:
            break;
    }
}

uint8_t pc_peek(uint16_t segment, uint16_t offset) {
    if (segment == IRET_SEGMENT && offset == IRET_OFFSET) return 0xCF;
    if (segment == DRIVER_SEGMENT && offset == DRIVER_OFFSET) return 0xE9;  // a jump into the driver
    return 0;
}

void pc_int33(PcRegs* r) {
    if (log_mouse_calls) mouse_calls.push_back(*r);
    int setup = presenter_mouse_setup();
    if (setup < 2) {  // nothing behind the vector that could answer
        r->ax = 0;
        return;
    }
    switch (r->ax) {
        case 0x00:
            mickeys_x = mickeys_y = 0;
            if (setup == 3) {
                mouse_reset_done = true;
                presenter_mouse_enable();
                r->ax = 0xFFFF;
                r->bx = 2;
            } else {
                r->ax = 0;
                r->bx = 0;
            }
            break;
        case 0x0B: {
            if (mickeys_x == 0 && mickeys_y == 0) presenter_wait(key_count ? 0 : look_timeout());
            if (mickeys_x != 0 || mickeys_y != 0) activity();
            r->cx = static_cast<uint16_t>(static_cast<int16_t>(std::clamp<int32_t>(mickeys_x, -32768, 32767)));
            r->dx = static_cast<uint16_t>(static_cast<int16_t>(std::clamp<int32_t>(mickeys_y, -32768, 32767)));
            mickeys_x = mickeys_y = 0;
            break;
        }
        case 0x1A:
            activity();
            break;
        default:
            break;
    }
}

// ------------------------------------------------------------ DOS services
void pc_dos_write(const void* data, size_t len) {
    activity();
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (screen_taken && video_mode == 3)
        for (size_t i = 0; i < len; ++i) pc_teletype(p[i], PC_KEEP_ATTR);
    presenter_console_write(p, len);
}

void pc_dos_print_dollar(const char* text) {
    // Everything up to the '$', zero bytes included, as DOS writes it.
    size_t n = 0;
    while (text[n] != '$') ++n;
    pc_dos_write(text, n);
}

namespace {
int open_error = 0;
}

int pc_dos_open(const char* name, int mode) {
    activity();
    // Opened without waiting (a FIFO would wait for a writer), then taken
    // only when it is a regular file after following links: a directory, a
    // device, a FIFO or a socket is no file on the PC.
    // Checked before the open as well, so that no device is opened at all.
    struct stat st;
    if (stat(name, &st) == 0 && !S_ISREG(st.st_mode)) {
        open_error = PC_OPEN_NOT_A_FILE;
        return -1;
    }
    int flags = mode == 0 ? O_RDONLY : mode == 1 ? O_WRONLY : O_RDWR;
    int fd = ::open(name, flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        bool denied = errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY;
        open_error = denied ? PC_OPEN_DENIED : PC_OPEN_MISSING;
        return -1;
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        open_error = PC_OPEN_NOT_A_FILE;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

int pc_dos_open_error() { return open_error; }

int64_t pc_dos_seek(int handle, int64_t offset, int whence) {
    activity();
    off_t r = ::lseek(handle, offset, whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END);
    return r < 0 ? -1 : r;
}

long pc_dos_read(int handle, void* buffer, size_t len) {
    activity();
    size_t done = 0;
    while (done < len) {
        ssize_t n = ::read(handle, static_cast<char*>(buffer) + done, len - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return done ? static_cast<long>(done) : -1;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<long>(done);
}

void pc_dos_close(int handle) {
    if (handle >= 0) ::close(handle);
}

namespace {
uint64_t test_memory_limit = 0;  // 0: none set
}

// For unit tests: pretend that only `bytes` can be had.
void pc_set_memory_limit_for_test(uint64_t bytes) { test_memory_limit = bytes; }

void pc_set_memory_sources_for_test(const char* meminfo, const char* cgroup_list, const char* cgroup_tree) {
    meminfo_path = meminfo ? meminfo : "/proc/meminfo";
    cgroup_list_path = cgroup_list ? cgroup_list : "/proc/self/cgroup";
    cgroup_root = cgroup_tree ? cgroup_tree : "/sys/fs/cgroup";
}

const char* pc_dos_memory_error() { return memory_error.empty() ? nullptr : memory_error.c_str(); }

uint32_t pc_dos_largest_block() {
    memory_error.clear();
    uint64_t avail = 0;
    if (!read_meminfo_available(&avail)) return 0;
#ifndef __EMSCRIPTEN__
    avail = std::min(avail, cgroup_room());
#endif
    uint64_t vm = 0, data = 0;
    read_own_sizes(&vm, &data);
    struct rlimit rl;
    if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
        avail = std::min<uint64_t>(avail, rl.rlim_cur > vm ? rl.rlim_cur - vm : 0);
    if (getrlimit(RLIMIT_DATA, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
        avail = std::min<uint64_t>(avail, rl.rlim_cur > data ? rl.rlim_cur - data : 0);
    if (test_memory_limit) avail = std::min(avail, test_memory_limit);
    // Keep room for the allocator's own bookkeeping.
    avail = avail > (1u << 20) ? avail - (1u << 20) : 0;
    return static_cast<uint32_t>(std::min<uint64_t>(avail / 16, UINT32_MAX));
}

void* pc_dos_alloc(uint32_t paragraphs) {
    activity();
    if (paragraphs == 0) return nullptr;
    return std::malloc(static_cast<size_t>(paragraphs) * 16);
}

// ------------------------------------------------------------- printer
namespace {

// The key that stops a waiting write (-1: none), and whether other keys
// are taken out of the way meanwhile.
int watch_key = -1;
bool watch_drop_others = false;

// The keyboard while the printer is waited for: true when the watched key
// is at the head of the queue. Other keys in front of it are taken out when
// the program asked for that.
bool stop_key_waiting() {
    if (watch_key < 0) return false;
    PcKey key;
    for (;;) {
        activity();  // the look itself does not sleep: the printer's wait does
        if (!pc_bios_peek_key(&key)) return false;
        if (key.ch == watch_key) return true;
        if (!watch_drop_others) return false;
        pc_bios_read_key();
    }
}

// What a write to the printer does when the printer takes nothing: the
// keyboard is read, then the printer waited for.
PcPrinterWait printer_blocked(int fd, int ms) {
    if (stop_key_waiting()) return PC_PRINTER_STOP;
    if (ms <= 0) return PC_PRINTER_WAITED;
    if (fd >= 0) {
        pollfd p{fd, POLLOUT, 0};
        return ::poll(&p, 1, ms) > 0 ? PC_PRINTER_READY : PC_PRINTER_WAITED;
    }
    timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
    return PC_PRINTER_WAITED;
}

}  // namespace

void pc_prn_watch_key(int ch, bool drop_others) {
    watch_key = ch;
    watch_drop_others = drop_others;
    if (ch < 0) pc_printer_watch_ended();
}

long pc_prn_write(const void* data, size_t len) {
    activity();
    return pc_printer_write(data, len, printer_blocked);
}

[[noreturn]] void pc_exit(int status) {
    pc_printer_finish();
    presenter_finish(status);
    std::fflush(nullptr);
    std::_Exit(status);
}
