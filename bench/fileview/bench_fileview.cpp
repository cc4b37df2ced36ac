// fileview on a large document (1 GiB by default; FV_BENCH_MB sets another
// size in MiB): CR LF lines, the end mark last, a text found only in the
// last line. Prints each figure beside its anchor, asserts nothing:
//   - exec of the real program in a pseudo-terminal up to its first frame,
//     against the system's less on the same file and a plain read() loop;
//   - the program's peak resident memory before any search, against less;
//   - the S key through the program to the hit in the last line;
//   - in this process: a search whose only hit is in the last line against
//     memmem over the same mapped bytes, on a fresh mapping and again;
//   - copying against mapping for smaller documents, the load and the
//     first frame, which says where mapping starts to pay;
//   - Down and PgDn (with the redraw the key loop does) near the start and
//     near the end of the document.
// The same figures for the document named on the command line where
// fileview takes a FILE argument, and its search in this process against
// the built-in name's, taking turns (FV_BENCH_ROUNDS of each, 7 by
// default). The document is made in a temporary folder and removed
// afterwards.
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <poll.h>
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

// A program in a pseudo-terminal of 80x25, from fork to its end.
struct ExecResult {
    double first_frame = -1;  // seconds from fork to the first frame
    double search = -1;       // seconds from the search's Enter to the hit shown
    long peak_rss_kib = -1;
    int status = -1;
};

// The text as the terminal shows it as far as repeats go: a character
// followed by CSI N b (terminfo's rep) stands N + 1 times, so that a run of
// zeros sent as one zero and a repeat is found as the zeros.
std::string expand_repeats(const std::string& s) {
    std::string r;
    r.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\x1b' && i + 2 < s.size() && s[i + 1] == '[' && !r.empty()) {
            size_t j = i + 2;
            long n = 0;
            while (j < s.size() && s[j] >= '0' && s[j] <= '9' && n < 1000) n = n * 10 + (s[j++] - '0');
            if (j < s.size() && s[j] == 'b' && j > i + 2) {
                r.append(static_cast<size_t>(n), r.back());
                i = j;
                continue;
            }
        }
        r += s[i];
    }
    return r;
}

// Answers the questions a terminal answers, as one whose glyphs take one
// cell would: the cursor position (after the one glyph written at the home
// position) and the device attributes. Without answers the program waits
// for them before its first frame, as it must on a terminal that is silent.
void answer_questions(int master, const std::string& out, size_t from) {
    for (size_t at = out.find("\x1b[", from); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
        if (out.compare(at, 4, "\x1b[6n") == 0) {
            if (write(master, "\x1b[1;2R", 6) != 6) std::perror("write");
        } else if (out.compare(at, 3, "\x1b[c") == 0) {
            if (write(master, "\x1b[?62;c", 8) != 8) std::perror("write");
        }
    }
}

// Reads what the program sends until `want` has come (true) or the program
// ended or 60 s passed (false).
bool read_until(int master, std::string* out, const std::string& want) {
    char buf[65536];
    const auto start = Clock::now();
    while (expand_repeats(*out).find(want) == std::string::npos) {
        struct pollfd pfd = {master, POLLIN, 0};
        if (seconds_since(start) > 60) return false;
        if (poll(&pfd, 1, 1000) <= 0) continue;
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) return false;  // the program ended (EIO on the master)
        const size_t from = out->size() > 3 ? out->size() - 3 : 0;
        out->append(buf, static_cast<size_t>(n));
        answer_questions(master, *out, from);
    }
    return true;
}

void send(int master, const std::string& keys) {
    if (write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) std::perror("write");
}

// Runs argv in the folder `dir` and waits until the bottom row of the text
// area (line 14 of the document) has come; then, when `search` is given,
// sends those keys and waits for `hit`; then `quit`.
ExecResult exec_program(const std::vector<std::string>& argv, const std::string& dir, const std::string& search,
                        const std::string& hit, const std::string& quit) {
    ExecResult r;
    struct winsize ws = {25, 80, 0, 0};
    int master = -1;
    const auto start = Clock::now();
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) return r;
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        setenv("TERM", "xterm-256color", 1);
        setenv("LESS", "", 1);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    std::string out;
    if (read_until(master, &out, "000000014")) {
        r.first_frame = seconds_since(start);
        if (!search.empty()) {
            out.clear();
            const auto asked = Clock::now();
            send(master, search);
            if (read_until(master, &out, hit)) r.search = seconds_since(asked);
        }
    }
    send(master, quit);
    char buf[65536];
    while (read(master, buf, sizeof buf) > 0) {
    }
    int wstatus = 0;
    struct rusage ru;
    wait4(pid, &wstatus, 0, &ru);
    r.peak_rss_kib = ru.ru_maxrss;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    close(master);
    return r;
}

