// Search and printing in embedview's pager, in a pseudo-terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <cctype>
#include <filesystem>
#include <string>

#include "platform/clock.h"
#include "tests/e2e/e2e_util.h"

namespace {

// Drives embedview in a VtSession and checks the terminal, or the bytes that reach the printer,
// against values worked out separately from embedview/manual.txt. For searches, schedule() lists
// the pages the pager should visit and page_has() keeps those with a hit; top_is() and
// check_highlights() then compare the screen with them. Pages are 22 document lines, shown in
// screen rows 4 to 25, and document lines count from 0 while screen rows and columns count from 1.
// Tests open the pager first, then send keys. The print tests point DOX_PRINTER at a file or a
// FIFO and compare its contents with the converted manual.
std::vector<std::string> manual() {
    std::vector<std::string> v;
    for (const auto& l : text_lines(source_path("embedview/manual.txt"))) v.push_back(trimmed(l));
    return v;
}

// Folds ASCII letters only ('a' 97 becomes 'A' 65); other bytes, such as accented CP437 letters,
// keep their value, so they match only themselves when case is ignored.
std::string upper(std::string s) {
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

// The pages a search tests, from `top` on the 238-line manual, as the
// pager pages through it: one page at a time, the last full page last.
std::vector<int> schedule(int top) {
    // From 0 this gives 0, 22, ... 198, 216; from 100 it gives 100, 122, 144, 166, 188, 210, 216.
    // From 216 it gives 216 twice, since at_end is set only after a step.
    std::vector<int> pages;
    int p = top;
    bool at_end = false;
    for (;;) {
        pages.push_back(p);
        if (at_end) break;
        // 216 is 238 - 22, the top of the last full page. A full step is taken while p + 43 < 237:
        // 193 goes to 215, but 194 goes straight to 216.
        p = p + 2 * 22 - 1 < 237 ? p + 22 : 216;
        if (p + 21 >= 237) at_end = true;
    }
    return pages;
}

// Needs p + 22 <= doc.size(), as the index is not checked. A hit must lie within one line: a
// pattern split over two lines does not count.
bool page_has(const std::vector<std::string>& doc, int p, const std::string& pat, bool cs) {
    for (int i = p; i < p + 22; ++i) {
        // Converted before the search, so that pattern and line are compared in one-byte
        // characters.
        std::string line = to_cp437(doc[static_cast<size_t>(i)]);
        if ((cs ? line : upper(line)).find(cs ? pat : upper(pat)) != std::string::npos) return true;
    }
    return false;
}

// GoogleTest builds a new fixture for every test, so each has its own folder, session and copy of
// the manual.
class Search : public ::testing::Test {
protected:
    // Returns void because ASSERT_TRUE needs it. A test's own variables, such as DOX_PRINTER, are
    // passed in env.
    void open_pager(std::vector<std::string> env = {}) {
        env.push_back("DOX_MOUSE=off");
        vt.start({dox_bin("embedview")}, env, dir);
        ASSERT_TRUE(enter_pager(vt));
    }
    // For keys whose result stays on the screen. Where a box comes and goes by itself, the tests
    // use vt.send() with a wait instead, so as not to miss it.
    void key(const std::string& k, int quiet = 80) {
        vt.send(k);
        vt.settle(quiet);
    }
    bool dialog_open() { return vt.text(11, 25, 32) == "Enter text string to search for:"; }
    // top_line once it is `want` (or whatever it is after 3 s).
    int top_is(int want) {
        // The wait's result is dropped on purpose: the caller compares the returned line, so a
        // failure shows the line actually reached.
        vt.wait_until([&] { return top_line() == want; }, 3000);
        return top_line();
    }
    // All 22 rows must match, so a page half drawn or covered by a dialog or box gives -1. If two
    // places in the manual looked the same, the first would be returned.
    int top_line() {
        // The document line in text row 1, found by its text.
        std::string row = trimmed(vt.row_text(4));
        for (size_t i = 0; i + 21 < doc.size(); ++i) {
            bool all = true;
            for (size_t r = 0; r < 22 && all; ++r) all = trimmed(vt.row_text(4 + static_cast<int>(r))) == doc[i + r];
            if (all) return static_cast<int>(i);
        }
        return -1;
    }
    // Checks that every occurrence in the shown page is highlighted, and
    // nothing else; returns the number of highlights.
    int check_highlights(int p, const std::string& pat, bool cs) {
        // Offset c in a converted line is taken as screen column c + 1, so a hit must end within
        // 80 columns. The pattern must not be empty, or the find loop would never advance.
        int count = 0;
        for (int r = 0; r < 22; ++r) {
            std::string line = to_cp437(doc[static_cast<size_t>(p + r)]);
            std::string hay = cs ? line : upper(line), needle = cs ? pat : upper(pat);
            std::vector<bool> lit(80, false);
            // Goes on after the whole hit, so hits do not overlap: "aa" in "aaaa" counts 2, not 3.
            for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + needle.size())) {
                for (size_t k = 0; k < needle.size(); ++k) lit[at + k] = true;
                ++count;
            }
            for (int c = 0; c < 80; ++c) {
                VtCell cell = vt.cell(4 + r, c + 1);
                // Background 4 is a highlight and 1 the plain text; testing every column also
                // catches a highlight that is too long or left behind.
                EXPECT_EQ(cell.bg, lit[static_cast<size_t>(c)] ? 4 : 1) << "page " << p << " row " << r << " col " << c + 1;
            }
        }
        return count;
    }
    TempDir tmp{"search"};
    // Initialised from tmp, so it must be declared after it. vt comes later still and is therefore
    // destroyed before the folder object.
    const std::string dir = tmp.path();
    VtSession vt;
    // Trimmed lines, for comparing with trimmed screen rows; the print tests read the file again
    // to get its lines untrimmed.
    std::vector<std::string> doc = manual();
};

