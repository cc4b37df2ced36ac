// Program flow: the header screen, loading (and its failures on the
// console), the memory check, the reads of 65,520 bytes, the key loop and
// its two tables, and the Esc exit.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <grp.h>
#include <sys/stat.h>

#include "tests/common/fv_header_table.h"
#include "fileview/screens.h"
#include "fv_test.h"
#include "packscreen/packscreen.h"

using fvt::Doc;

namespace {

const std::string kBanner = "\r\nTrelvane Viewer v1.0 programmed by Corvanth\r\n\r\nLoading doc file...\r\n\r\n";
// The length is given because the text holds zero bytes, at which a plain C string would end. It
// counts 11 for the name, 2 zeros, 10 for " not found", 1 zero and 2 for the line end: 26.
const std::string kNotFound = kBanner + std::string("TORVAST.DOX\0\0 not found\0\r\n", 26);
const std::string kNoMemory = kBanner + "Not enough memory available\r\n";

// ---------------------------------------------------------- header screen
using Span = HeaderSpan;

// Rows and columns count from 1 and both ends belong to the span, so row 2, column 8 is cell 80 +
// 7 = 87. Where a text is given it must hold at least to - from + 1 characters; without one, each
// cell must hold the fill character.
void expect_span(const Span& s) {
    for (int c = s.from; c <= s.to; ++c) {
        int cell = (s.row - 1) * 80 + c - 1;
        uint8_t want = s.text ? static_cast<uint8_t>(s.text[c - s.from]) : s.fill;
        EXPECT_EQ(pc_text_char(cell), want) << "row " << s.row << " col " << c;
        EXPECT_EQ(pc_text_attr(cell), s.attr) << "row " << s.row << " col " << c;
    }
}

TEST(FvHeader, DecodesToTheLayoutOfEveryCell) {
    headless_reset();
    // Filled with a character and attribute that the layout is not expected to hold, so that a
    // cell the unpacking leaves out shows up as a difference.
    for (int cell = 0; cell < PC_TEXT_CELLS; ++cell) pc_text_store(cell, '#', 0xAB);
    unpack_screen(fv_header_screen, pc_text_memory(), fv_header_screen_len);
    for (const Span& s : kFvHeaderTable) expect_span(s);
    for (int row = 7; row <= 22; ++row) expect_span({row, 1, 80, nullptr, ' ', 0x18});
    // Row 24: a credit text of 78 characters in columns 2 to 79.
    for (int c = 2; c <= 79; ++c) EXPECT_EQ(pc_text_attr(23 * 80 + c - 1), 0x74) << "col " << c;
    // Only the two ends of the credit text are looked at, columns 2 and 79. A text shifted by one
    // column would leave a blank at one of them.
    EXPECT_NE(pc_text_char(23 * 80 + 1), ' ');
    EXPECT_NE(pc_text_char(23 * 80 + 78), ' ');
}

TEST(FvHeader, ShowHeaderWritesTheNameAndHidesTheCursor) {
    headless_reset();
    fv_show_header();
    // The name has 11 letters, columns 14 to 24. Column 25 is the blank after it and has its own
    // attribute, 0x07, checked below.
    EXPECT_EQ(fvt::row_text(2, 14, 25), "TORVAST.DOX ");
    for (int c = 14; c <= 24; ++c) EXPECT_EQ(pc_text_attr(80 + c - 1), 0x0C) << "col " << c;
    EXPECT_EQ(pc_text_attr(80 + 24), 0x07);
    EXPECT_FALSE(pc_cursor_visible());
    expect_span({2, 8, 12, "FILE:", 0, 0x74});
}

TEST(FvScreen, PutTextContinuesWhereItEnded) {
    headless_reset();
    // Cell 243 is 3 * 80 + 3, row 4 and column 4, where the message line begins. The value
    // returned is the cell after the last character, 243 + 3 = 246, and can be passed straight to
    // the next call.
    int next = fv_put_text("abc", 243, 0x0C);
    EXPECT_EQ(next, 246);
    EXPECT_EQ(fv_put_text("de", next, 0x0C), 248);
    EXPECT_EQ(fvt::message_line(), "abcde");
    fv_clear_message();
    EXPECT_EQ(fvt::row_text(4, 4, 77), std::string(74, ' '));
    EXPECT_EQ(pc_text_char(242), ' ');  // column 3 is not the message line's
    fv_clear_screen();
    for (int cell = 0; cell < PC_TEXT_CELLS; ++cell) ASSERT_EQ(pc_text_attr(cell), 0x07);
}

// ---------------------------------------------------------------- loading
TEST(FvLoad, RequirementAndTheLargestBlock) {
    struct Case {
        uint64_t size;
        uint64_t units;
    };
    // The expected units are size / 16, rounded down, plus 4097. So 15 bytes still need 4097 and
    // 16 need 4098, while 65520 and 65521 both give 4095 + 4097 = 8192. The sizes of 2^30 and 2^40
    // show that the sum is not cut to a narrow type.
    const Case cases[] = {{0, 4097}, {15, 4097}, {16, 4098}, {65520, 8192}, {65521, 8192},
                          {1ull << 30, 4097 + (1ull << 26)}, {1ull << 40, 4097 + (1ull << 36)}};
    for (const Case& c : cases) EXPECT_EQ(fv_requirement(c.size), c.units) << c.size;
    EXPECT_EQ(fv_memory_fits(8192, 8192), 1);
    EXPECT_EQ(fv_memory_fits(8193, 8192), 0);
    // Cut to 32 bits, this requirement would become 0 and seem to fit.
    EXPECT_EQ(fv_memory_fits(uint64_t{UINT32_MAX} + 1, UINT32_MAX), 0);
}

// Results of the reads in order, shared by the two read functions below. It must be cleared before
// each loading, since failing_second_read takes an empty list to mean that its first call is due.
std::vector<long> g_reads;
long counting_read(int handle, void* buffer, size_t len) {
    long n = pc_dos_read(handle, buffer, len);
    g_reads.push_back(n);
    return n;
}
// Lets the first read through and fails each one after it, logging the -1 so that a loader that
// went on after the failure would leave a longer list.
long failing_second_read(int handle, void* buffer, size_t len) {
    if (!g_reads.empty()) {
        g_reads.push_back(-1);
        return -1;
    }
    return counting_read(handle, buffer, len);
}

// A full piece is followed by another read, and a short one ends the loading. That is why 65,520
// bytes take a second read that yields 0, while 2 * 65520 + 7 bytes stop at the 7. What was read
// before a failure still counts as loaded.
TEST(FvLoad, ReadsInPiecesOf65520) {
    struct Case {
        const char* name;
        size_t size;
        FvReadFn read;
        uint64_t room;  // 0: the room of the block for that size
        std::vector<long> reads;
        uint64_t loaded;
    };
    const Case cases[] = {
        {"65,520 bytes", 65520, counting_read, 0, {65520, 0}, 65520},
        {"65,521 bytes", 65521, counting_read, 0, {65520, 1}, 65521},
        {"three pieces", 2 * 65520 + 7, counting_read, 0, {65520, 65520, 7}, 2 * 65520 + 7},
        {"a failed read ends the loading", 3 * 65520, failing_second_read, 0, {65520, -1}, 65520},
        {"never more than the room", 70000, counting_read, 100, {100}, 100},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string content(c.size, 'x');
        // The last byte differs from the rest, so a tail that was lost or put in the wrong place
        // is noticed when the whole file is expected.
        content[c.size - 1] = 'z';
        dir.write("doc", content);
        // Takes the 4096 fixed units off, turns the rest into bytes and keeps one byte back. For
        // 65520 bytes this is (8192 - 4096) * 16 - 1 = 65535. The room is never smaller than the
        // file, and equals it when the size is one less than a multiple of 16.
        uint64_t room = c.room ? c.room : (fv_requirement(c.size) - 4096) * 16 - 1;
        std::vector<uint8_t> buf(room);
        int h = pc_dos_open(dir.file("doc").c_str(), 0);
        ASSERT_GE(h, 0);
        g_reads.clear();
        EXPECT_EQ(fv_read_pieces(h, buf.data(), room, c.read), c.loaded);
        pc_dos_close(h);
        EXPECT_EQ(g_reads, c.reads);
        EXPECT_EQ(std::string(buf.begin(), buf.begin() + static_cast<long>(c.loaded)), content.substr(0, c.loaded));
    }
}

// With two marks, a search from the back would answer 190000. The first lies beyond 65535, so an
// offset held in 16 bits could not pass either. Without a mark the end is the size of the text.
TEST(FvLoad, TheFirstEndMarkIsTheEnd) {
    std::string content(200000, 'a');
    content[150000] = '\x0c';
    content[190000] = '\x0c';
    Doc doc(content);
    EXPECT_EQ(fv_text_end(), 150000u);
    Doc none(std::string(1000, 'n'));
    EXPECT_EQ(fv_text_end(), 1000u);
}

// Row n of the screen that a run left, without trailing blanks.
std::string screen_row(const fvt::RunResult& r, int n) {
    std::string s;
    // The copy holds two bytes a cell, character first, hence the factor 2. If the run left no
    // complete screen the loop does not start and the row comes back empty, which fails a
    // comparison instead of reading out of bounds.
    for (int c = 0; c < 80 && r.screen.size() == 2 * PC_TEXT_CELLS; ++c)
        s.push_back(static_cast<char>(r.screen[2 * ((n - 1) * 80 + c)]));
    return fvt::trim_right(s);
}

// A whole run in a child process: fv_main with the keys given, in a folder
// prepared by the test.
fvt::RunResult run_program(const TempDir& dir, const std::string& keys,
                           const std::function<void()>& before = {}) {
    // The preparation runs inside the child, so a lowered limit or a changed user does not reach
    // the test process or later tests. With no keys given, a run that loads its document stops
    // waiting in the key loop, seen as status -1; a refused one ends with 255.
    return fvt::run_child(dir.path(), [&] {
        if (before) before();
        headless_push_text(keys);
        fv_main();
    });
}

TEST(FvLoad, MissingDocumentIsReportedOnTheConsole) {
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> make;
    };
    const Case cases[] = {
        {"no file", [](const TempDir&) {}},
        {"a folder in its place", [](const TempDir& d) { mkdir(d.file("TORVAST.DOX").c_str(), 0755); }},
        {"a dangling link", [](const TempDir& d) {
             ASSERT_EQ(symlink("nowhere", d.file("TORVAST.DOX").c_str()), 0);
         }},
    };
    // A folder and a dangling link have a directory entry under the right name, so finding the
    // name is not enough to pass. All three must give the same message and leave the screen alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.make(dir);
        fvt::RunResult r = run_program(dir, "");
        ASSERT_TRUE(r.ended);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.console, kNotFound);
        EXPECT_EQ(r.mode, 3);
        EXPECT_FALSE(r.screen_taken);
    }
}

