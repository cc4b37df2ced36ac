// A named text of LF lines, or of CR LF lines longer than 80 characters,
// shown in place, from its mapping, against the
// same text converted into CR LF lines: random documents (long lines, empty
// lines, lines of 80 characters and their multiples, with and without a
// last LF, sizes at the mapping's page edges), random walks of Up, Down,
// PgUp and PgDn, searches answered Y until nothing is left, and printing;
// every screen at every wait, and the printed bytes, are the converted
// path's.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fv_test.h"
#include "platform/bytes16.h"
#include "platform/keys.h"
#include "platform/printer_dest.h"
#include "tests/common/files.h"
#include "tools/textmode.h"

namespace {

std::string lf_document(std::mt19937& rng, size_t size) {
    static const char* words[] = {"needle", "hay", "stack", "of", "lines", "and", "rows"};
    static const size_t lengths[] = {0, 1, 40, 79, 80, 81, 159, 160, 161, 240, 241, 400};
    std::string s;
    while (s.size() < size) {
        size_t len = rng() % 3 == 0 ? lengths[rng() % (sizeof lengths / sizeof lengths[0])] : rng() % 90;
        std::string line;
        while (line.size() < len) {
            line += words[rng() % (sizeof words / sizeof words[0])];
            line += rng() % 4 == 0 ? "" : " ";
        }
        line.resize(len);
        if (rng() % 7 == 0 && len > 0) line[rng() % len] = static_cast<char>(0x80 + rng() % 0x7F);
        s += line + "\n";
    }
    s.resize(size);
    if (!s.empty() && s.back() != '\n' && rng() % 2 == 0) s.back() = '\n';
    return s;
}

// The same text in CR LF lines.
std::string crlf_lines(const std::string& lf) {
    std::string c;
    for (char ch : lf) c += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    return c;
}

// The file at `path` made the document, mapped, on a fresh screen.
bool map_document(const std::string& path) {
    headless_reset();
    fv_set_map_min_for_test(0);
    const bool loaded = fv_load_file(path.c_str()) == FV_LOADED;
    fv_set_map_min_for_test(FV_MAP_MIN);
    return loaded;
}

// `text` written to `path` and shown as a named text in place, its form
// judged as it is read, `piece` bytes at a time.
bool show_in_place(const std::string& path, const std::string& text, bool crlf, uint64_t piece) {
    if (!write_file(path, text)) return false;
    fv.file_name = path.c_str();
    if (!map_document(path)) return false;
    fv_judge_as_read(crlf ? 2 : 1, piece);
    fv_show_header();
    fv_draw_text();
    return true;
}

// Where a search has no second processor for the thread ahead of it.
bool one_processor() {
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) < 2;
}

// The whole screen, characters and attributes.
std::string screen() {
    std::string s;
    for (int r = 1; r <= 25; ++r) s += headless_row(r);
    for (int c = 0; c < 2000; ++c) s.push_back(static_cast<char>(pc_text_attr(c)));
    return s;
}

struct Walk {
    std::vector<std::string> screens;  // after every key, and at every wait
    std::string printed;
};

// The same keys, searches and printing on the document that is loaded.
Walk drive(const std::vector<uint8_t>& scans, const std::vector<std::string>& searches, const std::string& printer) {
    Walk run;
    bool watching = true;
    headless_set_wait_hook([&](unsigned) {
        if (watching) run.screens.push_back(screen());
    });
    fv_show_header();
    fv_draw_text();
    run.screens.push_back(screen());
    for (uint8_t scan : scans) {
        fv_handle_key(0, scan);
        fv_draw_text();
        run.screens.push_back(screen());
    }
    for (const std::string& s : searches) {
        headless_push_text(s + "\r" + std::string(3000, 'y'));
        fv_search();
        run.screens.push_back(screen());
        // The answers left over, taken away unwatched.
        watching = false;
        PcKey key;
        while (pc_bios_peek_key(&key)) pc_bios_read_key();
        watching = true;
    }
    // Back up from where the last hit left the display.
    for (int i = 0; i < 40; ++i) {
        fv_handle_key(0, i % 8 == 0 ? SCAN_PGUP : SCAN_UP);
        fv_draw_text();
        run.screens.push_back(screen());
    }
    setenv("DOX_PRINTER", printer.c_str(), 1);
    headless_push_text("y");
    fv_print();
    pc_printer_finish();
    unsetenv("DOX_PRINTER");
    run.printed = read_file(printer);
    unlink(printer.c_str());
    headless_set_wait_hook(nullptr);
    return run;
}

