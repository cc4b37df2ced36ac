// Printing the document from the pager (F2) to a file destination.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tests/embedview/harness.h"

namespace {

// Sends the print output to a file in a temporary folder, so a test can compare the exact bytes
// and gate its events on how far the printing has come.
class PrintTest : public EvTest {
  protected:
    void SetUp() override {
        EvTest::SetUp();
        out = dir.file("printer.out");
        setenv("DOX_PRINTER", out.c_str(), 1);
    }
    // The environment belongs to the whole process, so the variable would otherwise reach tests
    // that run later.
    void TearDown() override { unsetenv("DOX_PRINTER"); }

    // Bytes sent for lines 0 .. count-1: 13, each line with 10 13, then 12.
    static std::string sent(size_t count) {
        std::string bytes = "\r";
        const std::vector<std::string> lines = ev_doc_lines();
        for (size_t i = 0; i < count && i < lines.size(); ++i) bytes += lines[i] + "\n\r";
        return bytes + "\f";
    }

    // True once the destination holds n lines or ends with the form feed.
    std::function<bool()> lines_out(size_t n) const {
        // The path is copied into the gate, which then does not depend on the fixture. The file is
        // read again at each call because it grows between waits.
        const std::string path = out;
        return [path, n] {
            const std::string bytes = read_file(path);
            size_t lines = 0;
            for (size_t at = bytes.find("\n\r"); at != std::string::npos;
                 at = bytes.find("\n\r", at + 2)) {
                ++lines;
            }
            return lines >= n;
        };
    }
    std::function<bool()> form_feeds_out(size_t n) const {
        const std::string path = out;
        return [path, n] {
            const std::string bytes = read_file(path);
            // Each print ends with one form feed and the document holds none, so the count is the
            // number of prints finished.
            return static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\f')) >= n;
        };
    }

    EvTempDir dir;
    std::string out;
};

TEST_F(PrintTest, SendsEveryLineAndShowsTheWindowWhileItPrints) {
    const std::vector<EvEvent> events = ev_viewer({
        ev_ext(SCAN_F2),
        ev_when(ev_probe("printing"), lines_out(1)),
        ev_when(ev_probe("printed"), form_feeds_out(1)),
    });
    EvRun run = ev_run(events);
    ASSERT_EQ(run.status, 0) << "events used: " << run.events_used;
    ASSERT_EQ(run.events_used, events.size());
    EXPECT_EQ(read_file(out), sent(ev_doc_lines().size()));

    // While it prints: the window on rows 11-13, columns 21-59.
    const EvStep& printing = run.at("printing");
    EXPECT_EQ(ev_text_at(printing, 21, 12, 39), "  Now Printing... Press [^X] to Abort  ");
    for (int col = 21; col <= 59; ++col) {
        EXPECT_EQ(ev_char(printing, col, 11), 0xDF);
        EXPECT_EQ(ev_attr(printing, col, 11), 0x7F);
        EXPECT_EQ(ev_attr(printing, col, 12), 0x70);
        EXPECT_EQ(ev_char(printing, col, 13), 0xDC);
        EXPECT_EQ(ev_attr(printing, col, 13), 0x78);
    }
    // Afterwards the pager's screen is back as it was before F2.
    EXPECT_EQ(run.at("printed").screen, run.at("pager").screen);
}

TEST_F(PrintTest, CtrlXStopsAfterTheLineBeingSent) {
    struct Case {
        const char* name;
        std::vector<EvEvent> during;  // events after F2
        size_t lines;                 // lines that go out
    };
    const std::vector<Case> cases = {
        {"Ctrl-X while line 5 is sent", {ev_when(ev_key(KEY_CTRL_X), lines_out(6))}, 6},
        {"Ctrl-X typed at once", {ev_key(KEY_CTRL_X)}, 1},
        {"other keys are dropped, one after each line", {ev_text("ab\x18")}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headless_reset();
        headless_set_mouse_setup(0);
        // The cases share one file. Output left by the case before would open the gates below too
        // early.
        ASSERT_TRUE(write_file(out, ""));
        std::vector<EvEvent> pager = {ev_ext(SCAN_F2)};
        pager.insert(pager.end(), c.during.begin(), c.during.end());
        // Holds back the ESC that leaves the pager until the print has ended; given earlier, it
        // could be dropped like the other keys.
        pager.push_back(ev_when(ev_probe(), form_feeds_out(1)));
        const std::vector<EvEvent> events = ev_viewer(pager);
        EvRun run = ev_run(events);
        ASSERT_EQ(run.status, 0) << "events used: " << run.events_used;
        EXPECT_EQ(run.events_used, events.size());
        EXPECT_EQ(read_file(out), sent(c.lines));
        // The window has gone again.
        EXPECT_EQ(run.at("leave").screen, run.at("pager").screen);
    }
}

TEST_F(PrintTest, ASecondPrintSendsTheWholeDocumentAgain) {
    const std::vector<EvEvent> events = ev_viewer({
        ev_ext(SCAN_F2),
        ev_when(ev_ext(SCAN_F2), form_feeds_out(1)),
        ev_when(ev_probe(), form_feeds_out(2)),
    });
    EvRun run = ev_run(events);
    ASSERT_EQ(run.status, 0) << "events used: " << run.events_used;
    const std::string once = sent(ev_doc_lines().size());
    // The file is not emptied in between, so the second print must add to the first and not
    // replace it.
    EXPECT_EQ(read_file(out), once + once);
}

// A printer that is not ready, or one that fails on the way: the message
// box for 1.5 s with the bell, then the pager's screen as it was.
TEST_F(PrintTest, APrinterThatIsNotReadyGetsNothing) {
    struct Case {
        const char* name;
        std::string destination;
        bool check_nothing_sent;
    };
    // The first two destinations cannot be opened for writing. /dev/full can be opened, but its
    // writes fail for lack of space, so there the error comes only once bytes are sent.
    const Case cases[] = {
        {"a folder", dir.path(), false},
        {"a file in a missing folder", dir.file("missing/printer.out"), true},
        {"a device that fails every write", "/dev/full", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headless_reset();
        headless_set_mouse_setup(0);
        setenv("DOX_PRINTER", c.destination.c_str(), 1);
        const std::vector<EvEvent> events =
            ev_viewer({ev_ext(SCAN_F2), ev_probe("box"), ev_when(ev_probe("after"), ev_clock_moved())});
        EvRun run = ev_run(events);
        ASSERT_EQ(run.status, 0) << "events used: " << run.events_used;
        ASSERT_EQ(run.events_used, events.size());
        const EvStep& before = run.at("pager");
        const EvStep& box = run.at("box");  // during the box's delay
        const EvStep& after = run.at("after");
        EXPECT_EQ(ev_text_at(box, 29, 12, 22), "  Printer not ready!  ");
        EXPECT_EQ(ev_attr(box, 29, 12), 0x70);
        EXPECT_EQ(after.clock_ms - before.clock_ms, 1500u);
        // Only what was written since the pager was shown; the box must add a single bell and
        // nothing else.
        const std::string console = headless_console().substr(before.console_size);
        EXPECT_EQ(console, "\a");
        EXPECT_EQ(after.screen, before.screen);
        if (c.check_nothing_sent) {
            EXPECT_EQ(read_file(c.destination), "");
        }
    }
}

}  // namespace
