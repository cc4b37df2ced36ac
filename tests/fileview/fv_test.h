// Helpers for the fileview tests: documents held in buffers of exactly their
// size plus the end mark's byte (so that AddressSanitizer sees any read
// beyond), and whole runs of the program in a child
// process, whose exit status, console, screen and loaded text come back.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fileview/fileview.h"
#include "platform/headless/headless.h"
#include "platform/pc.h"
#include "platform/presenter.h"
#include "tests/common/files.h"
#include "tests/common/keys.h"

namespace fvt {

// Whether documents are loaded from files and mapped (FV_TEST_DOCS=mapped,
// which the build sets for a second run of the fileview tests) rather than
// held in buffers.
inline bool mapped_docs() {
    const char* v = std::getenv("FV_TEST_DOCS");
    return v && std::strcmp(v, "mapped") == 0;
}

// A document in a heap block of len + 1 bytes, made current with
// fv_set_text; or, with mapped_docs(), written to a file that is loaded,
// mapped, and removed at once (the mapping keeps its pages).
struct Doc {
    std::unique_ptr<uint8_t[]> bytes;
    std::string text;
    explicit Doc(const std::string& s) : text(s) {
        if (mapped_docs()) {
            char path[] = "/tmp/dox-mapped-XXXXXX";
            int fd = mkstemp(path);
            bool written = fd >= 0 && ::write(fd, s.data(), s.size()) == static_cast<ssize_t>(s.size());
            if (fd >= 0) ::close(fd);
            fv_set_map_min_for_test(0);
            int loaded = written ? fv_load_file(path) : -1;
            fv_set_map_min_for_test(FV_MAP_MIN);
            if (fd >= 0) ::unlink(path);
            if (loaded != FV_LOADED || fv.text_len != s.size()) std::abort();
            return;
        }
        bytes.reset(new uint8_t[s.size() + 1]);
        std::memcpy(bytes.get(), s.data(), s.size());
        bytes[s.size()] = 0xAA;  // overwritten by the end mark
        fv_set_text(bytes.get(), s.size());
    }
};

// Offset of the start of line k (0-based) of a text with CR LF line ends.
inline uint64_t line_start(const std::string& s, int k) {
    size_t p = 0;
    for (int i = 0; i < k; ++i) p = s.find("\r\n", p) + 2;
    return p;
}

// Lines "line 000" ... each followed by CR LF, then the end mark.
inline std::string numbered_lines(int n) {
    std::string s;
    char buf[32];
    for (int i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "line %03d\r\n", i);
        s += buf;
    }
    return s + '\x0c';
}

// Text of a screen row from column c1 to c2 (1-based, inclusive).
inline std::string row_text(int row, int c1 = 1, int c2 = 80) { return headless_row(row).substr(c1 - 1, c2 - c1 + 1); }

inline std::string trim_right(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

inline std::string message_line() { return trim_right(row_text(4, 4, 77)); }

// Whether every cell of a row has attribute attr.
inline bool row_attr_is(int row, uint8_t attr) {
    for (int c = 0; c < 80; ++c)
        if (pc_text_attr((row - 1) * 80 + c) != attr) return false;
    return true;
}

inline std::vector<uint8_t> screen_copy() {
    const uint8_t* m = pc_text_memory();
    return std::vector<uint8_t>(m, m + 2 * PC_TEXT_CELLS);
}

// What a run in a child process left behind.
struct RunResult {
    bool ended = false;        // the child reported back (no crash)
    int status = -2;           // exit status, -1 when the keys ran out
    std::string console;       // console output
    std::vector<uint8_t> screen;
    uint8_t mode = 0;          // video mode at the end
    bool screen_taken = false;
    std::string text;          // the loaded document (fv.text_len bytes)
    uint64_t text_end = 0;
    uint8_t byte_after = 0;    // fv.text[fv.text_len]
    std::string note;          // what `after` returned
};

namespace detail {
inline void put(std::string* out, const void* p, size_t n) { out->append(static_cast<const char*>(p), n); }
inline void put_str(std::string* out, const std::string& s) {
    uint64_t n = s.size();
    put(out, &n, sizeof n);
    out->append(s);
}
inline bool get(const std::string& in, size_t* at, void* p, size_t n) {
    if (*at + n > in.size()) return false;
    std::memcpy(p, in.data() + *at, n);
    *at += n;
    return true;
}
inline bool get_str(const std::string& in, size_t* at, std::string* s) {
    uint64_t n = 0;
    if (!get(in, at, &n, sizeof n) || *at + n > in.size()) return false;
    s->assign(in.data() + *at, n);
    *at += n;
    return true;
}
}  // namespace detail

// Runs body (which normally ends in fv_main) in a child process with the
// working folder `dir`, on a fresh headless PC. `after` runs in the child
// once the program has ended and may report something back.
inline RunResult run_child(const std::string& dir, const std::function<void()>& body,
                           const std::function<std::string()>& after = {}) {
    RunResult r;
    int fds[2];
    if (pipe(fds) != 0) return r;
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        int status = -2;
        if (chdir(dir.c_str()) == 0) {
            headless_reset();
            if (mapped_docs()) fv_set_map_min_for_test(0);
            try {
                body();
            } catch (const HeadlessStop& stop) {
                status = stop.status;
            }
        }
        std::string out;
        detail::put(&out, &status, sizeof status);
        detail::put_str(&out, headless_console());
        detail::put_str(&out, std::string(reinterpret_cast<const char*>(pc_text_memory()), 2 * PC_TEXT_CELLS));
        uint8_t mode = pc_bios_get_mode();
        uint8_t taken = pc_screen_taken() ? 1 : 0;
        detail::put(&out, &mode, 1);
        detail::put(&out, &taken, 1);
        detail::put_str(&out, fv.text ? std::string(reinterpret_cast<const char*>(fv.text), fv.text_len) : std::string());
        const uint64_t text_end = fv_text_end();
        detail::put(&out, &text_end, sizeof text_end);
        uint8_t after_byte = fv.text ? fv.text[fv.text_len] : 0;
        detail::put(&out, &after_byte, 1);
        detail::put_str(&out, after ? after() : std::string());
        for (size_t done = 0; done < out.size();) {
            ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string in;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) in.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    if (!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0) return r;
    size_t at = 0;
    std::string screen;
    bool ok = detail::get(in, &at, &r.status, sizeof r.status) && detail::get_str(in, &at, &r.console) &&
              detail::get_str(in, &at, &screen) && detail::get(in, &at, &r.mode, 1) &&
              detail::get(in, &at, &r.screen_taken, 1) && detail::get_str(in, &at, &r.text) &&
              detail::get(in, &at, &r.text_end, sizeof r.text_end) && detail::get(in, &at, &r.byte_after, 1) &&
              detail::get_str(in, &at, &r.note);
    r.screen.assign(screen.begin(), screen.end());
    r.ended = ok;
    return r;
}

}  // namespace fvt