TEST(InPlace, LfLinesShowAsConverted) {
    TempDir dir("fv-in-place");
    const std::string path = dir.file("doc.txt");
    const std::string printer = dir.file("printer.out");
    std::mt19937 rng(1225);
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const uint8_t keys[] = {SCAN_DOWN, SCAN_UP, SCAN_PGDN, SCAN_PGUP};
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const size_t size = round == 0 ? 0 : page * (1 + rng() % 3) + (rng() % 9) - 4;
        // Odd rounds: CR LF lines, some with a form feed last, some ending
        // in a CR of their own.
        const bool crlf = round % 2 == 1;
        std::string text = lf_document(rng, size);
        if (crlf) text = crlf_lines(text) + (round % 4 == 3 ? "\x0c" : round % 8 == 1 ? "\r" : "");
        // Walks that go deep first, then anywhere.
        std::vector<uint8_t> scans;
        for (int i = 0; i < 300; ++i) scans.push_back(i < 60 ? keys[rng() % 3] : keys[rng() % 4]);
        const std::vector<std::string> searches = {"needle", "ne", "stack of", "k", "zzz", "hay stackof"};

        // The converted path: the reader's CR LF lines, the end mark last.
        TextmodeDoc doc;
        ToolError err{};
        ASSERT_TRUE(textmode_read("doc.txt", reinterpret_cast<const uint8_t*>(text.data()), text.size(), &doc, &err))
            << err.message;
        ASSERT_EQ(doc.kind, TEXTMODE_TEXT);
        headless_reset();
        fv_set_text(doc.text, doc.text_len - 1);
        const Walk converted = drive(scans, searches, printer);
        fv_release_document();

        // In place: the file mapped, its LF lines read as they are.
        ASSERT_TRUE(write_file(path, text));
        ASSERT_TRUE(map_document(path));
        fv.line_feed = crlf ? 2 : 1;
        const Walk in_place = drive(scans, searches, printer);
        fv_release_document();

        EXPECT_EQ(in_place.printed, std::string(doc.text, doc.text + doc.text_len));
        EXPECT_EQ(converted.printed, in_place.printed);
        ASSERT_EQ(converted.screens.size(), in_place.screens.size());
        for (size_t i = 0; i < converted.screens.size(); ++i)
            ASSERT_TRUE(converted.screens[i] == in_place.screens[i]) << "screen " << i;
    }
}

