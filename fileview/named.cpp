// A file named on the command line: read whole, told apart by its content
// (text, UTF-8 text, ANSI art, BIN, XBin) and made the document, text in
// the form of the text area (CR LF lines, an end mark) or art as cells.
// What cannot be shown ends the program before the screen is touched, with
// a message that says what failed and exit status 255.
//
// A large text of LF or CR LF lines is shown as its file holds it, mapped,
// once its first MiB has been looked at: the rest is judged as the viewer
// comes to it (fv_need), so that opening it costs what opening the name
// field's document costs, whatever its size. Where the form breaks further
// on (a tab, a lone CR, ...), the text is converted at that moment, and the
// display stays at the same line.
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "fileview/fileview.h"
#include "platform/pc.h"
#include "tools/textmode.h"

namespace {

[[noreturn]] void fv_fail_named(const char* what) {
    std::string s = std::strcmp(fv.file_name, "-") == 0 ? std::string("standard input") : std::string(fv.file_name);
    s += ": ";
    s += what;
    s += "\r\n";
    pc_dos_write(s.data(), s.size());
    pc_exit(255);
}

void fv_set_start_message(const TextmodeDoc& doc) {
    std::string m;
    if (!doc.title.empty() || !doc.author.empty()) {
        m = doc.title.empty() ? std::string("(no title)") : doc.title;
        if (!doc.author.empty()) m += " by " + doc.author;
    }
    if (doc.stand_ins > 0) {
        if (!m.empty()) m += "; ";
        char buf[80];
        std::snprintf(buf, sizeof buf, "%zu character%s without a code page 437 form shown as %c", doc.stand_ins,
                      doc.stand_ins == 1 ? "" : "s", TEXTMODE_STAND_IN);
        m += buf;
    }
    std::snprintf(fv.start_message, sizeof fv.start_message, "%s", m.c_str());
}

// The memory that a converted text may take: the picture buffer and the
// file must fit into the largest block, as the name field's document.
uint64_t fv_text_room() {
    const uint32_t largest = pc_dos_largest_block();
    return largest > FV_PICTURE_UNITS + 1 ? (uint64_t{largest} - FV_PICTURE_UNITS - 1) * 16 : 0;
}

// The converted text of a large named file, read in pieces (the block is
// the caller's). A failure ends the program; once the document has been
// `shown`, with the screen given back first.
void fv_read_converted(uint64_t room, TextmodeDoc* doc, bool shown) {
    ToolError err{};
    const int read = textmode_read_large_text(fv.file_name, room, doc, &err);
    if (read == 1) return;
    if (shown) {
        fv_clear_screen();
        pc_bios_set_mode(fv.saved_mode);
        pc_bios_set_cursor_shape(12, 13);
    }
    if (read < 0) fv_fail_no_memory();
    fv_fail_named(err.message);
}

// The judgement of a text shown in place, from fv.judged on.
TextmodeFormScan judge_scan;
uint64_t judge_piece = TEXTMODE_SAMPLE;

// The forerunner: while a search goes through a text whose form is still
// being judged, a second thread judges it ahead of the search, a piece at a
// time, so that the search passes over judged bytes with its plain scan,
// and finds their pages mapped in. Both go on from the furthest place
// either has judged, and the search waits a little for the forerunner when
// it has caught up (for as long as that is not in vain). The forerunner
// only judges: it stops at a piece that breaks the form, which the viewer's
// own judgement then comes to and converts, so that what is shown is the
// same however far the forerunner has got.
struct Forerunner {
    std::mutex lock;
    // Judged up to here, with the judgement's state there; the form is
    // TEXTMODE_FORM_YES once judged to the end, TEXTMODE_FORM_NO where a
    // piece from `at` on breaks it.
    uint64_t at = 0;
    TextmodeFormScan scan;
    int form = TEXTMODE_FORM_GO_ON;
    bool quit = false;
    // `at` for the viewer to watch without the lock, UINT64_MAX once the
    // forerunner has stopped.
    std::atomic<uint64_t> reach{0};
    std::thread* thread = nullptr;
    bool waited_in_vain = false;
};
Forerunner ahead;
bool ahead_allowed = true;
constexpr uint64_t FV_AHEAD_PIECE = 64 * 1024;
// How long the search waits for the forerunner to get further.
constexpr auto FV_AHEAD_PATIENCE = std::chrono::microseconds(250);

// The signals the forerunner found blocked when it started (for tests).
sigset_t ahead_blocked;

void forerunner_run(const uint8_t* text, uint64_t len, uint64_t piece) {
    pthread_sigmask(SIG_BLOCK, nullptr, &ahead_blocked);
    for (;;) {
        uint64_t at;
        TextmodeFormScan scan;
        {
            std::lock_guard<std::mutex> hold(ahead.lock);
            if (ahead.quit || ahead.form != TEXTMODE_FORM_GO_ON) break;
            at = ahead.at;
            scan = ahead.scan;
        }
        const uint64_t n = std::min<uint64_t>(piece, len - at);
        const int form = textmode_form_scan(&scan, text + at, static_cast<size_t>(n), at + n == len);
        std::lock_guard<std::mutex> hold(ahead.lock);
        // The viewer may have got further meanwhile, past this piece.
        if (n > 0 && ahead.at >= at + n) continue;
        if (form == TEXTMODE_FORM_GO_ON) {
            ahead.at = at + n;
            ahead.scan = scan;
            ahead.reach.store(ahead.at, std::memory_order_release);
        } else {
            ahead.form = form;
        }
    }
    ahead.reach.store(UINT64_MAX, std::memory_order_release);
}

// Whether a second processor can run the forerunner beside the search (the
// web page's program has one thread).
bool two_processors() {
#if defined(__EMSCRIPTEN__)
    return false;
#else
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) >= 2;
#endif
}