TEST_F(Search, FirstDialog) {
    open_pager();
    key(term_key(SCAN_F1));
    ASSERT_TRUE(dialog_open());
    EXPECT_EQ(vt.text(14, 30, 22), "Case-sensitive search?");
    // The setting in force is written in capitals: here NO, the default.
    EXPECT_EQ(vt.text(15, 36, 3), "yes");
    EXPECT_EQ(vt.text(15, 41, 2), "NO");
    EXPECT_EQ(vt.cell(15, 36).fg, 0);
    EXPECT_EQ(vt.cell(15, 36).bg, 7);
    EXPECT_EQ(vt.cell(15, 41).fg, 14);
    EXPECT_EQ(vt.cell(15, 41).bg, 1);
    // Columns 25 to 56 are 32 cells, the same width as the prompt above the field.
    for (int c = 25; c <= 56; ++c) {
        EXPECT_EQ(vt.cell(12, c).text, "\xe2\x96\x91") << c;  // an empty field of ░
        EXPECT_EQ(vt.cell(12, c).bg, 1) << c;
    }
    for (int c = 21; c <= 60; ++c) {
        EXPECT_EQ(vt.cell(10, c).text, "\xe2\x96\x80");
        EXPECT_EQ(vt.cell(16, c).text, "\xe2\x96\x84");
    }
    EXPECT_TRUE(vt.cursor_visible());
    EXPECT_EQ(vt.cursor_row(), 12);
    EXPECT_EQ(vt.cursor_col(), 25);
}

TEST_F(Search, EscInTheFieldsPutsTheScreenBack) {
    open_pager();
    // Leaves the first page, so that the final checks tell a restored page from one drawn anew at
    // the top.
    key(term_key(SCAN_PGDN));
    std::vector<std::string> before;
    for (int r = 1; r <= 25; ++r) before.push_back(vt.row_text(r));
    key(term_key(SCAN_F1));
    key("abc");
    EXPECT_EQ(vt.text(12, 25, 3), "abc");
    key("\r");  // to the YES/NO field
    key(term_key(SCAN_ESC));  // back to the text, the setting as it was
    EXPECT_TRUE(dialog_open());
    EXPECT_EQ(vt.text(15, 41, 2), "NO");
    EXPECT_EQ(vt.text(12, 25, 3), "abc");
    key("\r");
    key("x");   // toggles to YES
    EXPECT_EQ(vt.text(15, 36, 3), "YES");
    key(term_key(SCAN_ESC));  // Esc itself toggles nothing
    EXPECT_EQ(vt.text(15, 36, 3), "YES");
    EXPECT_EQ(vt.text(12, 25, 3), "abc");
    key(term_key(SCAN_ESC));  // closes the dialog
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(vt.row_text(r), before[static_cast<size_t>(r - 1)]) << "row " << r;
    EXPECT_FALSE(vt.cursor_visible());
    EXPECT_EQ(top_is(22), 22);
}