// Root reads any file: the runs that depend on permissions give up root in
// the child first.
void leave_root() {
    if (geteuid() != 0) return;
    // The order matters: groups first, then the group id, and the user id last, because without
    // root the process may no longer change its groups. A failed step aborts the child, so a test
    // cannot go on with root's rights and pass or fail for the wrong reason.
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) std::abort();
}

TEST(FvLoad, UnreadableDocumentIsNotFound) {
    TempDir dir;
    // After leave_root the child may be a different user from the folder's owner, and it still has
    // to enter the folder. Otherwise the document would be missing because of the folder, not
    // because of its own mode.
    chmod(dir.path().c_str(), 0755);
    dir.write("TORVAST.DOX", "text\r\n\x0c");
    chmod(dir.file("TORVAST.DOX").c_str(), 0);
    fvt::RunResult r = run_program(dir, "", leave_root);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.console, kNotFound);
}

TEST(FvLoad, ReadOnlyDocumentIsShown) {
    TempDir dir;
    chmod(dir.path().c_str(), 0755);
    dir.write("TORVAST.DOX", "read only\r\n\x0c");
    // Without root, nobody can open this file for writing, so the run succeeds only if the program
    // asks for no more than reading.
    chmod(dir.file("TORVAST.DOX").c_str(), 0444);
    fvt::RunResult r = run_program(dir, "", leave_root);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.status, -1);  // waiting in the key loop
    EXPECT_EQ(r.text, "read only\r\n\x0c");
    EXPECT_EQ(screen_row(r, 7), "read only");
}

