// fileview on a large document (1 GiB by default; FV_BENCH_MB sets another
// size in MiB): CR LF lines, the end mark last, a text found only in the
// last line. Prints figures, asserts nothing:
//   - exec of the real program in a pseudo-terminal up to its first frame,
//     against a plain read() loop of the same file into memory;
//   - the loading alone, in this process;
//   - a search whose only hit is in the last line, against memmem over the
//     loaded buffer;
//   - the program's peak resident memory against the file's size;
//   - Down and PgDn (with the redraw the key loop does) near the start and
//     near the end of the document.
// The document is made in a temporary folder and removed afterwards.
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fileview/fileview.h"
#include "platform/headless/headless.h"
#include "tests/common/files.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

const char kNeedle[] = "Zebra Quartz in the Last Line";

// Writes the document: numbered lines of lower-case words, the needle in
// the last line, the end mark as the very last byte.
bool make_document(const std::string& path, uint64_t size, uint64_t* lines) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    static const char* words[] = {"alpha", "bravo", "delta", "echo", "golf", "hotel", "india", "kilo", "lima",
                                  "mike", "oscar", "papa", "romeo", "sierra", "tango", "victor", "whisky"};
    std::string chunk;
    uint64_t written = 0, n = 0, seed = 12345;
    const uint64_t tail = 200;  // room for the last line
    while (written + tail < size) {
        char line[96];
        int len = std::snprintf(line, sizeof line, "%09llu", static_cast<unsigned long long>(n++));
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        int target = 20 + static_cast<int>((seed >> 33) % 60);
        while (len < target) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            const char* w = words[(seed >> 33) % (sizeof words / sizeof words[0])];
            len += std::snprintf(line + len, sizeof line - static_cast<size_t>(len), " %s", w);
        }
        len = std::min(len, 79);
        chunk.append(line, static_cast<size_t>(len));
        chunk += "\r\n";
        written += static_cast<uint64_t>(len) + 2;
        if (chunk.size() >= (1u << 20)) {
            std::fwrite(chunk.data(), 1, chunk.size(), f);
            chunk.clear();
        }
    }
    std::string last = kNeedle;
    last += std::string(size - written - last.size() - 3, '.');
    chunk += last + "\r\n\x0c";
    std::fwrite(chunk.data(), 1, chunk.size(), f);
    *lines = n + 1;
    return std::fclose(f) == 0;
}

// A plain read() loop of the whole file into one block.
double plain_read_seconds(const std::string& path, size_t piece) {
    const auto start = Clock::now();
    int fd = open(path.c_str(), O_RDONLY);
    struct stat st;
    fstat(fd, &st);
    char* buf = static_cast<char*>(std::malloc(static_cast<size_t>(st.st_size) + 16));
    size_t got = 0;
    for (;;) {
        ssize_t n = read(fd, buf + got, piece);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    double s = seconds_since(start);
    std::free(buf);
    return s;
}

struct ExecResult {
    double first_frame = -1;  // seconds from fork to the first frame
    double total = -1;        // up to the end after Esc
    long peak_rss_kib = -1;
    int status = -1;
};

// Runs the program in a pseudo-terminal of 80x25 and waits until the text
// of the bottom row of the text area (line 14 of the document) has come.
ExecResult exec_to_first_frame(const std::string& program, const std::string& dir) {
    ExecResult r;
    struct winsize ws = {25, 80, 0, 0};
    int master = -1;
    const auto start = Clock::now();
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) return r;
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        setenv("TERM", "xterm-256color", 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const std::string marker = "000000014";
    std::string out;
    char buf[65536];
    bool sent_esc = false;
    for (;;) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;  // the program ended (EIO on the master)
        out.append(buf, static_cast<size_t>(n));
        if (!sent_esc && out.find(marker) != std::string::npos) {
            r.first_frame = seconds_since(start);
            if (write(master, "\x1b", 1) != 1) break;
            sent_esc = true;
        }
    }
    int wstatus = 0;
    struct rusage ru;
    wait4(pid, &wstatus, 0, &ru);
    r.total = seconds_since(start);
    r.peak_rss_kib = ru.ru_maxrss;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    close(master);
    return r;
}

long own_peak_rss_kib() {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

// Nanoseconds per call of move followed by a redraw, over `count` calls.
template <typename Move>
double ns_per_move(Move move, int count) {
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        move();
        fv_draw_text();
    }
    return seconds_since(start) * 1e9 / count;
}

}  // namespace