TEST_F(Search, PagesWithHitsInTurnThenEndOfSearch) {
    open_pager();
    const std::string pat = "manual";
    key(term_key(SCAN_F1));
    key(pat + "\r");
    // The first Enter only moved to the YES/NO field; this one accepts NO and starts the search.
    key("\r", 150);
    std::vector<int> want;
    for (int p : schedule(0))
        if (page_has(doc, p, pat, false)) want.push_back(p);
    ASSERT_GE(want.size(), 2u) << "the manual should mention itself on several pages";
    EXPECT_EQ(vt.text(2, 2, 15), "[ SEARCH MODE ]");
    for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(top_is(want[i]), want[i]) << "page " << i;
        EXPECT_GT(check_highlights(want[i], pat, false), 0);
        // The space on the last page with a hit brings up the box instead of another page, so it
        // gets a longer settling time.
        key(" ", i + 1 == want.size() ? 300 : 80);
    }
    // The box: centred on row 12, with the bell, then the page where the
    // search began.
    ASSERT_TRUE(vt.wait_text(12, 31, "  End of Search!  "));
    EXPECT_GE(vt.bells(), 1);
    EXPECT_EQ(vt.cell(11, 31).text, "\xe2\x96\x80");
    // "Quit" back in the top bar in place of the search mode text shows that the box has gone and
    // the pager reads keys again.
    ASSERT_TRUE(vt.wait_until([&] { return vt.text(2, 2, 4) == "Quit"; }, 3000));
    vt.settle(100);
    EXPECT_EQ(top_is(0), 0);
    EXPECT_EQ(vt.cell(4, 1).bg, 1);
}

TEST_F(Search, EscOnAPageWithHitsStaysThere) {
    open_pager();
    key(term_key(SCAN_F1));
    key("viewer\r");
    key("\r");
    vt.wait_until([&] { return !dialog_open() && top_line() >= 0; }, 3000);
    int first = top_line();
    ASSERT_GE(first, 0);
    key(" ");
    vt.wait_until([&] { return top_line() != first; }, 3000);
    int second = top_line();
    // Also catches a page that was never recognised: first is at least 0, so a second of -1 fails
    // here.
    ASSERT_GT(second, first);
    key(term_key(SCAN_ESC));
    EXPECT_EQ(vt.text(2, 2, 4), "Quit");
    EXPECT_EQ(top_is(second), second);
    for (int r = 4; r <= 25; ++r) EXPECT_EQ(vt.cell(r, 1).bg, 1) << "no highlight left, row " << r;
}

TEST_F(Search, CaseSensitiveAndFromTheMiddle) {
    open_pager();
    // Down 100 lines, then a case-sensitive search for "DoX".
    std::string downs;
    // Sent as one string, so the pager has to work through 100 queued keys without losing one.
    for (int i = 0; i < 100; ++i) downs += term_key(SCAN_DOWN);
    key(downs, 150);
    ASSERT_EQ(top_is(100), 100);
    key(term_key(SCAN_F1));
    key("DoX\r");
    key("y");  // YES
    key("\r");
    std::vector<int> want;
    for (int p : schedule(100))
        if (page_has(doc, p, "DoX", true)) want.push_back(p);
    if (want.empty()) {
        ASSERT_TRUE(vt.wait_text(12, 31, "  End of Search!  "));
        return;
    }
    ASSERT_EQ(top_is(want[0]), want[0]);
    EXPECT_GE(want[0], 100) << "pages before the start are never searched";
    check_highlights(want[0], "DoX", true);
    key(term_key(SCAN_ESC));
    // The next dialog keeps the last setting and text.
    key(term_key(SCAN_F1));
    EXPECT_EQ(vt.text(15, 36, 3), "YES");
    EXPECT_EQ(vt.text(12, 25, 3), "DoX");
    key(term_key(SCAN_ESC));
}