TEST(FvLoad, DocumentsAreLoadedWhole) {
    struct Case {
        const char* name;
        std::string content;
        uint64_t end;
    };
    // The end mark is byte 65520, the one byte left for the second piece. A loader that stopped
    // after the first piece would lose it.
    std::string big(65521, 'b');
    big[65520] = '\x0c';
    const Case cases[] = {
        {"empty file", "", 0},
        {"65,520 bytes", std::string(65519, 'a') + "\x0c", 65519},
        {"65,521 bytes", big, 65520},
        {"no end mark", std::string(1000, 'n'), 1000},
        {"size a multiple of 16 less one", std::string(31, 'm'), 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("TORVAST.DOX", c.content);
        fvt::RunResult r = run_program(dir, "");
        ASSERT_TRUE(r.ended);
        EXPECT_EQ(r.status, -1);
        EXPECT_EQ(r.console, kBanner);
        // Compared inside EXPECT_TRUE so that a failure does not print two texts of up to 65,521
        // bytes.
        EXPECT_TRUE(r.text == c.content);
        EXPECT_EQ(r.text_end, c.end);
        // 12 is the code of '\x0c', the end mark, expected right behind the loaded bytes even if
        // the file has none. The case of 31 bytes is the tightest: 31 / 16 + 1 = 2 units are 32
        // bytes, and the mark takes the last one.
        EXPECT_EQ(r.byte_after, 12);
        EXPECT_TRUE(r.screen_taken);
        EXPECT_EQ(r.mode, 3);
    }
}

TEST(FvLoad, RequirementEqualToTheLargestBlockIsAccepted) {
    const std::string content = "small\r\n\x0c";
    // The content has 8 bytes, so the need is 8 / 16 + 4097 = 4097 units. In bytes, the two limits
    // below are 16 * 4097 = 65552 and 16 * 4096 = 65536, each on top of the 1 MiB.
    const uint64_t need = fv_requirement(content.size());
    struct Case {
        const char* name;
        uint64_t largest;
        int status;
        std::string console;
    };
    const Case cases[] = {
        {"equal", need, -1, kBanner},
        {"one unit short", need - 1, 255, kNoMemory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("TORVAST.DOX", content);
        // The platform keeps 1 MiB for its allocator out of what it can have.
        fvt::RunResult r = run_program(dir, "", [&] { pc_set_memory_limit_for_test((1u << 20) + 16 * c.largest); });
        ASSERT_TRUE(r.ended);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.console, c.console);
        EXPECT_EQ(r.mode, 3);
        EXPECT_EQ(r.screen_taken, c.status != 255);
    }
}

// Current virtual size and data size of this process, in bytes.
void own_sizes(uint64_t* vm, uint64_t* data) {
    // The fields of statm count pages, so they are multiplied by the page size. A failed ASSERT
    // returns only from this function and leaves both outputs as the caller set them.
    unsigned long size = 0, resident = 0, shared = 0, text = 0, lib = 0, dat = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fscanf(f, "%lu %lu %lu %lu %lu %lu", &size, &resident, &shared, &text, &lib, &dat), 6);
    std::fclose(f);
    *vm = size * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    *data = dat * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

TEST(FvLoad, LoweredProcessLimitGivesNotEnoughMemory) {
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        SCOPED_TRACE(resource == RLIMIT_AS ? "RLIMIT_AS" : "RLIMIT_DATA");
        TempDir dir;
        // A sparse document of 512 MiB: nothing of it is ever read.
        dir.write("TORVAST.DOX", "");
        // Growing the file with truncate sets its size without storing data, so the test costs
        // hardly any disk space.
        ASSERT_EQ(truncate(dir.file("TORVAST.DOX").c_str(), 512ll << 20), 0);
        fvt::RunResult r = run_program(dir, "", [&] {
            uint64_t vm = 0, data = 0;
            own_sizes(&vm, &data);
            struct rlimit rl;
            // The limit is set from what the child uses already, plus 64 MiB. That leaves the
            // program room to start and to print its message, but not to get a block for 512 MiB.
            // Each resource is paired with the size it limits: the whole address space or the
            // data.
            rl.rlim_cur = rl.rlim_max = (resource == RLIMIT_AS ? vm : data) + (64u << 20);
            setrlimit(resource, &rl);
        });
        ASSERT_TRUE(r.ended);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.console, kNoMemory);
        EXPECT_FALSE(r.screen_taken);
    }
}