// A text shown in place before the whole file is judged (a small piece at a
// time here) that breaks the form somewhere (a tab, a lone CR or LF, a CR
// LF among LF lines, a form feed inside, byte 26, a zero byte): the user
// sees the converted text's screens throughout, before the break is
// reached, while the judgement converts the text under a walk or a search
// that reaches it, and after; the printed bytes are the converted text.
TEST(InPlace, BreakOfTheFormIsConvertedWhereReached) {
    TempDir dir("fv-judged-as-read");
    const std::string path = dir.file("doc.txt");
    const std::string printer = dir.file("printer.out");
    std::mt19937 rng(2612);
    const uint8_t keys[] = {SCAN_DOWN, SCAN_UP, SCAN_PGDN, SCAN_PGUP};
    const std::string zero(1, '\0');
    int converted_on_the_way = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const bool crlf = round % 2 == 1;
        // The searches judge with a second thread ahead of them, or alone,
        // and the form scans use 32-byte vectors or not.
        const bool ahead = round / 2 % 2 == 0, wide = round / 4 % 2 == 0;
        SCOPED_TRACE(std::string(ahead ? "with" : "without") + " a forerunner, " + (wide ? "wide" : "narrow"));
        fv_set_forerunner_for_test(ahead);
        bytes32_allow_for_test(wide);
        std::string text = lf_document(rng, 8000 + rng() % 30000);
        // A word found once, near the end, far from the others' hits (a
        // search for it passes over the break); and glyphs among the
        // controls, which are in the form but make a search stop and look.
        const size_t rare = text.size() - text.size() / 10 + rng() % (text.size() / 20);
        text.insert(rare, "zebra");
        for (int k = static_cast<int>(rng() % 4); k > 0; --k) text.insert(rng() % text.size(), rng() % 2 ? "\x01" : "\x1b");
        if (crlf) text = crlf_lines(text);
        // The break: anywhere, mostly behind what the first screen looks
        // at (FV_VIEW_AHEAD bytes).
        const std::vector<std::string> breaks = {"\t", "\r", crlf ? "\n" : "\r\n", "\x0c", "\x1a", zero, "x\ty"};
        const std::string brk = breaks[static_cast<size_t>(round) % breaks.size()];
        const size_t at = round % 5 == 0 ? rng() % 200 : 5000 + rng() % (text.size() * 8 / 10 - 5000);
        text.insert(at < text.size() ? at : text.size(), brk);

        // Every third round searches before any walk, so that the search
        // is the one to reach the break.
        std::vector<uint8_t> scans;
        for (int i = 0; i < (round % 3 == 2 ? 0 : 300); ++i) scans.push_back(i < 60 ? keys[rng() % 3] : keys[rng() % 4]);
        const std::vector<std::string> searches = {"zebra", "needle", "ne", "stack of", "k", "zzz", "hay stackof"};

        ASSERT_TRUE(write_file(path, text));
        TextmodeDoc doc;
        ToolError err{};
        ASSERT_EQ(textmode_read_large_text(path.c_str(), UINT64_MAX, &doc, &err), 1) << err.message;
        // Named (the conversion reads the file by its name), both times.
        fv.file_name = path.c_str();
        headless_reset();
        fv_set_text(doc.text, doc.text_len - 1);
        const Walk converted = drive(scans, searches, printer);
        fv_release_document();

        ASSERT_TRUE(map_document(path));
        fv_judge_as_read(crlf ? 2 : 1, 64);
        // Shown in place first, unless the break lies in the first screen.
        fv_draw_text();
        const bool first_in_place = fv.line_feed != 0;
        const Walk in_place = drive(scans, searches, printer);
        EXPECT_EQ(fv.line_feed, 0);  // the print judged it all
        if (first_in_place) ++converted_on_the_way;
        fv_release_document();
        fv.file_name = nullptr;

        EXPECT_EQ(in_place.printed, std::string(doc.text, doc.text + doc.text_len));
        ASSERT_EQ(converted.screens.size(), in_place.screens.size());
        for (size_t i = 0; i < converted.screens.size(); ++i)
            ASSERT_TRUE(converted.screens[i] == in_place.screens[i]) << "screen " << i;
    }
    fv_set_forerunner_for_test(true);
    bytes32_allow_for_test(true);
    // Most rounds were converted under the walk or a search, not at once.
    EXPECT_GE(converted_on_the_way, 20);
}