// Best of three: first frame and memory without a search, then a run with
// the search (its memory is then the document's pages it read).
struct ProgramFigures {
    double first_frame = 1e9;
    long rss_kib = 0;
    double search = 1e9;
    int status = -1;
};

ProgramFigures measure_program(const std::vector<std::string>& argv, const std::string& dir, const std::string& quit,
                               bool with_search) {
    ProgramFigures f;
    for (int round = 0; round < 3; ++round) {
        ExecResult r = exec_program(argv, dir, "", "", quit);
        if (r.first_frame >= 0) f.first_frame = std::min(f.first_frame, r.first_frame);
        f.rss_kib = std::max(f.rss_kib, r.peak_rss_kib);
        f.status = r.status;
    }
    // The search too at its best of five (a busy machine's figures vary
    // by more than twice from one run to the next).
    for (int round = 0; with_search && round < 5; ++round) {
        ExecResult r = exec_program(argv, dir, std::string("S") + kNeedle + "\r", "Search again", "n\x1b");
        if (r.search >= 0) f.search = std::min(f.search, r.search);
    }
    return f;
}

std::string ms(double seconds) {
    if (seconds >= 1e9) return "none seen";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f ms", seconds * 1e3);
    return buf;
}

// Whether the program takes a document's name (its help shows FILE).
bool takes_a_file(const std::string& program) {
    std::string cmd = "'" + program + "' --help 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return false;
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out.find("FILE") != std::string::npos;
}

