// The pager, the search and the export on documents of other sizes; this
// file is built once per size (EV_DOC_LINES).
#include "tests/embedview/harness.h"

namespace {

// Checks a viewer fed scripted events against expectations that depend on one compile-time line
// count. A table supplies the first page's percentage and the top lines for each size, while the
// search test works out its own list of pages. The tests look at the state after setup, the first
// page, the moves, the search and, in the build for zero lines, the export. Apart from the state
// test, each runs a whole script first and then inspects the steps it recorded by name.
class SizesTest : public EvTest {};

constexpr int LINES = EV_DOC_LINES;

struct SizeCase {
    int lines;
    const char* first_percent;
    // top_line after Down, Up, PgDn, PgUp, End, Home in this order.
    int16_t tops[6];
};

// The furthest top line is lines - 22, or 0 if all fits: 41 lines stop at 19, 23 lines at 1. The
// percentages agree with the last visible index over the last index, cut to a whole number: 21 of
// 40 gives 52, 21 of 22 gives 95.
const SizeCase size_cases[] = {
    {41, " 52", {1, 0, 19, 0, 19, 0}}, {23, " 95", {1, 0, 1, 0, 1, 0}},
    {22, "100", {0, 0, 0, 0, 0, 0}},   {21, "100", {0, 0, 0, 0, 0, 0}},
    {2, "100", {0, 0, 0, 0, 0, 0}},    {1, "100", {0, 0, 0, 0, 0, 0}},
    {0, "100", {0, 0, 0, 0, 0, 0}},
};

const SizeCase& this_size() {
    for (const SizeCase& c : size_cases) {
        if (c.lines == LINES) return c;
    }
    // A size without a row fails the test here; the first row is returned only so that the
    // reference stays valid.
    ADD_FAILURE() << "no case for " << LINES << " lines";
    return size_cases[0];
}

TEST_F(SizesTest, DocumentState) {
    embedview_setup();
    EXPECT_EQ(line_count, LINES);
    // For the empty document this is -1, not 0.
    EXPECT_EQ(last_line, LINES - 1);
    EXPECT_EQ(page_lines, LINES < 22 ? LINES : 22);
}

TEST_F(SizesTest, FirstPageAndRowsBelowTheDocument) {
    EvRun run = ev_run(ev_viewer({}));
    ASSERT_EQ(run.status, 0) << "events used: " << run.events_used;
    const EvStep& s = run.at("pager");
    EXPECT_EQ(ev_text_at(s, 77, 2, 3), this_size().first_percent);
    const std::vector<std::string> lines = ev_doc_lines();
    for (int row = 4; row <= 25; ++row) {
        const int i = row - 4;
        const std::string line = i < LINES ? lines[i] : "";
        // The padding is an unsigned subtraction, so a document line must not be longer than 80
        // characters.
        EXPECT_EQ(ev_text_at(s, 1, row, 80), line + std::string(80 - line.size(), ' ')) << row;
        for (int col = 1; col <= 80; ++col) ASSERT_EQ(ev_attr(s, col, row), 0x1E) << row;
    }
}

TEST_F(SizesTest, MovesNearBothEnds) {
    const uint8_t keys[] = {SCAN_DOWN, SCAN_UP, SCAN_PGDN, SCAN_PGUP, SCAN_END, SCAN_HOME};
    std::vector<EvEvent> events;
    for (uint8_t k : keys) events.push_back(ev_ext(k));
    EvRun run = ev_run(ev_viewer(ev_each("moved", events)));
    ASSERT_EQ(run.status, 0) << "events used: " << run.events_used;
    for (size_t k = 0; k < std::size(keys); ++k) {
        EXPECT_EQ(run.at("moved", k).top_line, this_size().tops[k]) << "after key " << k;
        // A document that fits the text area never moves or redraws.
        if (LINES <= 22) {
            EXPECT_EQ(run.at("moved", k).screen, run.at("pager").screen);
        }
    }
}

TEST_F(SizesTest, SearchTestsTheLastPageTwoTimes) {
    // Every line but those of the 238-line document holds "Line"; the pages
    // shown are the first, repeated when it is also the last.
    std::vector<int> shown_tops;
    // A document of one page is searched as first and as last page, so the same top comes twice.
    // With 0 lines the list stays empty and the end box follows without a page.
    if (LINES >= 1 && LINES <= 22) shown_tops = {0, 0};
    if (LINES == 23) shown_tops = {0, 1};
    if (LINES == 41) shown_tops = {0, 19};
    std::vector<EvEvent> events = {ev_ext(SCAN_F1), ev_text("line\r"), ev_key('\r')};
    // One key per expected page, so the script also fixes how many pages the search stops at.
    for (size_t k = 0; k < shown_tops.size(); ++k) events.push_back(ev_named("page", ev_key(' ')));
    events.push_back(ev_probe("box"));
    events.push_back(ev_when(ev_probe(), ev_clock_moved()));
    EvRun run = ev_run(ev_viewer(events));
    ASSERT_EQ(run.status, 0) << "events used: " << run.events_used;
    const std::vector<std::string> lines = ev_doc_lines();
    for (size_t k = 0; k < shown_tops.size(); ++k) {
        const EvStep& page = run.at("page", k);
        EXPECT_EQ(ev_text_at(page, 1, 4, 8), lines[shown_tops[k]].substr(0, 8)) << k;
        // The plain page has 0x1E in this cell, so 0x4E shows that the hit is marked.
        EXPECT_EQ(ev_attr(page, 1, 4), 0x4E);
    }
    const EvStep& box = run.at("box");
    EXPECT_EQ(ev_text_at(box, 31, 12, 18), "  End of Search!  ");
}

#if EV_DOC_LINES == 0
TEST_F(SizesTest, AnEmptyDocumentExportsAnEmptyFile) {
    EvTempDir dir;
    EvRun run = ev_run({ev_ext(SCAN_DOWN), ev_key('\r'), ev_named("done", ev_key(' ')), ev_key('x')});
    ASSERT_EQ(run.status, 0) << "events used: " << run.events_used;
    EXPECT_EQ(read_file(dir.file("ASCII.DOX")), "");
    const EvStep& shown = run.at("done");
    EXPECT_EQ(ev_text_at(shown, 1, 1, 31), "Creating ASCII DoX... All Done!");
    EXPECT_EQ(ev_text_at(shown, 1, 2, 39), "ASCII.DOX Created in current directory.");
    EXPECT_EQ(ev_text_at(shown, 1, 4, 29), "[ Press any key to continue ]");
}
#endif

}  // namespace