// A search from the first screen, before any move, is what comes to the
// break: by its own scans (alone), or by the thread ahead of it. Whichever
// judges, the text is converted once the search has read it all; and a text
// whose only controls are glyphs stays in place. The break stands at every
// place of the scan's blocks of 32 bytes; a one-character search whose hit
// stands right before a form feed finds it (the form feed is a break of the
// form, not the end of the text).
TEST(InPlace, SearchComesToTheBreak) {
    TempDir dir("fv-search-judges");
    const std::string path = dir.file("doc.txt");
    std::mt19937 rng(2025);
    const std::string lf = lf_document(rng, 40000);
    const std::string crlf = crlf_lines(lf);
    const std::string zero(1, '\0');
    const struct {
        bool crlf;
        std::string put;
        bool breaks;
        const char* search;  // "zzz" is nowhere, "q" only in what is put
    } cases[] = {
        {false, "\t", true, "zzz"},          {false, "\r", true, "zzz"},      {false, "\x0c", true, "zzz"},
        {false, "\x1a", true, "zzz"},        {false, zero, true, "zzz"},      {false, "\x1b\t", true, "zzz"},
        {false, "\x01\r\n", true, "zzz"},    {false, "\x01\x1b\x1f", false, "zzz"}, {false, "q\x0cq", true, "q"},
        {true, "\t", true, "zzz"},           {true, "\r", true, "zzz"},       {true, "\n", true, "zzz"},
        {true, "\x1b\n", true, "zzz"},       {true, "\t\n", true, "zzz"},     {true, "\x0c", true, "zzz"},
        {true, "\x1a", true, "zzz"},         {true, zero, true, "zzz"},       {true, "\r\r\n", true, "zzz"},
        {true, "\x01\x1b\x1f\r\n", false, "zzz"}, {true, "q\x0cq", true, "q"},
    };
    // Alone with 32-byte vectors and without, and with the thread.
    for (int way = 0; way < 3; ++way) {
        const bool ahead = way == 2;
        fv_set_forerunner_for_test(ahead);
        bytes32_allow_for_test(way != 1);
        for (const auto& c : cases) {
            for (size_t shift = 0; shift < 33; ++shift) {
                SCOPED_TRACE(testing::PrintToString(c.put) + (c.crlf ? " in CR LF lines" : " in LF lines") +
                             ", shifted " + std::to_string(shift) +
                             (ahead ? ", with a forerunner" : way == 1 ? ", narrow" : ""));
                std::string text = c.crlf ? crlf : lf;
                // Past what the first screen looks at.
                const size_t at = 20000 + shift;
                text.insert(at, c.put);
                ASSERT_TRUE(show_in_place(path, text, c.crlf, 64));
                ASSERT_LT(fv.judged, at);
                headless_push_text(std::string(c.search) + "\rn");
                fv_search();
                const std::string said = fvt::trim_right(fvt::message_line());
                const bool found = std::string(c.search) == "q";
                EXPECT_EQ(said == "String not found!", !found) << said;
                EXPECT_EQ(fv.line_feed != 0, !c.breaks);
                // Read to the end where nothing was found.
                if (!found) {
                    EXPECT_EQ(fv.judged, UINT64_MAX);
                }
                fv_release_document();
                fv.file_name = nullptr;
            }
        }
    }
    fv_set_forerunner_for_test(true);
    bytes32_allow_for_test(true);
}

// The signals sent to the process while the thread ahead of a search runs
// are the viewer's own thread's to take (the terminal's stop and resize,
// the ends): that thread runs with them blocked, but for the faults of its
// own (a file cut shorter raises SIGBUS where it reads), and one sent
// meanwhile reaches the viewer's thread.
volatile sig_atomic_t usr1_taken = 0;
pthread_t usr1_by;
void on_usr1(int) {
    usr1_by = pthread_self();
    usr1_taken = 1;
}