// --------------------------------------------------------------- key loop
class FvKeys : public ::testing::Test {
protected:
    void SetUp() override {
        headless_reset();
        fv_show_header();
    }
};

TEST_F(FvKeys, KeysOutsideTheTablesChangeNothing) {
    Doc doc(fvt::numbered_lines(40));
    fv_draw_text();
    const std::vector<uint8_t> before = fvt::screen_copy();
    const PcKey ignored[] = {
        pc_key('x'), pc_key('1'), pc_key('\r'), pc_key(' '), pc_ext(SCAN_HOME), pc_ext(SCAN_END),
        // Scan codes that keys.h does not name: the program has no use for them.
        {0, 0x54},  // Shift-F1
        {0, 0x5E},  // Ctrl-F1
        {0, 0x68},  // Alt-F1
        {0, 0x85},  // F11
        pc_ext(SCAN_NONE),
    };
    for (const PcKey& k : ignored) {
        // 0 means that no table holds the key. The position and the full screen copy show that
        // nothing else happened on the way.
        EXPECT_EQ(fv_handle_key(k.ch, k.scan), 0) << int(k.ch) << "/" << int(k.scan);
        EXPECT_EQ(fv.doc_pos, 0u);
    }
    EXPECT_TRUE(fvt::screen_copy() == before);
}