// A copy of the document with LF line ends and without the end mark.
bool lf_copy(const std::string& from, const std::string& to) {
    FILE* in = std::fopen(from.c_str(), "rb");
    FILE* out = std::fopen(to.c_str(), "wb");
    bool ok = in && out;
    std::vector<char> buf(1 << 20), kept;
    size_t n;
    while (ok && (n = std::fread(buf.data(), 1, buf.size(), in)) > 0) {
        kept.clear();
        for (size_t i = 0; i < n; ++i)
            if (buf[i] != '\r' && buf[i] != '\x0c') kept.push_back(buf[i]);
        ok = std::fwrite(kept.data(), 1, kept.size(), out) == kept.size();
    }
    if (in) std::fclose(in);
    if (out && std::fclose(out) != 0) ok = false;
    return ok;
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

// The document loaded afresh, copied or mapped.
void load(const std::string& path, bool mapped) {
    fv_set_map_min_for_test(mapped ? 0 : UINT64_MAX);
    if (fv_load_file(path.c_str()) != FV_LOADED) std::printf("%s could not be loaded\n", path.c_str());
    fv_set_map_min_for_test(FV_MAP_MIN);
}

double search_seconds() {
    headless_push_text(std::string(kNeedle) + "\rn");
    fv.doc_pos = 0;
    const auto t0 = Clock::now();
    fv_search();
    return seconds_since(t0);
}

double memmem_seconds() {
    const auto t0 = Clock::now();
    const void* m = memmem(fv.text, fv.text_len, kNeedle, std::strlen(kNeedle));
    double s = seconds_since(t0);
    if (!m) std::printf("memmem found nothing\n");
    return s;
}

// Microseconds to load a document of `size` bytes and draw its first frame,
// best of `rounds`, copied or mapped.
double first_frame_us(const std::string& path, bool mapped, int rounds) {
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = Clock::now();
        load(path, mapped);
        fv_draw_text();
        best = std::min(best, seconds_since(t0));
        fv_release_document();
    }
    return best * 1e6;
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
    std::printf("document: %llu bytes, %llu lines (made in %.2f s)\n\n", static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(lines), seconds_since(t0));

    // ------------------------------------------------ the programs
    double best_read = 1e9;
    for (int round = 0; round < 3; ++round) best_read = std::min(best_read, plain_read_seconds(doc, 1 << 20));
    const ProgramFigures builtin = measure_program({FILEVIEW_PROGRAM}, dir, "\x1b", true);
    const ProgramFigures less = measure_program({"/usr/bin/less", doc}, dir, "q", false);
    const bool named_ok = takes_a_file(FILEVIEW_PROGRAM);
    ProgramFigures named;
    const std::string named_doc = dir + "/manual.txt";
    if (named_ok && link(doc.c_str(), named_doc.c_str()) == 0)
        named = measure_program({FILEVIEW_PROGRAM, named_doc}, dir, "\x1b", true);
    // The same text as a Unix text file: LF lines, no end mark.
    ProgramFigures unix_named;
    const std::string unix_doc = dir + "/manual-lf.txt";
    if (named_ok && lf_copy(doc, unix_doc)) unix_named = measure_program({FILEVIEW_PROGRAM, unix_doc}, dir, "\x1b", true);

    std::printf("%-52s %14s %14s   %s\n", "", "fileview", "anchor", "goal");
    std::printf("%-52s %14s %14s   %s\n", "exec to first frame (built-in name)", ms(builtin.first_frame).c_str(),
                ms(less.first_frame).c_str(), "under 30 ms; anchor: less on the file");
    std::printf("%-52s %11.1f MiB %10.1f MiB   %s\n", "peak resident memory before any search", builtin.rss_kib / 1024.0,
                less.rss_kib / 1024.0, "under 16 MiB; anchor: less");
    std::printf("%-52s %14s %14s   %s\n", "a plain read() loop of the file (1 MiB reads)", "", ms(best_read).c_str(),
                "what a copy costs at least");
    std::printf("%-52s %14s %14s   %s\n", "S to the hit in the last line, through the program", ms(builtin.search).c_str(),
                "", "see memmem below");
    if (named_ok) {
        std::printf("%-52s %14s %14s   %s\n", "exec to first frame (named file)", ms(named.first_frame).c_str(),
                    ms(builtin.first_frame).c_str(), "as the built-in name");
        std::printf("%-52s %11.1f MiB %10.1f MiB   %s\n", "peak resident memory (named file)", named.rss_kib / 1024.0,
                    builtin.rss_kib / 1024.0, "as the built-in name");
        std::printf("%-52s %14s %14s   %s\n", "S to the hit in the last line (named file)", ms(named.search).c_str(),
                    ms(builtin.search).c_str(), "as the built-in name");
        std::printf("%-52s %14s %14s   %s\n", "exec to first frame (named file, LF lines)",
                    ms(unix_named.first_frame).c_str(), ms(builtin.first_frame).c_str(), "as the built-in name");
        std::printf("%-52s %11.1f MiB %10.1f MiB   %s\n", "peak resident memory (named file, LF lines)",
                    unix_named.rss_kib / 1024.0, builtin.rss_kib / 1024.0, "as the built-in name");
        std::printf("%-52s %14s %14s   %s\n", "S to the hit in the last line (named, LF lines)",
                    ms(unix_named.search).c_str(), ms(builtin.search).c_str(), "as the built-in name");
    } else {
        std::printf("named file: not measured, this fileview takes no FILE argument\n");
    }
    std::printf("(exit status %d; less %d)\n\n", builtin.status, less.status);

    // ------------------------------------------------ in this process
    if (chdir(dir.c_str()) != 0) return 1;
    headless_reset();
    // On a fresh mapping each: memmem first, then the search, so that each
    // pays for the pages it maps in.
    load(doc, true);
    const double memmem_cold = memmem_seconds();
    fv_release_document();
    load(doc, true);
    const double search_cold = search_seconds();
    const uint64_t hit_pos = fv.search_pos;
    double search_warm = 1e9, memmem_warm = 1e9;
    for (int round = 0; round < 3; ++round) {
        search_warm = std::min(search_warm, search_seconds());
        memmem_warm = std::min(memmem_warm, memmem_seconds());
    }
    const double gb = static_cast<double>(fv.text_len) / 1e9;
    std::printf("search, only hit in the last line (at %llu), against memmem over the same mapped bytes:\n",
                static_cast<unsigned long long>(hit_pos));
    std::printf("  %-50s %8.1f ms = %5.2f GB/s   memmem %8.1f ms = %5.2f GB/s   speed %.2f x memmem\n",
                "on a fresh mapping", search_cold * 1e3, gb / search_cold, memmem_cold * 1e3, gb / memmem_cold,
                memmem_cold / search_cold);
    std::printf("  %-50s %8.1f ms = %5.2f GB/s   memmem %8.1f ms = %5.2f GB/s   speed %.2f x memmem (goal: 0.95 x)\n",
                "pages mapped in already (best of 3)", search_warm * 1e3, gb / search_warm, memmem_warm * 1e3,
                gb / memmem_warm, memmem_warm / search_warm);

    // The same search in a named file shown in place, whose form the
    // search judges as it reads, against the built-in name's; each on a
    // fresh mapping of pages the system holds. The three take turns, so
    // that a machine that slows down or speeds up meanwhile slows or
    // speeds up all of them; the best of each is printed.
    auto fresh_search_ms = [&](const std::string& path, bool by_name) {
        fv_release_document();
        if (by_name) {
            fv.file_name = path.c_str();
            fv_load_named();
        } else {
            load(path, true);
        }
        const double ms = search_seconds() * 1e3;
        fv.file_name = nullptr;
        return ms;
    };
    if (named_ok) {
        int rounds = 7;
        if (const char* e = std::getenv("FV_BENCH_ROUNDS")) rounds = std::max(1, std::atoi(e));
        double builtin_ms = 1e9, crlf_ms = 1e9, lf_ms = 1e9;
        for (int round = 0; round < rounds; ++round) {
            builtin_ms = std::min(builtin_ms, fresh_search_ms(doc, false));
            crlf_ms = std::min(crlf_ms, fresh_search_ms(named_doc, true));
            lf_ms = std::min(lf_ms, fresh_search_ms(unix_doc, true));
        }
        char what[64];
        std::snprintf(what, sizeof what, "a fresh mapping of pages in memory (best of %d)", rounds);
        std::printf("  %-50s built-in %.1f ms, named CR LF %.1f ms (%.2f x), named LF %.1f ms (%.2f x)\n", what,
                    builtin_ms, crlf_ms, crlf_ms / builtin_ms, lf_ms, lf_ms / builtin_ms);
        // The load and the first frame in this process, taking turns too:
        // what the open costs without the program's start.
        auto first_frame_ms = [&](const std::string& path, bool by_name) {
            fv_release_document();
            const auto start = Clock::now();
            if (by_name) {
                fv.file_name = path.c_str();
                fv_load_named();
            } else {
                load(path, true);
            }
            fv_draw_text();
            const double ms = seconds_since(start) * 1e3;
            fv.file_name = nullptr;
            return ms;
        };
        double builtin_open = 1e9, crlf_open = 1e9, lf_open = 1e9;
        for (int round = 0; round < 5 * rounds; ++round) {
            builtin_open = std::min(builtin_open, first_frame_ms(doc, false));
            crlf_open = std::min(crlf_open, first_frame_ms(named_doc, true));
            lf_open = std::min(lf_open, first_frame_ms(unix_doc, true));
        }
        std::printf("%-52s built-in %.2f ms, named CR LF %.2f ms, named LF %.2f ms (best of %d)\n",
                    "load and first frame in this process", builtin_open, crlf_open, lf_open, 5 * rounds);
    }
    fv_release_document();
    load(doc, true);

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
    fv_release_document();
    std::printf("this process's peak resident memory: %.1f MiB (the searches read every page)\n\n",
                own_peak_rss_kib() / 1024.0);

    // ------------------------------------------------ copy or map
    std::printf("load and first frame, in this process (best of several), copied against mapped; fileview maps from "
                "%llu bytes on:\n",
                static_cast<unsigned long long>(FV_MAP_MIN));
    std::printf("  %12s %12s %12s   %s\n", "bytes", "copied", "mapped", "faster");
    const std::string small = dir + "/SMALL.DOX";
    for (uint64_t bytes : {uint64_t{1} << 10, uint64_t{4} << 10, uint64_t{16} << 10, uint64_t{32} << 10,
                           uint64_t{64} << 10, uint64_t{128} << 10, uint64_t{256} << 10, uint64_t{512} << 10, uint64_t{1} << 20,
                           uint64_t{16} << 20}) {
        uint64_t n = 0;
        if (!make_document(small, bytes, &n)) return 1;
        const int rounds = bytes >= (1u << 20) ? 20 : 200;
        const double copied = first_frame_us(small, false, rounds);
        const double mapped = first_frame_us(small, true, rounds);
        std::printf("  %12llu %9.1f us %9.1f us   %s\n", static_cast<unsigned long long>(bytes), copied, mapped,
                    copied <= mapped ? "copied" : "mapped");
    }
    return 0;
}