TEST_F(Search, LastPageIsTestedTwiceAndAKeyDuringTheBoxIsKept) {
    open_pager();
    key(term_key(SCAN_END));
    ASSERT_EQ(top_is(216), 216);
    // A word on the last page.
    std::string word;
    // Takes five characters from the first lower-case letter of a line that has that many left, so
    // the test does not depend on the manual's wording. The piece may contain spaces.
    for (int i = 216; i < 238 && word.empty(); ++i) {
        const std::string& l = doc[static_cast<size_t>(i)];
        size_t a = l.find_first_of("abcdefghijklmnopqrstuvwxyz");
        if (a != std::string::npos && l.size() >= a + 5) word = l.substr(a, 5);
    }
    ASSERT_FALSE(word.empty());
    key(term_key(SCAN_F1));
    key(word + "\r");
    key("\r");
    EXPECT_EQ(top_is(216), 216);
    // schedule(216) is {216, 216}: this space moves to the second visit of the same page, and the
    // next one ends the search.
    key(" ");
    EXPECT_EQ(top_is(216), 216) << "the last page is shown a second time";
    EXPECT_EQ(vt.text(2, 2, 15), "[ SEARCH MODE ]");
    vt.send(" ");
    ASSERT_TRUE(vt.wait_text(12, 31, "  End of Search!  "));
    vt.send(term_key(SCAN_UP));  // pressed while the box is up
    ASSERT_TRUE(vt.wait_until([&] { return vt.text(2, 2, 4) == "Quit"; }, 3000));
    vt.settle(150);
    EXPECT_EQ(top_is(215), 215) << "the Up pressed during the box is read afterwards";
}

TEST_F(Search, PrintSendsTheWholeDocument) {
    TempDir prn("prn");
    std::string out = prn.file("printer.out");
    open_pager({"DOX_PRINTER=" + out});
    key(term_key(SCAN_PGDN));
    std::vector<std::string> before;
    for (int r = 1; r <= 25; ++r) before.push_back(vt.row_text(r));
    key(term_key(SCAN_F2), 300);
    // The expected stream is one carriage return, then every line in CP437 followed by line feed
    // and carriage return, and a form feed at the end.
    std::string want = "\r";
    for (const auto& l : text_lines(source_path("embedview/manual.txt"))) want += to_cp437(l) + "\n\r";
    want += "\x0c";
    // EXPECT_TRUE instead of EXPECT_EQ, so that a failure prints two sizes and not the whole
    // manual twice.
    EXPECT_TRUE(read_file(out) == want) << "printer bytes differ: " << read_file(out).size() << " vs " << want.size();
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(vt.row_text(r), before[static_cast<size_t>(r - 1)]) << "row " << r;
}

TEST_F(Search, PrinterNotReadyGetsNothing) {
    TempDir prn("prn");
    // The parent folders do not exist, so the file cannot be created; that is what makes the
    // printer not ready.
    std::string out = prn.file("no/such/dir/printer.out");
    open_pager({"DOX_PRINTER=" + out});
    std::vector<std::string> before;
    for (int r = 1; r <= 25; ++r) before.push_back(vt.row_text(r));
    vt.send(term_key(SCAN_F2));
    ASSERT_TRUE(vt.wait_text(12, 29, "  Printer not ready!  "));
    EXPECT_TRUE(vt.wait_until([&] { return vt.bells() >= 1; }));
    // before[11] is screen row 12, where the box was; its old text coming back means the box has
    // closed.
    ASSERT_TRUE(vt.wait_until([&] { return vt.row_text(12) == before[11]; }, 3000));
    vt.settle(100);
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(vt.row_text(r), before[static_cast<size_t>(r - 1)]) << "row " << r;
    EXPECT_FALSE(std::filesystem::exists(out));
}

// Leaves out the form feed, so that the start of a print that was cut short can be compared with
// it directly.
std::string printed_manual() {
    std::string full = "\r";
    for (const auto& l : text_lines(source_path("embedview/manual.txt"))) full += to_cp437(l) + "\n\r";
    return full;
}