TEST_F(FvKeys, TablesRunTheirActions) {
    const std::string s = fvt::numbered_lines(40);
    struct Case {
        PcKey key;
        uint64_t start;
        uint64_t pos;
        const char* message;  // what the message line shows when the keys ran out
    };
    const Case cases[] = {
        {pc_ext(SCAN_DOWN), fvt::line_start(s, 20), fvt::line_start(s, 21), ""},
        {pc_ext(SCAN_UP), fvt::line_start(s, 20), fvt::line_start(s, 19), ""},
        {pc_ext(SCAN_PGDN), fvt::line_start(s, 20), fvt::line_start(s, 34), ""},
        {pc_ext(SCAN_PGUP), fvt::line_start(s, 20), fvt::line_start(s, 6), ""},
        {pc_key('S'), 0, 0, "Enter search string:"},
        {pc_key('s'), 0, 0, "Enter search string:"},
        {pc_key('P'), 0, 0, "Are you sure you want to print the document? [Y/N]:"},
        {pc_key('p'), 0, 0, "Are you sure you want to print the document? [Y/N]:"},
        {pc_ext(SCAN_F1), 0, 0, "Function key not assigned PCX file"},
        {pc_ext(SCAN_F10), 0, 0, "Function key not assigned PCX file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.key.ch) << "/" << int(c.key.scan));
        // The message line is compared after each case, so the prompt of the case before must not
        // remain there.
        fv_clear_message();
        Doc doc(s);
        fv.doc_pos = c.start;
        // Either way out is accepted. An action that finishes must return 1; one that asks for a
        // key finds none queued and leaves by HeadlessStop, so its prompt is still on the screen
        // for the check below.
        try {
            EXPECT_EQ(fv_handle_key(c.key.ch, c.key.scan), 1);
        } catch (const HeadlessStop& stop) {
            EXPECT_TRUE(stop.out_of_keys);  // the action waits for a key
        }
        EXPECT_EQ(fv.doc_pos, c.pos);
        EXPECT_EQ(fvt::message_line(), c.message);
    }
}

TEST_F(FvKeys, TheTextAreaIsRedrawnAfterEveryAction) {
    struct Case {
        const char* name;
        PcKey key;
        bool redrawn;
    };
    const Case cases[] = {
        {"Down at the end", pc_ext(SCAN_DOWN), true},
        {"F5 without picture", pc_ext(SCAN_F5), true},
        {"an ignored key", pc_key('x'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Doc doc("only line\r\n\x0c");
        // From the end of the text there is no line to draw, so a redraw leaves row 7 blank. This
        // tells it apart from the scribble even though the position stays the same.
        fv.doc_pos = fv_text_end();  // Down changes nothing here
        std::string row7_after;
        // The hook runs at each wait for a key. At the first wait it spoils row 7, then the queued
        // key is handled, and at the second wait the row shows whether the area was drawn again.
        // After that no key is left and the loop ends by HeadlessStop.
        headless_set_wait_hook([&](unsigned n) {
            if (n == 1) fv_put_text("scribble", FV_TEXT_CELL, 0x1F);
            if (n == 2) row7_after = fvt::trim_right(headless_row(7));
        });
        headless_push_key(c.key.ch, c.key.scan);
        EXPECT_THROW(fv_key_loop(), HeadlessStop);
        // The hook refers to row7_after, a local of this pass, so it has to be taken out before
        // the pass ends.
        headless_set_wait_hook(nullptr);
        EXPECT_EQ(row7_after, c.redrawn ? "" : "scribble");
    }
}

TEST(FvRun, EscRestoresTheStartingModeAndEndsWithZero) {
    TempDir dir;
    dir.write("TORVAST.DOX", fvt::numbered_lines(30));
    fvt::RunResult r = fvt::run_child(
        dir.path(),
        [] {
            // A starting mode other than the 3 seen in the other runs, so that ending in 7 proves
            // it was remembered and set again.
            pc_bios_set_mode(7);
            headless_push_ext(SCAN_PGDN);
            headless_push_text("\x1b");
            fv_main();
        },
        [] { return std::string(pc_cursor_visible() ? "cursor" : "none"); });
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.mode, 7);
    EXPECT_EQ(r.note, "cursor");
    for (int cell = 0; cell < PC_TEXT_CELLS; ++cell) ASSERT_EQ(r.screen[2 * cell], ' ');
}

TEST(FvRun, ShowsTheHeaderTheNameAndTheFirstLines) {
    TempDir dir;
    dir.write("TORVAST.DOX", fvt::numbered_lines(30));
    fvt::RunResult r = run_program(dir, "");
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.status, -1);
    auto row = [&](int n) { return screen_row(r, n); };
    // Offset 7 is column 8. The 19 characters are the label, a border character on each side, and
    // the 11 letters of the name with the blank after them, up to column 26.
    EXPECT_EQ(row(2).substr(7, 19), "FILE:\xdd" "TORVAST.DOX \xde");
    EXPECT_EQ(row(7), "line 000");
    // Rows 7 to 21 hold 15 lines, 000 to 014. Row 22 stays empty although the document has more
    // lines to show.
    EXPECT_EQ(row(21), "line 014");
    EXPECT_EQ(row(22), "");
    // The added 1 picks the attribute byte of the cell in column 1. Row 21, the last with text,
    // has 0x1F instead.
    EXPECT_EQ(r.screen[2 * (21 * 80) + 1], 0x18);  // row 22 keeps the header's colours
    EXPECT_EQ(r.screen[2 * (20 * 80) + 1], 0x1F);
}

}  // namespace