void forerunner_stop() {
    if (ahead.thread == nullptr) return;
    {
        std::lock_guard<std::mutex> hold(ahead.lock);
        ahead.quit = true;
    }
    ahead.thread->join();
    delete ahead.thread;
    ahead.thread = nullptr;
}

// Takes what the forerunner has judged beyond the viewer's judgement, or
// tells it how far the viewer has got.
void forerunner_meet() {
    if (ahead.thread == nullptr || fv.judge == nullptr) return;
    std::lock_guard<std::mutex> hold(ahead.lock);
    if (ahead.at > fv.judged) {
        fv.judged = ahead.at;
        judge_scan = ahead.scan;
    } else if (fv.judged > ahead.at) {
        ahead.at = fv.judged;
        ahead.scan = judge_scan;
    }
    // (The thread, done, is joined when the search stops it.)
    if (ahead.form == TEXTMODE_FORM_YES) {
        fv.judged = UINT64_MAX;
        fv.judge = nullptr;
        fv.judged_to = nullptr;
    }
}

void forerunner_start() {
    if (ahead.thread != nullptr || !ahead_allowed || fv.judge == nullptr || !two_processors()) return;
    ahead.at = fv.judged;
    ahead.scan = judge_scan;
    ahead.form = TEXTMODE_FORM_GO_ON;
    ahead.quit = false;
    ahead.reach.store(ahead.at);
    ahead.waited_in_vain = false;
    // The signals sent to the process (the terminal's stop and resize, the
    // ends) stay the viewer's thread's to take: the forerunner is started
    // with them blocked. A fault of its own (SIGBUS, where the file has
    // been cut shorter) stays its own.
    sigset_t blocked, before;
    sigfillset(&blocked);
    for (int sig : {SIGBUS, SIGSEGV, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&blocked, sig);
    pthread_sigmask(SIG_BLOCK, &blocked, &before);
    try {
        ahead.thread = new std::thread(forerunner_run, fv.text, fv.text_len, std::min(judge_piece, FV_AHEAD_PIECE));
    } catch (...) {
        ahead.thread = nullptr;  // the search judges alone
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// Waits, a little, for the forerunner to judge beyond what is judged.
void forerunner_wait() {
    if (ahead.thread == nullptr || fv.judge == nullptr || ahead.waited_in_vain) return;
    const uint64_t judged = fv.judged;
    const auto since = std::chrono::steady_clock::now();
    while (ahead.reach.load(std::memory_order_acquire) <= judged) {
        if (std::chrono::steady_clock::now() - since > FV_AHEAD_PATIENCE) {
            ahead.waited_in_vain = true;
            return;
        }
        std::this_thread::yield();
    }
}

int fv_ahead_hook(int op) {
    if (op == FV_AHEAD_STOP) {
        forerunner_stop();
        return 0;
    }
    if (op == FV_AHEAD_START) forerunner_start();
    if (op == FV_AHEAD_WAIT) forerunner_wait();
    forerunner_meet();
    return ahead.thread != nullptr && fv.judge != nullptr ? 1 : 0;
}

// The text is not in the form it is shown in from somewhere behind what has
// been shown: it is read again and converted, and what the user looks at
// stays where it is.
void fv_convert_shown() {
    const uint64_t known = fv.judged;
    auto place = [&](uint64_t q) { return fv_converted_offset(q < known ? q : known); };
    const uint64_t doc_pos = place(fv.doc_pos), search_pos = place(fv.search_pos), scan_pos = place(fv.scan_pos);
    forerunner_stop();
    fv_release_text();
    TextmodeDoc doc;
    fv_read_converted(fv_text_room(), &doc, true);
    // Kept to the end, as the block is (the last one: a test converts often).
    static uint8_t* converted = nullptr;
    std::free(converted);
    converted = textmode_take_text(&doc);
    fv_set_text(converted, doc.text_len - 1);
    // The file may have been cut shorter meanwhile.
    auto within = [](uint64_t p) { return p < fv.text_len ? p : fv.text_len; };
    fv.doc_pos = within(doc_pos);
    fv.search_pos = within(search_pos);
    fv.scan_pos = within(scan_pos);
}

void fv_judge_on(uint64_t upto) {
    forerunner_meet();
    while (fv.judge != nullptr && fv.judged < upto) {
        const uint64_t at = fv.judged;
        const uint64_t n = std::min<uint64_t>(judge_piece, fv.text_len - at);
        const bool last = at + n == fv.text_len;
        const int form = textmode_form_scan(&judge_scan, fv.text + at, static_cast<size_t>(n), last);
        if (form == TEXTMODE_FORM_NO) {
            fv_convert_shown();
            return;
        }
        if (form == TEXTMODE_FORM_YES) {
            forerunner_stop();
            fv.judged = UINT64_MAX;
            fv.judge = nullptr;
            fv.judged_to = nullptr;
            return;
        }
        fv.judged = at + n;
    }
    forerunner_meet();
}

// The scan that found the bytes up to `to` in the form has looked at the
// byte after each CR too: the judgement goes on behind them as behind a
// piece of its own.
void fv_judge_clear(uint64_t to) {
    fv.judged = to;
    judge_scan.cr = !judge_scan.lf_lines && fv.text[to - 1] == FV_CR;
    forerunner_meet();
}

}  // namespace

void fv_judge_as_read(int line_feed, uint64_t piece) {
    fv.line_feed = line_feed;
    judge_scan = TextmodeFormScan{};
    judge_scan.lf_lines = line_feed == 1;
    // Rows of any length are shown: the lines need no measuring.
    judge_scan.long_line = true;
    judge_piece = piece > 0 ? piece : TEXTMODE_SAMPLE;
    fv.judged = 0;
    fv.judge = fv_judge_on;
    fv.judged_to = fv_judge_clear;
    fv.ahead = fv_ahead_hook;
}

void fv_set_forerunner_for_test(bool allowed) { ahead_allowed = allowed; }

bool fv_forerunner_blocks_for_test(int sig) { return sigismember(&ahead_blocked, sig) == 1; }

bool fv_forerunner_done_for_test(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (ahead.thread != nullptr && ahead.reach.load() != UINT64_MAX) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ahead.thread != nullptr;
}

void fv_load_named() {
    const bool from_stdin = std::strcmp(fv.file_name, "-") == 0;
    std::string shown = from_stdin ? std::string("-") : textmode_short_name(fv.file_name);
    shown.resize(std::min<size_t>(shown.size(), FV_NAME_FIELD - 1));
    std::memcpy(fv.shown_name, shown.c_str(), shown.size() + 1);

    // A large text of LF or CR LF lines is shown in place, by rows as its
    // conversion would be. Where it could be converted, only its first MiB
    // is judged before it is shown, and the rest as it is read (a break of
    // the form further on converts it then); else the whole file is judged
    // first, and text already in the name field's form is that document.
    //
    // A large file is mapped (or loaded) first, so that its first MiB is
    // looked at where it lies; a file that turns out to be no such text is
    // given back and read below.
    const uint64_t room = fv_text_room();
    struct stat st;
    const bool large_file = !from_stdin && ::stat(fv.file_name, &st) == 0 && S_ISREG(st.st_mode) &&
                            static_cast<uint64_t>(st.st_size) > TEXTMODE_SAMPLE;
    const bool lazily = large_file && static_cast<uint64_t>(st.st_size) <= room;
    int large = TEXTMODE_LARGE_NO, loaded = FV_LOAD_NOT_FOUND;
    if (large_file) {
        loaded = fv_load_file(fv.file_name);
        const bool head = loaded == FV_LOADED && fv.text_len >= TEXTMODE_SAMPLE;
        large = textmode_peek_large(fv.file_name, !lazily, head ? fv.text : nullptr);
    }
    if (large == TEXTMODE_LARGE_DOX_FORM || large == TEXTMODE_LARGE_LF_FORM || large == TEXTMODE_LARGE_CRLF_FORM) {
        if (loaded == FV_LOADED) {
            const int line_feed = large == TEXTMODE_LARGE_LF_FORM ? 1 : large == TEXTMODE_LARGE_CRLF_FORM ? 2 : 0;
            if (lazily)
                fv_judge_as_read(line_feed);
            else
                fv.line_feed = line_feed;
            return;
        }
        if (loaded == FV_LOAD_NO_MEMORY) fv_fail_no_memory();
        // Otherwise the reading below says what failed.
    }
    if (loaded == FV_LOADED) fv_release_document();

    ToolError err{};
    static TextmodeDoc doc;  // kept to the end, as the block is
    if (large == TEXTMODE_LARGE_TEXT) {
        fv_read_converted(room, &doc, false);
        fv.block = static_cast<uint8_t*>(pc_dos_alloc(FV_PICTURE_UNITS));
        if (fv.block == nullptr) fv_fail_no_memory();
        fv_set_text(textmode_take_text(&doc), doc.text_len - 1);
        return;
    }
    uint8_t* data = nullptr;
    size_t size = 0;
    int got = textmode_load_file(fv.file_name, room, &data, &size, &err);
    if (got < 0) fv_fail_no_memory();
    if (got == 0) fv_fail_named(err.message);

    fv.block = static_cast<uint8_t*>(pc_dos_alloc(FV_PICTURE_UNITS));
    if (fv.block == nullptr) fv_fail_no_memory();
    int ok = textmode_read(fv.file_name, data, size, &doc, &err);
    std::free(data);
    if (!ok) {
        if (std::strcmp(err.message, "Not enough memory available") == 0) fv_fail_no_memory();
        if (err.line > 0) {
            char where[64];
            std::snprintf(where, sizeof where, "line %d, column %d: ", err.line, err.column);
            fv_fail_named((std::string(where) + err.message).c_str());
        }
        fv_fail_named(err.message);
    }
    fv_set_start_message(doc);
    if (doc.kind == TEXTMODE_TEXT || doc.kind == TEXTMODE_UTF8) {
        // The end mark is the converted text's last byte.
        fv_set_text(textmode_take_text(&doc), doc.text_len - 1);
        return;
    }
    fv.art = doc.cells.data();
    fv.art_width = doc.width;
    fv.art_rows = static_cast<uint64_t>(doc.height);
    fv.art_top = 0;
    fv.art_ice = doc.ice;
    // Searching and printing look at an empty text.
    static uint8_t no_text[1];
    fv_set_text(no_text, 0);
}