TEST(InPlace, SignalsAreTheViewersThreadsToTake) {
    if (one_processor()) GTEST_SKIP() << "one processor: the search judges alone";
    TempDir dir("fv-forerunner-signals");
    const std::string path = dir.file("doc.txt");
    std::string text;
    for (int n = 0; text.size() < (4u << 20); ++n) text += "line " + std::to_string(n) + " of a Unix text\n";
    struct sigaction sa {}, before{};
    sa.sa_handler = on_usr1;
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &sa, &before), 0);
    ASSERT_TRUE(show_in_place(path, text, false, 64));
    usr1_taken = 0;
    fv_ahead(FV_AHEAD_START);
    kill(getpid(), SIGUSR1);
    ASSERT_TRUE(fv_forerunner_done_for_test(20000));
    for (int sig : {SIGUSR1, SIGWINCH, SIGTSTP, SIGCONT, SIGINT, SIGTERM, SIGHUP})
        EXPECT_TRUE(fv_forerunner_blocks_for_test(sig)) << strsignal(sig);
    for (int sig : {SIGBUS, SIGSEGV}) EXPECT_FALSE(fv_forerunner_blocks_for_test(sig)) << strsignal(sig);
    EXPECT_EQ(usr1_taken, 1);
    EXPECT_TRUE(pthread_equal(usr1_by, pthread_self()));
    fv_ahead(FV_AHEAD_STOP);
    sigaction(SIGUSR1, &before, nullptr);
    fv_release_document();
    fv.file_name = nullptr;
}

// The thread that judges ahead of a search judges the whole text by itself
// when the form holds, and stops at the piece that breaks it when it does
// not, leaving the text in place: the conversion is the viewer's, when it
// comes there.
TEST(InPlace, ForerunnerJudgesAheadButDoesNotConvert) {
    if (one_processor()) GTEST_SKIP() << "one processor: the search judges alone";
    TempDir dir("fv-forerunner");
    const std::string path = dir.file("doc.txt");
    std::mt19937 rng(1225);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const bool crlf = round % 2 == 1;
        bytes32_allow_for_test(round % 4 < 2);
        std::string text = lf_document(rng, 200000 + rng() % 100000);
        if (crlf) text = crlf_lines(text);
        // Two in three break the form far on.
        const bool broken = round % 3 != 0;
        const size_t at = text.size() / 2 + rng() % (text.size() / 3);
        if (broken) text.insert(at, round % 3 == 1 ? "\t" : crlf ? "\n" : "\r\n");
        ASSERT_TRUE(show_in_place(path, text, crlf, 4096));
        const uint64_t shown = fv.judged;
        ASSERT_LT(shown, at);
        // (It may be done before the start returns.)
        fv_ahead(FV_AHEAD_START);
        ASSERT_TRUE(fv_forerunner_done_for_test(20000));
        fv_ahead(FV_AHEAD_TAKE);
        EXPECT_EQ(fv.line_feed, crlf ? 2 : 1);  // still in place
        if (broken) {
            // Up to the piece that holds the break; the viewer judges and
            // converts from there.
            EXPECT_LE(fv.judged, at);
            EXPECT_GT(fv.judged + 2 * 4096, at);
            fv_ahead(FV_AHEAD_STOP);
            fv_need(UINT64_MAX);
            EXPECT_EQ(fv.line_feed, 0);
        } else {
            EXPECT_EQ(fv.judged, UINT64_MAX);
            EXPECT_EQ(fv.judge, nullptr);
            fv_ahead(FV_AHEAD_STOP);
        }
        fv_release_document();
        fv.file_name = nullptr;
    }
    bytes32_allow_for_test(true);
}