// A slow printer: a FIFO whose buffer is as small as the system allows,
// read 64 bytes every 20 ms by a thread of the test until the form feed.
class SlowPrinter {
public:
    // Must be built before the pager prints: the FIFO then exists and has a reader when the
    // program opens it.
    explicit SlowPrinter(const std::string& path) : path_(path) {
        mkfifo(path.c_str(), 0600);
        // Without O_NONBLOCK this open would wait for a writer, and the reads could block past the
        // deadline.
        fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
        // Once the buffer is full the writer has to wait for the reader, about 3200 bytes a second
        // at most, which leaves time to press Ctrl-X during the print.
        fcntl(fd_, F_SETPIPE_SZ, 4096);
        // Started in the constructor's body, when the mutex, the text and the flag declared after
        // reader_ already exist.
        reader_ = std::thread([this] {
            const int64_t end = monotonic_ms() + 30000;
            char buf[64];
            // got_ is read without the lock here because this thread is the only one that changes
            // it.
            while (monotonic_ms() < end && (got_.empty() || got_.back() != '\x0c')) {
                ssize_t n = ::read(fd_, buf, sizeof buf);
                // 0 (no writer) and -1 (nothing to read yet) are both passed over, and the loop
                // tries again after the sleep.
                if (n > 0) {
                    std::lock_guard<std::mutex> lock(m_);
                    got_.append(buf, static_cast<size_t>(n));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            // Also set when the 30 seconds run out, so done() alone does not prove that a form
            // feed came; the test checks the last byte itself.
            done_ = true;
        });
    }
    ~SlowPrinter() {
        // Joined before the descriptor is closed, as the thread reads from it. With no form feed
        // this can wait until the deadline.
        reader_.join();
        ::close(fd_);
    }
    bool done() const { return done_; }
    std::string got() {
        std::lock_guard<std::mutex> lock(m_);
        return got_;
    }

private:
    std::string path_;
    int fd_ = -1;
    std::thread reader_;
    std::mutex m_;
    std::string got_;
    std::atomic<bool> done_{false};
};

TEST_F(Search, CtrlXStopsPrintingAfterTheCurrentLine) {
    TempDir prn("prn");
    // Declared after prn, so the reader thread has ended before the folder object is destroyed.
    SlowPrinter printer(prn.file("lp"));
    open_pager({"DOX_PRINTER=" + prn.file("lp")});
    vt.send(term_key(SCAN_F2));
    ASSERT_TRUE(vt.wait_until([&] { return vt.text(12, 21, 39) == "  Now Printing... Press [^X] to Abort  "; }));
    vt.send(std::string(1, KEY_CTRL_X));
    ASSERT_TRUE(vt.wait_until([&] { return printer.done(); }, 30000));
    // Looks at both places, as the top bar and the box need not be redrawn in the same moment.
    ASSERT_TRUE(vt.wait_until([&] { return vt.text(2, 2, 4) == "Quit" && vt.text(12, 21, 5) != "  Now"; }, 5000));
    std::string got = printer.got();
    std::string full = printed_manual();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), '\x0c') << "the form feed is still sent";
    EXPECT_LT(got.size(), full.size()) << "the print stopped early";
    // Drops the form feed, which would not match at this point of the full text.
    std::string sent = got.substr(0, got.size() - 1);
    EXPECT_EQ(full.compare(0, sent.size(), sent), 0) << "what was sent is the start of the document";
    // Three bytes are the least for one line, an empty one: the opening carriage return plus
    // "\n\r". It means at least one line went out.
    EXPECT_GE(sent.size(), 3u);
    EXPECT_EQ(sent.substr(sent.size() - 2), "\n\r") << "it stops at the end of a line";
}

TEST_F(Search, CtrlXTypedAheadStillLetsTheFirstLineGoOut) {
    TempDir prn("prn");
    std::string out = prn.file("printer.out");
    open_pager({"DOX_PRINTER=" + out});
    // Ctrl-X is already waiting when printing begins, so a single printed line shows that the key
    // is acted on after a line and not before the first.
    vt.send(term_key(SCAN_F2) + static_cast<char>(KEY_CTRL_X));  // in one go
    // The closing form feed marks the end of the print, so the exact comparison below does not run
    // on a half-written file.
    ASSERT_TRUE(vt.wait_until([&] { return !read_file(out).empty() && read_file(out).back() == '\x0c'; }, 5000));
    std::string first = text_lines(source_path("embedview/manual.txt"))[0];
    EXPECT_EQ(read_file(out), "\r" + to_cp437(first) + "\n\r\x0c");
}

}  // namespace
