// The main sequence: start menu, the two actions, closing screen, thanks
// line, exit status and the mouse calls at the end.
#include <cstring>

#include "embedview/screens.h"
#include "packscreen/packscreen.h"
#include "tests/embedview/harness.h"

namespace {

// Each test scripts a list of key events, hands it to ev_run, which plays the whole program, and
// then checks the screens recorded under step names such as "menu", "pager", "closing" and "end".
// Expected full screens come from unpacking the program's own packed data with decoded, while
// expect_bar and the thanks line helper check single cells. The headless console is shared state,
// so tests that run the program more than once reset it before each run. Status and, in most
// tests, the count of used events are checked along with the screens.
class FlowTest : public EvTest {};

// The screen a packed screen gives on a screen cleared to blanks in 07h.
std::vector<uint8_t> decoded(const uint8_t* packed, uint16_t length) {
    // The buffer covers PC_TEXT_CELLS_ALL cells while unpacking and is cut to PC_TEXT_CELLS
    // afterwards, because a vector comparison with EvStep::screen also compares the sizes.
    std::vector<uint8_t> cells(2 * PC_TEXT_CELLS_ALL);
    for (size_t i = 0; i < cells.size(); i += 2) {
        cells[i] = 0x20;
        cells[i + 1] = 0x07;
    }
    unpack_screen(packed, cells.data(), length);
    cells.resize(2 * PC_TEXT_CELLS);
    return cells;
}

// Changes only attribute bytes, so the label's characters stay. Rows and columns count from 1 and
// a cell takes two bytes, character first: row 18, column 28 is cell 17 * 80 + 27 = 1387, whose
// attribute is byte 2775.
void paint_bar(std::vector<uint8_t>* cells, int row, uint8_t attr) {
    for (int col = 28; col <= 49; ++col) (*cells)[2 * ((row - 1) * 80 + col - 1) + 1] = attr;
}

void expect_bar(const EvStep& s, int row, uint8_t attr) {
    for (int col = 28; col <= 49; ++col) {
        EXPECT_EQ(ev_attr(s, col, row), attr) << "row " << row << " column " << col;
    }
}

TEST_F(FlowTest, MenuShowsItsScreenWithTheBarOnTheViewer) {
    EvRun run = ev_run(ev_viewer({}));
    ASSERT_EQ(run.status, 0) << "events used: " << run.events_used;
    std::vector<uint8_t> expected = decoded(menu_screen, menu_screen_len);
    // The bar is painted onto the unpacked screen before the comparison, which covers every
    // character and attribute.
    paint_bar(&expected, 18, 0x1F);
    EXPECT_EQ(run.at("menu").screen, expected);
}

// With two entries, Up and Down both wrap: Down from row 19 goes to 18, and Up from row 18 goes to
// 19. Six moves from row 18 therefore end on row 18, which the Enter that follows relies on.
TEST_F(FlowTest, UpAndDownAlternateTheBar) {
    // Both keys toggle: after each key the bar is on the row given.
    const struct {
        uint8_t scan;
        int bar_row;
    } moves[] = {{SCAN_DOWN, 19}, {SCAN_DOWN, 18}, {SCAN_UP, 19}, {SCAN_UP, 18}, {SCAN_UP, 19}, {SCAN_DOWN, 18}};
    std::vector<EvEvent> keys;
    for (const auto& m : moves) keys.push_back(ev_ext(m.scan));
    std::vector<EvEvent> events = ev_each("moved", keys);
    events.push_back(ev_key('\r'));
    events.push_back(ev_named("pager", ev_key(KEY_ESC)));
    events.push_back(ev_key('x'));

    EvRun run = ev_run(events);
    ASSERT_EQ(run.status, 0) << "events used: " << run.events_used;
    // The exact count shows that no key ended the program early and none was left over, so the
    // steps read below belong to the keys they are named after.
    ASSERT_EQ(run.events_used, events.size());
    for (size_t k = 0; k < std::size(moves); ++k) {
        const EvStep& s = run.at("moved", k);
        SCOPED_TRACE(k);
        expect_bar(s, moves[k].bar_row, 0x1F);
        // The row the bar has left must be back in 0Ch, so a bar drawn on both rows fails.
        expect_bar(s, moves[k].bar_row == 18 ? 19 : 18, 0x0C);
        // The labels keep their characters.
        EXPECT_EQ(ev_text_at(s, 30, 18, 18), "Use our own viewer");
        EXPECT_EQ(ev_text_at(s, 31, 19, 16), "Create ASCII DoX");
    }
    // The last move put the bar on the viewer, so Enter ran the pager.
    EXPECT_EQ(ev_text_at(run.at("pager"), 2, 2, 4), "Quit");
}

TEST_F(FlowTest, OtherKeysAtTheMenuChangeNothing) {
    const std::vector<EvEvent> keys = {ev_key(KEY_ESC),      ev_key('a'),     ev_key('1'),
                                       ev_key('h'),     ev_key('p'),     ev_key(' '),
                                       ev_ext(SCAN_F1),   ev_ext(SCAN_LEFT), ev_ext(SCAN_PGDN),
                                       ev_ext(SCAN_HOME)};
    std::vector<EvEvent> events = ev_each("key", keys);
    // Taken before any key, this screen is the reference that the screen after each ignored key
    // must equal.
    events.insert(events.begin(), ev_probe("menu"));
    events.push_back(ev_ext(SCAN_DOWN));
    events.push_back(ev_probe("down"));
    // Brings the bar back to row 18; without it Enter would start the export instead of the
    // viewer.
    events.push_back(ev_ext(SCAN_UP));
    events.push_back(ev_key('\r'));
    events.push_back(ev_named("pager", ev_key(KEY_ESC)));
    events.push_back(ev_key('x'));

    EvRun run = ev_run(events);
    ASSERT_EQ(run.status, 0) << "events used: " << run.events_used;
    ASSERT_EQ(run.events_used, events.size());
    for (size_t k = 0; k < keys.size(); ++k) {
        EXPECT_EQ(run.at("key", k).screen, run.at("menu").screen) << "after key " << k;
    }
    // Still in the menu afterwards: Down and Up move the bar, Enter views.
    expect_bar(run.at("down"), 19, 0x1F);
    EXPECT_EQ(ev_text_at(run.at("pager"), 2, 2, 4), "Quit");
}

TEST_F(FlowTest, EnterAtOnceRunsTheViewer) {
    EvRun run = ev_run(ev_viewer({}));
    ASSERT_EQ(run.status, 0) << "events used: " << run.events_used;
    const EvStep& pager = run.at("pager");
    EXPECT_EQ(ev_text_at(pager, 2, 2, 4), "Quit");
    EXPECT_EQ(ev_text_at(pager, 1, 4, 22), "DoX flow test document");
    EXPECT_EQ(ev_attr(pager, 1, 4), 0x1E);
}

struct ThanksPiece {
    int col;
    const char* text;
    uint8_t attr;
};

// The line is split where its colour changes, and the pieces adjoin: the first has 20 characters,
// so the next starts in column 21, and the last fills columns 25 to 34.
const ThanksPiece thanks_pieces[] = {
    {1, "Thanks for choosing ", 0x0E}, {21, "Q", 0x0C}, {22, "O", 0x0F},
    {23, "R", 0x09},                   {24, "/", 0x07}, {25, "Dawnquill!", 0x0B},
};

void expect_thanks_and_nothing_else(const EvStep& s) {
    // Marks the cells the pieces cover, so that the second loop can demand a blank in 07h
    // everywhere else and catch remains of the closing screen.
    std::vector<bool> written(PC_TEXT_CELLS, false);
    for (const ThanksPiece& p : thanks_pieces) {
        const int len = static_cast<int>(std::strlen(p.text));
        EXPECT_EQ(ev_text_at(s, p.col, 1, len), p.text);
        for (int i = 0; i < len; ++i) {
            EXPECT_EQ(ev_attr(s, p.col + i, 1), p.attr) << "column " << p.col + i;
            // The line is on row 1, so the cell index is just the column less one: the "/" in
            // column 24 is cell 23.
            written[p.col + i - 1] = true;
        }
    }
    for (int cell = 0; cell < PC_TEXT_CELLS; ++cell) {
        if (written[cell]) continue;
        EXPECT_EQ(s.screen[2 * cell], 0x20) << "cell " << cell;
        EXPECT_EQ(s.screen[2 * cell + 1], 0x07) << "cell " << cell;
    }
}

TEST_F(FlowTest, ClosingScreenThenThanksLineAndStatusZero) {
    struct Case {
        const char* name;
        std::vector<EvEvent> events;
    };
    const Case cases[] = {
        {"after the viewer", {ev_key('\r'), ev_key(KEY_ESC), ev_named("closing", ev_ext(SCAN_F1))}},
        {"after the export", {ev_ext(SCAN_DOWN), ev_key('\r'), ev_key(' '), ev_named("closing", ev_key('x'))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headless_reset();
        headless_set_mouse_setup(0);
        // The export writes to the current directory, so each case gets a folder of its own.
        EvTempDir dir;
        EvRun run = ev_run(c.events);
        EXPECT_EQ(run.status, 0);
        EXPECT_FALSE(run.out_of_keys);
        EXPECT_EQ(run.events_used, c.events.size());
        // The wait for the last key is the closing screen's.
        const EvStep& closing = run.at("closing");
        EXPECT_EQ(closing.screen, decoded(closing_screen, closing_screen_len));
        // One key code ends it: of F1 only the leading 0 is read, so the
        // scan code is still waiting afterwards.
        expect_thanks_and_nothing_else(run.at("end"));
        EXPECT_TRUE(pc_cursor_visible());
        // Starting from 9 keeps a call that stores nothing from passing as the top-left corner,
        // which is 0, 0 here, unlike the 1-based positions of the screen helpers.
        uint8_t row = 9, col = 9;
        pc_bios_get_cursor_pos(0, &row, &col);
        EXPECT_EQ(row, 0);
        EXPECT_EQ(col, 0);
    }
}

TEST_F(FlowTest, MouseSpeedIsSetBackOnlyAfterTheViewerFoundAMouse) {
    // Mouse setups: 0 no vector, 1 a lone IRET, 2 a driver without a mouse,
    // 3 a driver with a mouse.
    struct Case {
        int setup;
        bool viewer;
        std::vector<uint16_t> functions;  // AX of every int 33h call
    };
    // The viewer goes no further than the reset (00h) when the driver reports no mouse. With one
    // it sets the speed (1Ah), polls motion (0Bh) and sets the speed again at the end. The export
    // makes no mouse call under any setup.
    const Case cases[] = {
        {0, true, {}},        {1, true, {}},        {2, true, {0x00}},
        {3, true, {0x00, 0x1A, 0x0B, 0x1A}},
        {0, false, {}},       {1, false, {}},       {2, false, {}},
        {3, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "setup " << c.setup << (c.viewer ? " viewer" : " export"));
        headless_reset();
        headless_set_mouse_setup(c.setup);
        // The viewer case with setup 3 leaves this at 1, and the export case right after it
        // expects 0.
        mouse_active = 0;
        EvTempDir dir;
        const std::vector<EvEvent> events =
            c.viewer ? std::vector<EvEvent>{ev_key('\r'), ev_key(KEY_ESC), ev_key('x')}
                     : std::vector<EvEvent>{ev_ext(SCAN_DOWN), ev_key('\r'), ev_key(' '), ev_key('x')};
        EvRun run = ev_run(events);
        ASSERT_EQ(run.status, 0) << "events used: " << run.events_used;
        // Only neighbouring 0Bh calls are folded: 00, 1A, 0B, 0B, 0B, 1A becomes 00, 1A, 0B, 1A,
        // however often the pager polled.
        std::vector<uint16_t> functions;
        for (const PcRegs& r : headless_mouse_calls()) {
            // Readings of the motion counters repeat while the pager polls.
            if (r.ax == 0x0B && !functions.empty() && functions.back() == 0x0B) continue;
            functions.push_back(r.ax);
        }
        EXPECT_EQ(functions, c.functions);
        if (c.setup == 3 && c.viewer) {
            // The unfolded list is used here for its registers. Folding drops only 0Bh calls, so
            // the first 1Ah is still at index 1 and the one that sets the speed back is last.
            const std::vector<PcRegs>& calls = headless_mouse_calls();
            const PcRegs& first = calls[1];
            const PcRegs& last = calls.back();
            EXPECT_EQ(first.bx, 15);
            EXPECT_EQ(first.cx, 15);
            EXPECT_EQ(first.dx, 15);
            EXPECT_EQ(last.bx, 50);
            EXPECT_EQ(last.cx, 50);
            EXPECT_EQ(last.dx, 50);
            EXPECT_EQ(mouse_active, 1);
        } else {
            EXPECT_EQ(mouse_active, 0);
        }
    }
}

}  // namespace
