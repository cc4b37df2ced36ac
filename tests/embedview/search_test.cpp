// The search (F1) on the 238-line document: the dialog, the highlights and
// the pages tested.
#include <cstring>

#include "tests/embedview/harness.h"

namespace {

class SearchTest : public EvTest {};

// The search alone, from the page at `from`, as the pager would call it.
std::function<int()> search_from(int16_t from) {
    return [from] {
        embedview_setup();
        top_line = from;
        pager_draw_page(top_line);
        search_run();
        return 0;
    };
}

// Which document line the text area shows on row 4 (-1 if none matches).
int line_on_top(const EvStep& s) {
    const std::vector<std::string> lines = ev_doc_lines();
    const std::string row = ev_text_at(s, 1, 4, 80);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (row.compare(0, lines[i].size(), lines[i]) == 0 && !lines[i].empty() &&
            row.find_first_not_of(' ', lines[i].size()) == std::string::npos) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

TEST_F(SearchTest, FirstDialogHasAnEmptyFieldAndNoHighlighted) {
    EvRun run = ev_run(ev_viewer({ev_ext(SCAN_F1), ev_probe("dialog"), ev_key(KEY_ESC)}));
    ASSERT_EQ(run.status, 0) << "events used: " << run.events_used;
    const EvStep& d = run.at("dialog");
    EXPECT_EQ(ev_text_at(d, 25, 11, 32), "Enter text string to search for:");
    EXPECT_EQ(ev_attr(d, 25, 11), 0x70);
    EXPECT_EQ(ev_text_at(d, 30, 14, 22), "Case-sensitive search?");
    for (int col = 25; col <= 56; ++col) {
        EXPECT_EQ(ev_char(d, col, 12), 0xB0);
        EXPECT_EQ(ev_attr(d, col, 12), 0x1E);
    }
    EXPECT_EQ(ev_text_at(d, 36, 15, 3), "yes");
    EXPECT_EQ(ev_attr(d, 36, 15), 0x70);
    EXPECT_EQ(ev_text_at(d, 41, 15, 2), "NO");
    EXPECT_EQ(ev_attr(d, 41, 15), 0x1E);
    EXPECT_EQ(ev_attr(d, 42, 15), 0x1E);
    // The frame: edges on rows 10 and 16 over columns 21-60.
    EXPECT_EQ(ev_char(d, 21, 10), 0xDF);
    EXPECT_EQ(ev_char(d, 60, 16), 0xDC);
    // ESC in the field closed the dialog: the pager's screen as before F1.
    EXPECT_EQ(run.at("leave").screen, run.at("pager").screen);
}

struct Hit {
    int row, col, len;
};

// Only the listed cells of the text area are red (4Eh); all others 1Eh.
void expect_hits(const EvStep& s, const std::vector<Hit>& hits) {
    for (int row = 4; row <= 25; ++row) {
        for (int col = 1; col <= 80; ++col) {
            bool red = false;
            for (const Hit& h : hits) red = red || (h.row == row && col >= h.col && col < h.col + h.len);
            EXPECT_EQ(ev_attr(s, col, row), red ? 0x4E : 0x1E) << "column " << col << " row " << row;
        }
    }
}

TEST_F(SearchTest, EveryOccurrenceIsHighlightedWithoutOverlap) {
    const struct {
        const char* name;
        const char* text;
        const char* case_keys;  // keys in the YES/NO field, ending with Enter
        std::vector<Hit> hits;
    } cases[] = {
        {"case ignored", "dox\r", "\r", {{4, 16, 3}, {7, 1, 3}, {7, 27, 3}, {9, 1, 3}}},
        {"case matters", "DoX\r", "y\r", {{4, 16, 3}}},
        {"capitals, case matters", "DOX\r", " \r", {{7, 1, 3}, {7, 27, 3}}},
        {"no overlap", "aa\r", "\r", {{11, 1, 2}, {11, 3, 2}, {12, 1, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        headless_reset();
        headless_set_mouse_setup(0);
        case_sensitive = 0;
        search_input[0] = '\0';
        EvRun run = ev_run(ev_viewer({ev_ext(SCAN_F1), ev_text(c.text), ev_text(c.case_keys),
                                      ev_probe("page"), ev_key(KEY_ESC)}));
        ASSERT_EQ(run.status, 0) << "events used: " << run.events_used;
        const EvStep& page = run.at("page");
        EXPECT_EQ(line_on_top(page), 0);
        expect_hits(page, c.hits);
        EXPECT_EQ(ev_text_at(page, 2, 2, 15), "[ SEARCH MODE ]");
        // ESC on the page: the pager shows it again without highlights.
        const EvStep& back = run.at("leave");
        EXPECT_EQ(ev_text_at(back, 2, 2, 4), "Quit");
        expect_hits(back, {});
    }
}

TEST_F(SearchTest, SearchModeStatusRow) {
    EvRun run = ev_run(ev_viewer({ev_ext(SCAN_F1), ev_text("dox\r"), ev_key('\r'), ev_probe("page"),
                                  ev_key(KEY_ESC)}));
    ASSERT_EQ(run.status, 0) << "events used: " << run.events_used;
    const EvStep& s = run.at("page");
    const struct {
        int from, to;
        uint8_t attr;
    } pieces[] = {{1, 1, 0x70}, {2, 16, 0x74}, {17, 40, 0x70}, {41, 49, 0x74}, {50, 76, 0x70},
                  {77, 80, 0x74}};
    for (const auto& p : pieces) {
        for (int col = p.from; col <= p.to; ++col) EXPECT_EQ(ev_attr(s, col, 2), p.attr) << col;
    }
    EXPECT_EQ(std::strlen(search_status_text), 95u);
    EXPECT_EQ(ev_text_at(s, 1, 2, 80),
              " [ SEARCH MODE ]           \xB3 Find Again Space bar \xB3              End Search ESC ");
}

TEST_F(SearchTest, PagesTestedFromTheStartingPage) {
    const struct {
        const char* name;
        const char* text;
        int16_t from;
        std::vector<int> shown;  // the pages shown, in order
    } cases[] = {
        {"every page from 0", "Line",
         0,
         {0, 22, 44, 66, 88, 110, 132, 154, 176, 198, 216}},
        {"every page from 100", "Line", 100, {100, 122, 144, 166, 188, 210, 216}},
        {"the last page is tested two times", "Line", 216, {216, 216}},
        {"the overlap of the last two pages", "needle", 0, {198, 216}},
        {"from the last page, the overlap", "needle", 216, {216, 216}},
        {"nothing before the starting page", "DoX", 100, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        headless_reset();
        headless_set_mouse_setup(0);
        search_input[0] = '\0';
        // Each page shown waits for a Space; the last one leads to the box.
        std::vector<EvEvent> events = {ev_text(std::string(c.text) + "\r"), ev_named("answer", ev_key('\r'))};
        for (size_t k = 0; k < c.shown.size(); ++k) events.push_back(ev_named("page", ev_key(' ')));
        events.push_back(ev_probe("box"));
        EvRun run = ev_run(events, search_from(c.from));
        ASSERT_EQ(run.status, 0) << "events used: " << run.events_used;
        ASSERT_EQ(run.events_used, events.size());
        std::vector<int> shown;
        for (size_t k = 0; k < c.shown.size(); ++k) shown.push_back(line_on_top(run.at("page", k)));
        EXPECT_EQ(shown, c.shown);

        // Then "  End of Search!  " for 1.5 s with the bell, the screen put
        // back after it (the last page shown stays until the pager redraws),
        // and top_line where the search began.
        const EvStep& last_key = c.shown.empty() ? run.at("answer") : run.at("page", c.shown.size() - 1);
        const EvStep& box = run.at("box");
        const EvStep& end = run.at("end");
        EXPECT_EQ(ev_text_at(box, 31, 12, 18), "  End of Search!  ");
        EXPECT_EQ(ev_attr(box, 31, 12), 0x70);
        EXPECT_EQ(ev_char(box, 31, 11), 0xDF);
        EXPECT_EQ(ev_char(box, 48, 13), 0xDC);
        EXPECT_EQ(end.clock_ms - last_key.clock_ms, 1500u);
        EXPECT_EQ(headless_console().substr(last_key.console_size), "\a");
        if (!c.shown.empty()) {
            EXPECT_EQ(end.screen, last_key.screen);
        }
        EXPECT_EQ(top_line, c.from);
    }
}

TEST_F(SearchTest, ATextFoundNowhereLeavesTheTextArea) {
    EvRun run = ev_run({ev_text("zzz\r"), ev_key('\r'), ev_probe()}, search_from(100));
    ASSERT_EQ(run.status, 0) << "events used: " << run.events_used;
    const EvStep& end = run.at("end");
    const std::vector<std::string> lines = ev_doc_lines();
    for (int row = 4; row <= 25; ++row) {
        const std::string& line = lines[100 + row - 4];
        EXPECT_EQ(ev_text_at(end, 1, row, 80), line + std::string(80 - line.size(), ' '));
    }
    expect_hits(end, {});
    EXPECT_EQ(top_line, 100);
}

TEST_F(SearchTest, EscOnAPageLeavesThePagerThere) {
    EvRun run = ev_run(ev_viewer({ev_ext(SCAN_F1), ev_text("Line\r"), ev_key('\r'), ev_key(' '),
                                  ev_key(' '), ev_key(KEY_ESC), ev_probe("back")}));
    ASSERT_EQ(run.status, 0) << "events used: " << run.events_used;
    const EvStep& pager = run.at("back");
    EXPECT_EQ(pager.top_line, 44);
    EXPECT_EQ(line_on_top(pager), 44);
    EXPECT_EQ(ev_text_at(pager, 2, 2, 4), "Quit");
    EXPECT_EQ(ev_text_at(pager, 77, 2, 3), " 27");
    expect_hits(pager, {});
}

TEST_F(SearchTest, CaseFieldKeys) {
    // Each code toggles once: an arrow key (two codes) toggles two times.
    const struct {
        const char* name;
        std::vector<EvEvent> keys;  // in the YES/NO field
        int16_t setting;
        bool searched;
    } cases[] = {
        {"Enter accepts NO", {ev_key('\r')}, 0, true},
        {"a letter toggles", {ev_key('y'), ev_key('\r')}, 1, true},
        {"two letters toggle back", {ev_key('y'), ev_key('n'), ev_key('\r')}, 0, true},
        {"an arrow toggles two times", {ev_ext(SCAN_DOWN), ev_key('\r')}, 0, true},
        {"ESC returns to the text field", {ev_key(KEY_ESC)}, 0, false},
        {"ESC after a toggle keeps it", {ev_key(' '), ev_key(KEY_ESC)}, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        headless_reset();
        headless_set_mouse_setup(0);
        case_sensitive = 0;
        search_input[0] = '\0';
        std::vector<EvEvent> events = {ev_ext(SCAN_F1), ev_text("zzz\r")};
        events.insert(events.end(), c.keys.begin(), c.keys.end());
        events.push_back(ev_probe("answered"));
        if (c.searched) {
            // The pager's ESC only after the box has gone.
            events.push_back(ev_when(ev_probe(), ev_clock_moved()));
        } else {
            // ESC in the case field leads back to the text field: ESC there.
            events.push_back(ev_key(KEY_ESC));
        }
        EvRun run = ev_run(ev_viewer(events));
        ASSERT_EQ(run.status, 0) << "events used: " << run.events_used;
        EXPECT_EQ(case_sensitive, c.setting);
        EXPECT_STREQ(search_input, "zzz");
        const EvStep& probe = run.at("answered");
        if (c.searched) {
            EXPECT_EQ(ev_text_at(probe, 31, 12, 18), "  End of Search!  ");
        } else {
            // Back in the text field: the dialog still shows the text and
            // the setting.
            EXPECT_EQ(ev_text_at(probe, 25, 12, 4), "zzz\xB0");
            EXPECT_EQ(ev_text_at(probe, 36, 15, 3), c.setting ? "YES" : "yes");
        }
    }
}

TEST_F(SearchTest, BlankTextIsNotAccepted) {
    // Enter on blanks keeps the text field; ESC then closes the dialog.
    EvRun run = ev_run(ev_viewer({ev_ext(SCAN_F1), ev_text("   \r"), ev_key(KEY_ESC), ev_probe("closed")}));
    ASSERT_EQ(run.status, 0) << "events used: " << run.events_used;
    EXPECT_EQ(run.at("closed").screen, run.at("pager").screen);
}

TEST_F(SearchTest, TextValidity) {
    const struct {
        const char* input;
        int16_t valid;
    } cases[] = {{"", 0}, {" ", 0}, {"    ", 0}, {"a", 1}, {"  !", 1}, {"~  ", 1}, {" a b ", 1}};
    for (const auto& c : cases) {
        std::strcpy(search_input, c.input);
        EXPECT_EQ(search_text_valid(), c.valid) << '"' << c.input << '"';
    }
}

TEST_F(SearchTest, OnlyAsciiLettersAreFolded) {
    // Line 12 holds u-umlaut (81h) and sharp s (E1h); their capitals must
    // not match them, and the bytes themselves still do.
    embedview_setup();
    const struct {
        const char* pattern;
        int16_t sensitive;
        int16_t hit;
    } cases[] = {
        {"GR\x81\xE1" "E", 0, 1}, {"\x9A", 0, 0}, {"\x81", 0, 1},
        {"Gr\x81", 1, 1},        {"GR\x81", 1, 0}, {"\xB3 BOX", 0, 1},
    };
    for (const auto& c : cases) {
        std::strcpy(search_pattern, c.pattern);
        case_sensitive = c.sensitive;
        EXPECT_EQ(search_page_has_hit(0), c.hit) << c.pattern;
    }
}

}  // namespace