// A large file of LF lines is judged as a whole and loaded as it is, and
// the program shows it by rows as the converted text: the line longer than
// a row goes on in the next, and Up from the line after it comes back to
// its last row.
TEST(InPlace, LargeLfFileIsLoadedInPlace) {
    TempDir dir("fv-in-place-large");
    std::string text;
    for (int n = 0; text.size() < (3u << 20); ++n) text += "line " + std::to_string(n) + " of a Unix text\n";
    const std::string lf = text + std::string(100, 'L') + "\nlast\n";
    ASSERT_TRUE(dir.write("lf.txt", lf));
    EXPECT_EQ(textmode_peek_large(dir.file("lf.txt").c_str()), TEXTMODE_LARGE_LF_FORM);
    // Anything that the converter changes, far behind the first MiB, keeps
    // the file converted.
    for (const char* breaker : {"\t", "\r", "\x0c", "\x1a", "\r\n"}) {
        ASSERT_TRUE(dir.write("broken.txt", text + "x" + breaker + "y\n"));
        EXPECT_EQ(textmode_peek_large(dir.file("broken.txt").c_str()), TEXTMODE_LARGE_TEXT) << int(breaker[0]);
    }
    const std::string path = dir.file("lf.txt");
    fvt::RunResult r = fvt::run_child(dir.path(), [&] {
        headless_push_text("SLLLL\r");
        fv.file_name = path.c_str();
        fv_main();
    });
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.text, lf);  // the file's own bytes, not a conversion
    auto row = [&](int n) {
        std::string s;
        for (int c = 0; c < 80; ++c) s.push_back(static_cast<char>(r.screen[2 * ((n - 1) * 80 + c)]));
        return s;
    };
    EXPECT_EQ(row(7), std::string(80, 'L'));
    EXPECT_EQ(row(8), std::string(20, 'L') + std::string(60, ' '));
    EXPECT_EQ(fvt::trim_right(row(9)), "last");
}

// A large named text is shown after its first MiB has been judged, and
// judged further only as far as it is read: the first screen and moves
// near the start look at no more, a search that finds nothing reads it to
// the end. A file cut shorter while shown, and then read on to where it
// ends, is the shorter file converted; the viewer goes on with it.
TEST(InPlace, LargeTextIsJudgedAsItIsRead) {
    TempDir dir("fv-judged-large");
    std::string text;
    for (int n = 0; text.size() < (3u << 20); ++n) text += "line " + std::to_string(n) + " of a Unix text\n";
    ASSERT_TRUE(dir.write("lf.txt", text));
    const std::string path = dir.file("lf.txt");
    const uint64_t mib = uint64_t{1} << 20;
    auto judged = [] { return fv.judged == UINT64_MAX ? std::string("all") : std::to_string(fv.judged); };
    // What the child sees on the way it tells through the console.
    auto tell = [](const std::string& s) { pc_dos_write((s + "\r\n").data(), s.size() + 2); };
    fvt::RunResult whole = fvt::run_child(
        dir.path(),
        [&] {
            fv.file_name = path.c_str();
            fv_load_named();
            const std::string at_load = std::to_string(fv.line_feed) + " " + judged();
            fv_show_header();
            fv_draw_text();
            const std::string at_first_screen = judged();
            for (int i = 0; i < 50; ++i) fv_page_down();
            tell(at_load + " " + at_first_screen + " " + judged());
            headless_push_text("zzz\r");
            fv_search();
            tell(fvt::message_line());
        },
        [&] { return std::to_string(fv.line_feed) + " " + judged(); });
    ASSERT_TRUE(whole.ended);
    EXPECT_NE(whole.console.find("1 0 " + std::to_string(mib) + " " + std::to_string(mib) + "\r\n"), std::string::npos)
        << whole.console;
    EXPECT_NE(whole.console.find("String not found!"), std::string::npos) << whole.console;
    EXPECT_EQ(whole.note, "1 all");
    EXPECT_TRUE(whole.text == text);

    fvt::RunResult cut = fvt::run_child(
        dir.path(),
        [&] {
            fv.file_name = path.c_str();
            fv_load_named();
            fv_show_header();
            fv_draw_text();
            ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(mib + mib / 2)), 0);
            headless_push_text("zzz\r");
            fv_search();
            tell(fvt::message_line());
        },
        [&] { return std::to_string(fv.line_feed) + " " + judged(); });
    ASSERT_TRUE(cut.ended);
    EXPECT_NE(cut.console.find("String not found!"), std::string::npos) << cut.console;
    EXPECT_EQ(cut.note, "0 all");
    // The shorter file, converted.
    TextmodeDoc doc;
    ToolError err{};
    ASSERT_EQ(textmode_read_large_text(path.c_str(), UINT64_MAX, &doc, &err), 1) << err.message;
    EXPECT_TRUE(cut.text == std::string(doc.text, doc.text + doc.text_len - 1));
}

}  // namespace