int main() {
    uint64_t mib = 1024;
    if (const char* e = std::getenv("FV_BENCH_MB")) mib = std::strtoull(e, nullptr, 10);
    const uint64_t size = mib << 20;
    TempDir tmp("fvbench");
    const std::string& dir = tmp.path();
    const std::string doc = dir + "/TORVAST.DOX";
    uint64_t lines = 0;
    auto t0 = Clock::now();
    if (!make_document(doc, size, &lines)) {
        std::perror("writing the document");
        return 1;
    }
    std::printf("document: %llu bytes, %llu lines (made in %.2f s)\n", static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(lines), seconds_since(t0));

    // The program against a plain read loop, alternately, best of three.
    double best_read64 = 1e9, best_read1m = 1e9, best_frame = 1e9;
    ExecResult last;
    for (int round = 0; round < 3; ++round) {
        best_read64 = std::min(best_read64, plain_read_seconds(doc, 65536));
        best_read1m = std::min(best_read1m, plain_read_seconds(doc, 1 << 20));
        ExecResult r = exec_to_first_frame(FILEVIEW_PROGRAM, dir);
        if (r.first_frame >= 0) best_frame = std::min(best_frame, r.first_frame);
        last = r;
    }
    std::printf("plain read() loop into memory: %.3f s (64 KiB reads), %.3f s (1 MiB reads)\n", best_read64,
                best_read1m);
    if (best_frame < 1e9) {
        double plain = std::min(best_read64, best_read1m);
        std::printf("fileview exec to first frame: %.3f s = %.2f x the faster read loop (exit status %d)\n",
                    best_frame, best_frame / plain, last.status);
        std::printf("fileview peak resident memory: %.1f MiB = file size + %.1f MiB\n",
                    last.peak_rss_kib / 1024.0, (last.peak_rss_kib * 1024.0 - static_cast<double>(size)) / 1048576.0);
    } else {
        std::printf("fileview exec to first frame: no frame seen (exit status %d)\n", last.status);
    }

    // In this process: loading, search, moves.
    if (chdir(dir.c_str()) != 0) return 1;
    headless_reset();
    t0 = Clock::now();
    fv_load_document();
    double load = seconds_since(t0);
    std::printf("fv_load_document in process: %.3f s = %.2f x the 64 KiB read loop\n", load, load / best_read64);

    // The only hit is in the last line. Best of three.
    double best_search = 1e9, best_memmem = 1e9;
    uint64_t hit_pos = 0;
    for (int round = 0; round < 3; ++round) {
        headless_push_text(std::string(kNeedle) + "\rn");
        fv.doc_pos = 0;
        t0 = Clock::now();
        fv_search();
        best_search = std::min(best_search, seconds_since(t0));
        hit_pos = fv.search_pos;
        t0 = Clock::now();
        const void* m = memmem(fv.text, fv.text_len, kNeedle, std::strlen(kNeedle));
        best_memmem = std::min(best_memmem, seconds_since(t0));
        if (!m) std::printf("memmem found nothing\n");
    }
    const double gb = static_cast<double>(fv.text_len) / 1e9;
    std::printf("search, only hit in the last line (at %llu): %.3f s = %.2f GB/s\n",
                static_cast<unsigned long long>(hit_pos), best_search, gb / best_search);
    std::printf("memmem over the loaded buffer: %.3f s = %.2f GB/s; search speed / memmem speed = %.2f\n",
                best_memmem, gb / best_memmem, best_memmem / best_search);

    // Moves near the start and near the end, each with a redraw.
    const int downs = 200000, pages = 20000;
    fv.doc_pos = 0;
    double down_start = ns_per_move(fv_line_down, downs);
    fv.doc_pos = 0;
    double pgdn_start = ns_per_move(fv_page_down, pages);
    // Near the end: 300,000 lines back from the last line.
    fv.doc_pos = fv_text_end();
    for (int i = 0; i < 300000; ++i) fv_line_up();
    uint64_t near_end = fv.doc_pos;
    double down_end = ns_per_move(fv_line_down, downs);
    fv.doc_pos = near_end;
    double pgdn_end = ns_per_move(fv_page_down, pages);
    std::printf("Down + redraw: %.0f ns near the start, %.0f ns near the end (from offset %llu)\n", down_start,
                down_end, static_cast<unsigned long long>(near_end));
    std::printf("PgDn + redraw: %.0f ns near the start, %.0f ns near the end\n", pgdn_start, pgdn_end);
    std::printf("this process's peak resident memory: %.1f MiB\n", own_peak_rss_kib() / 1024.0);

    return 0;
}
