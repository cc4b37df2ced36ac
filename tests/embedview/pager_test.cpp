// The pager on a document of 238 lines (last_line 237).
#include <cstring>

#include "tests/embedview/harness.h"

namespace {

class PagerTest : public EvTest {};

std::string padded(const std::string& line) {
    // The line must not be longer than 80 characters, or the unsigned subtraction wraps round.
    return line + std::string(80 - line.size(), ' ');
}

// The text area shows lines first .. first + 21 in yellow on blue.
void expect_page(const EvStep& s, int first) {
    const std::vector<std::string> lines = ev_doc_lines();
    for (int row = 4; row <= 25; ++row) {
        EXPECT_EQ(ev_text_at(s, 1, row, 80), padded(lines[first + row - 4])) << "row " << row;
        // Blank cells are checked too. The ASSERT leaves this helper at the first wrong colour, so
        // one bad page does not report up to 1760 cells; the calling test goes on.
        for (int col = 1; col <= 80; ++col) ASSERT_EQ(ev_attr(s, col, row), 0x1E);
    }
}

std::string percent(const EvStep& s) {
    return ev_text_at(s, 77, 2, 3);
}

TEST_F(PagerTest, StatusBarCellByCell) {
    EvRun run = ev_run(ev_viewer({}));
    ASSERT_EQ(run.status, 0) << "events used: " << run.events_used;
    const EvStep& s = run.at("pager");
    // The pieces cover columns 1 to 80 without a gap, so every cell of the row is checked for both
    // character and colour.
    const struct {
        int from, to;
        const char* text;
        uint8_t attr;
    } pieces[] = {
        {1, 6, " Quit ", 0x70},
        {7, 9, "ESC", 0x74},
        {10, 17, "\xB3Search ", 0x70},
        {18, 19, "F1", 0x74},
        {20, 26, "\xB3Print ", 0x70},
        {27, 28, "F2", 0x74},
        {29, 37, "\xB3 Scroll ", 0x70},
        {38, 67, "[Mouse \x18 \x19 PgUp-PgDn Home-End]", 0x74},
        {68, 76, " \xB3% Read ", 0x70},
        {77, 79, "  9", 0x70},
        {80, 80, " ", 0x70},
    };
    for (const auto& p : pieces) {
        // Checks the table itself: a text must be as long as its column range, for example 38 to
        // 67 for 30 characters.
        ASSERT_EQ(std::strlen(p.text), static_cast<size_t>(p.to - p.from + 1));
        EXPECT_EQ(ev_text_at(s, p.from, 2, p.to - p.from + 1), p.text);
        for (int col = p.from; col <= p.to; ++col) {
            EXPECT_EQ(ev_attr(s, col, 2), p.attr) << "column " << col;
        }
    }
    for (int col = 1; col <= 80; ++col) {
        EXPECT_EQ(ev_char(s, col, 1), 0xDF);
        EXPECT_EQ(ev_attr(s, col, 1), 0x7F);
        EXPECT_EQ(ev_char(s, col, 3), 0xDC);
        EXPECT_EQ(ev_attr(s, col, 3), 0x78);
    }
    expect_page(s, 0);
    // The text has more characters than the row has columns, so the cell checks above do not
    // settle its length.
    EXPECT_EQ(std::strlen(status_text), 110u);
}

TEST_F(PagerTest, PercentageAndPageAfterKeys) {
    // The percentages fit (top + 22) * 100 / 237 rounded down: top 0 gives 9, top 22 gives 18 and
    // top 194 gives 91. Top 215 already gives 237 * 100 / 237 = 100, which is why one line up from
    // the end still shows 100.
    const struct {
        const char* name;
        std::vector<EvEvent> keys;
        int top;
        const char* shown;
    } cases[] = {
        {"first page", {}, 0, "  9"},
        {"a page on", {ev_ext(SCAN_PGDN)}, 22, " 18"},
        {"End", {ev_ext(SCAN_END)}, 216, "100"},
        {"End, then Up", {ev_ext(SCAN_END), ev_ext(SCAN_UP)}, 215, "100"},
        {"PgDn, Down, Home", {ev_ext(SCAN_PGDN), ev_ext(SCAN_DOWN), ev_ext(SCAN_HOME)}, 0, "  9"},
        {"End, PgUp", {ev_ext(SCAN_END), ev_ext(SCAN_PGUP)}, 194, " 91"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole test, not for each case, so the headless PC is reset here.
        headless_reset();
        headless_set_mouse_setup(0);
        EvRun run = ev_run(ev_viewer(c.keys));
        ASSERT_EQ(run.status, 0) << "events used: " << run.events_used;
        // This step is taken when all keys of the case have been handled and ESC has not yet been
        // given, so it shows the page they led to.
        const EvStep& s = run.at("leave");
        EXPECT_EQ(s.top_line, c.top);
        EXPECT_EQ(percent(s), c.shown);
        expect_page(s, c.top);
    }
}

TEST_F(PagerTest, PageMovesNearBothEnds) {
    using Move = void (*)();
    // The last page starts at 238 - 22 = 216. From 193 and 194 a full step of 22 still fits, while
    // 200 + 22 = 222 is cut to 216. Going up, 22 lands exactly on 0, and 5 - 22 is cut to 0.
    const struct {
        const char* name;
        Move move;
        int16_t from, to;
    } cases[] = {
        {"PgDn from 0", pager_page_down, 0, 22},
        {"PgDn from 193", pager_page_down, 193, 215},
        {"PgDn from 194", pager_page_down, 194, 216},
        {"PgDn from 200", pager_page_down, 200, 216},
        {"PgUp from 23", pager_page_up, 23, 1},
        {"PgUp from 22", pager_page_up, 22, 0},
        {"PgUp from 5", pager_page_up, 5, 0},
        {"PgUp from 216", pager_page_up, 216, 194},
        {"Down from 0", pager_line_down, 0, 1},
        {"Down from 215", pager_line_down, 215, 216},
        {"Up from 1", pager_line_up, 1, 0},
        {"Up from 216", pager_line_up, 216, 215},
    };
    // The moves are called directly here, without embedview_main, so the setup has to be done by
    // the test.
    embedview_setup();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        top_line = c.from;
        // The page on the screen is made to match top_line first, because the move is judged by
        // both.
        pager_draw_page(top_line);
        c.move();
        EXPECT_EQ(top_line, c.to);
        expect_page(ev_now(), c.to);
    }
}

// Writes a mark into the text area and over the percentage; a redraw of
// the page or of the percentage would overwrite it.
void mark_screen(bool over_percent) {
    // Cells count from 0 here, unlike in ev_char: column 1 of row 10 is cell 720, and the
    // percentage in row 2 is cells 156 to 158.
    pc_text_store((10 - 1) * 80, '#', 0x4A);
    if (over_percent) {
        for (int col = 77; col <= 79; ++col) pc_text_store((2 - 1) * 80 + col - 1, 'X', 0x4A);
    }
}

TEST_F(PagerTest, GuardsChangeAndRedrawNothing) {
    const struct {
        const char* name;
        std::vector<EvEvent> to_place;
        std::vector<EvEvent> refused;
    } cases[] = {
        {"at the start", {}, {ev_ext(SCAN_HOME), ev_ext(SCAN_UP), ev_ext(SCAN_PGUP)}},
        {"on the last page", {ev_ext(SCAN_END)}, {ev_ext(SCAN_END), ev_ext(SCAN_DOWN), ev_ext(SCAN_PGDN)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        headless_reset();
        headless_set_mouse_setup(0);
        std::vector<EvEvent> keys = c.to_place;
        // Only the text area is marked. Whole screens are compared below, and a percentage
        // rewritten with the same digits must not count as a change.
        keys.push_back(ev_call([] { mark_screen(false); }));
        // The step of the call itself is taken before the mark is written, so a probe after it is
        // needed to record the marked screen.
        keys.push_back(ev_probe("marked"));
        const std::vector<EvEvent> refused = ev_each("refused", c.refused);
        keys.insert(keys.end(), refused.begin(), refused.end());
        EvRun run = ev_run(ev_viewer(keys));
        ASSERT_EQ(run.status, 0) << "events used: " << run.events_used;
        const EvStep& marked = run.at("marked");
        // Each key is compared with the same marked step, so a redraw by one key would also show
        // in the steps after it.
        for (size_t k = 0; k < c.refused.size(); ++k) {
            EXPECT_EQ(run.at("refused", k).screen, marked.screen) << "key " << k;
            EXPECT_EQ(run.at("refused", k).top_line, marked.top_line);
        }
    }
}

TEST_F(PagerTest, KeysOutsideTheTableOnlyRewriteThePercentage) {
    const std::vector<EvEvent> others = {ev_ext(SCAN_F3), ev_key('a'), ev_ext(SCAN_LEFT), ev_key('\r'),
                                         ev_key(' ')};
    std::vector<EvEvent> keys;
    for (const EvEvent& key : others) {
        // Marked anew before every key, since the key before has already put the digits back over
        // the mark.
        keys.push_back(ev_call([] { mark_screen(true); }));
        keys.push_back(ev_probe("marked"));
        keys.push_back(key);
        keys.push_back(ev_probe("after"));
    }
    EvRun run = ev_run(ev_viewer(keys));
    ASSERT_EQ(run.status, 0) << "events used: " << run.events_used;
    for (size_t k = 0; k < others.size(); ++k) {
        SCOPED_TRACE(k);
        const EvStep& marked = run.at("marked", k);
        const EvStep& after = run.at("after", k);
        EXPECT_EQ(percent(marked), "XXX");
        EXPECT_EQ(percent(after), "  9");
        // The mark in row 10 is still there, so the page was not redrawn, while the percentage
        // above was.
        EXPECT_EQ(ev_char(after, 1, 10), '#');
        EXPECT_EQ(after.top_line, 0);
    }
}

TEST_F(PagerTest, MouseMotionActsAsUpAndDown) {
    // Each reading gives at most one step, whatever the count; horizontal
    // motion and motion that ends level give none.
    headless_set_mouse_setup(3);
    const std::vector<EvEvent> moves = {
        ev_mouse(0, 1),   ev_mouse(0, 200), ev_mouse(0, -1),
        ev_mouse(0, -200), ev_mouse(0, -3),  ev_mouse(16, 0),
        ev_call([] {
            headless_push_mouse(0, 8);
            headless_push_mouse(0, -8);
        }),
        ev_mouse(-9, 5),
    };
    const int16_t tops[] = {1, 2, 1, 0, 0, 0, 0, 1};
    const std::vector<EvEvent> events = ev_viewer(ev_each("moved", moves));
    EvRun run = ev_run(events);
    ASSERT_EQ(run.status, 0) << "events used: " << run.events_used;
    ASSERT_EQ(run.events_used, events.size());
    for (size_t k = 0; k < moves.size(); ++k) {
        EXPECT_EQ(run.at("moved", k).top_line, tops[k]) << "after motion " << k;
    }

    // The same steps from the keyboard give the same screens.
    headless_reset();
    headless_set_mouse_setup(0);
    // A variable of the program, which SetUp clears separately from the headless PC; it is cleared
    // again so that the second run starts without the mouse.
    mouse_active = 0;
    EvRun keys = ev_run(ev_viewer(ev_each("moved", {ev_ext(SCAN_DOWN), ev_ext(SCAN_DOWN), ev_ext(SCAN_UP), ev_ext(SCAN_UP)})));
    ASSERT_EQ(keys.status, 0);
    // Only the first four motions have a matching key: down, down, up, up.
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(run.at("moved", k).screen, keys.at("moved", k).screen) << "step " << k;
    }
}

TEST_F(PagerTest, MotionDuringASearchArrivesAsOneStepAfterIt) {
    headless_set_mouse_setup(3);
    // F1, then motion while the dialog waits for its text, then ESC closes
    // the dialog without a search.
    EvRun run = ev_run(ev_viewer({ev_ext(SCAN_F1), ev_call([] {
                                      headless_push_mouse(0, 30);
                                      headless_push_mouse(0, 30);
                                  }),
                                  ev_named("dialog", ev_key(KEY_ESC)), ev_probe("closed")}));
    ASSERT_EQ(run.status, 0) << "events used: " << run.events_used;
    // The motion has been pushed but the dialog is still open, so the page has not moved. Once it
    // closes, both motions of 30 together make a single step down.
    EXPECT_EQ(run.at("dialog").top_line, 0);
    EXPECT_EQ(run.at("closed").top_line, 1);
}

}  // namespace
