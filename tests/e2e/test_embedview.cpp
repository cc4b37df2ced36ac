// embedview in a pseudo-terminal: the start menu, the export, the closing
// screen and the thanks line, in several terminal sizes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/e2e_util.h"

namespace {

// Drives embedview through an emulated terminal and compares the cells it draws, its exit status
// and the files it leaves with fixed expectations. Tests go through start_menu, except the two
// that need a shell around the program or a terminal too small for the menu. After each key they
// wait for the screen to change or come to rest before reading it, since the program runs on its
// own. Area turns positions on the 80x25 screen into terminal positions, so check_menu works at
// several sizes, while Snapshot covers the whole terminal. The fixture gives each test its own
// directory, which is the program's current one.
struct Snapshot {
    std::vector<VtCell> cells;
    bool operator==(const Snapshot& o) const {
        // Must come first: the loop indexes both vectors with one i. Snapshots with different cell
        // counts are simply unequal.
        if (cells.size() != o.cells.size()) return false;
        for (size_t i = 0; i < cells.size(); ++i)
            if (cells[i].text != o.cells[i].text || cells[i].fg != o.cells[i].fg || cells[i].bg != o.cells[i].bg ||
                cells[i].blink != o.cells[i].blink)
                return false;
        return true;
    }
};

Snapshot snap(const VtSession& vt) {
    Snapshot s;
    for (int r = 1; r <= vt.rows(); ++r)
        for (int c = 1; c <= vt.cols(); ++c) s.cells.push_back(vt.cell(r, c));
    return s;
}

// The screen's 80x25 area inside a terminal of any size.
struct Area {
    const VtSession& vt;
    // Fixed at construction, so an Area made before a resize points at the wrong cells afterwards.
    int oy, ox;
    // A 40x100 terminal gives oy = 7 and ox = 10, so cell(19, 28) reads terminal row 26, column
    // 38; at 25x80 both are 0. Meant for terminals of at least that size.
    explicit Area(const VtSession& v) : vt(v), oy((v.rows() - 25) / 2), ox((v.cols() - 80) / 2) {}
    std::string text(int row, int col, int len) const { return vt.text(row + oy, col + ox, len); }
    VtCell cell(int row, int col) const { return vt.cell(row + oy, col + ox); }
};

void expect_run(const Area& a, int row, int from, int to, int fg, int bg, const char* what) {
    for (int c = from; c <= to; ++c) {
        VtCell cell = a.cell(row, c);
        // A blank shows no foreground, so only its background is compared.
        if (cell.text != " " && !cell.text.empty()) {
            EXPECT_EQ(cell.fg, fg) << what << " row " << row << " col " << c;
        }
        EXPECT_EQ(cell.bg, bg) << what << " row " << row << " col " << c;
    }
}

void start_menu(VtSession& vt, const std::string& dir, std::vector<std::string> env = {}) {
    env.push_back("DOX_MOUSE=off");
    vt.start({dox_bin("embedview")}, env, dir);
    // ASSERT_TRUE returns from this helper only; the calling test records the failure but carries
    // on.
    ASSERT_TRUE(wait_menu(vt)) << vt.row_text(19 + screen_row_offset(vt));
}

void check_menu(const VtSession& vt, int selected) {
    Area a(vt);
    EXPECT_EQ(a.text(15, 13, 58), "Do you want to read the documentation with our own viewer,");
    EXPECT_EQ(a.text(16, 13, 55), "or create an ASCII file of the DoX in your current dir?");
    EXPECT_EQ(a.text(18, 30, 18), "Use our own viewer");
    EXPECT_EQ(a.text(19, 31, 16), "Create ASCII DoX");
    expect_run(a, 13, 27, 55, 12, 0, "title");
    expect_run(a, 15, 13, 70, 15, 0, "question");
    expect_run(a, 16, 13, 67, 15, 0, "question");
    // The bar: white on blue over columns 28-49 of the selected row; the
    // other row light red on black.
    expect_run(a, 18 + selected, 28, 49, 15, 1, "selected bar");
    // Works because there are just two choices: selected 0 puts the bar on row 18 and the other
    // option on 19, selected 1 the reverse.
    expect_run(a, 19 - selected, 28, 49, 12, 0, "other option");
    for (int r : {1, 2, 3, 4, 5, 6, 12, 14, 17, 20, 21, 22, 23, 24, 25})
        EXPECT_EQ(trimmed(a.text(r, 1, 80)), "") << "row " << r << " must be empty";
    // The logo has something in rows 7-11.
    int logo = 0;
    for (int r = 7; r <= 11; ++r) logo += trimmed(a.text(r, 1, 80)).empty() ? 0 : 1;
    EXPECT_GT(logo, 0);
}

// After the closing screen: one key, the thanks line, exit status 0.
void finish_and_check_thanks(VtSession& vt) {
    ASSERT_TRUE(vt.wait_until([&] { return !trimmed(vt.row_text(1 + Area(vt).oy)).empty(); }));
    // The key must not follow an earlier Esc too closely, or the two would be read as one Alt
    // combination.
    vt.settle();
    vt.send("x");
    EXPECT_EQ(vt.wait_exit(5000), 0);
    EXPECT_FALSE(vt.altscreen());
    EXPECT_TRUE(vt.cursor_visible());
    // The thanks line stays in the shell, in its colours, on the first row.
    EXPECT_EQ(vt.row_text(1), "Thanks for choosing QOR/Dawnquill!");
    // The columns sample the ends of each colour run: 1 and 20 bound the opening words with their
    // blank, 21 to 23 are three letters of different colours, 24 is the slash, and 25 and 34 are
    // the ends of the last word.
    const struct {
        int col, fg;
    } colours[] = {{1, 14}, {20, 14}, {21, 12}, {22, 15}, {23, 9}, {24, 7}, {25, 11}, {34, 11}};
    for (const auto& c : colours) EXPECT_EQ(vt.cell(1, c.col).fg, c.fg) << "column " << c.col;
    EXPECT_EQ(vt.row_text(2), "");
    EXPECT_EQ(vt.cursor_row(), 2) << "the prompt comes below the thanks line";
}

class Embedview : public ::testing::Test {
protected:
    TempDir tmp{"ev"};
    // Initialised from tmp, so it has to stay declared after it.
    const std::string dir = tmp.path();
};

TEST_F(Embedview, MenuShowsItsTextsAndColours) {
    VtSession vt;
    start_menu(vt, dir);
    check_menu(vt, 0);
    EXPECT_FALSE(vt.cursor_visible());
}

TEST_F(Embedview, UpAndDownToggleTheBar) {
    VtSession vt;
    start_menu(vt, dir);
    // The menu opens at 0 and wraps both ways. Every step changes the selection, so the wait below
    // cannot succeed on the bar's old position.
    const struct {
        std::string key;
        int selected;
    } steps[] = {{term_key(SCAN_UP), 1},   {term_key(SCAN_DOWN), 0}, {term_key(SCAN_DOWN), 1},
                 {term_key(SCAN_UP), 0},   {"\x1bOA", 1}};  // the last: Up in application mode
    for (const auto& s : steps) {
        vt.send(s.key);
        Area a(vt);
        ASSERT_TRUE(vt.wait_until([&] { return a.cell(18 + s.selected, 28).bg == 1; }));
        vt.settle(100);
        check_menu(vt, s.selected);
    }
}

TEST_F(Embedview, OtherKeysChangeNothing) {
    VtSession vt;
    start_menu(vt, dir);
    Snapshot before = snap(vt);
    size_t bytes = vt.bytes_received();
    for (const std::string& k : {term_key(SCAN_ESC), std::string("a"), std::string("h"), std::string("p"),
                                 std::string("5"), term_key(SCAN_SPACE), term_key(SCAN_F1), term_key(SCAN_F10),
                                 term_key(SCAN_LEFT), term_key(SCAN_PGUP), term_key(SCAN_BACKSPACE)}) {
        vt.send(k);
        // Settling after each key keeps Esc from merging with the "a" that follows it.
        vt.settle(100);
    }
    EXPECT_TRUE(snap(vt) == before);
    // Stricter than the snapshot: a repaint with identical contents would also fail here.
    EXPECT_EQ(vt.bytes_received(), bytes) << "nothing is sent to the terminal";
    EXPECT_FALSE(vt.exited());
    check_menu(vt, 0);
}

TEST_F(Embedview, ExportWritesTheManualAndReports) {
    // An older ASCII.DOX is replaced.
    ASSERT_TRUE(tmp.write("ASCII.DOX", "old old old old old old"));
    VtSession vt;
    start_menu(vt, dir);
    // From the first choice, Up wraps to the export.
    vt.send(term_key(SCAN_UP));
    vt.settle(100);
    vt.send("\r");
    ASSERT_TRUE(vt.wait_text(4, 1, "[ Press any key to continue ]"));
    vt.settle();
    EXPECT_EQ(vt.row_text(1), "Creating ASCII DoX... All Done!");
    EXPECT_EQ(vt.row_text(2), "ASCII.DOX Created in current directory.");
    EXPECT_EQ(vt.row_text(3), "");
    EXPECT_EQ(vt.row_text(4), "[ Press any key to continue ]");
    for (int r : {1, 2, 4}) {
        VtCell c = vt.cell(r, 1);
        EXPECT_EQ(c.fg, 15);
        EXPECT_EQ(c.bg, 0);
    }
    std::string want;
    for (const auto& line : text_lines(source_path("embedview/manual.txt"))) want += to_cp437(line) + "\r\n";
    std::string got = read_file(dir + "/ASCII.DOX");
    // Compared apart from the contents, so a failure gives both sizes without dumping the whole
    // manual.
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want) << "ASCII.DOX differs from the carried manual";
    vt.send("\r");
    finish_and_check_thanks(vt);
    EXPECT_EQ(tmp.names(), std::vector<std::string>{"ASCII.DOX"}) << "only ASCII.DOX is left";
}

TEST_F(Embedview, ViewerThenEscapeEndsWithTheThanksLine) {
    VtSession vt;
    start_menu(vt, dir);
    vt.send("\r");
    ASSERT_TRUE(vt.wait_until([&] { return vt.text(2, 2, 4) == "Quit"; }));
    vt.send(term_key(SCAN_ESC));
    finish_and_check_thanks(vt);
}

TEST_F(Embedview, TerminalSettingsAreTheSameAfterwards) {
    VtSession vt;
    // Both stty calls run in the same terminal as the program, one on each side of it.
    std::string script = "stty -g > before; " + shell_quote(dox_bin("embedview")) + "; stty -g > after";
    vt.start({"/bin/sh", "-c", script}, {"DOX_MOUSE=off"}, dir);
    ASSERT_TRUE(enter_pager(vt));
    vt.send(term_key(SCAN_ESC));
    vt.settle();
    vt.send(" ");
    // This is the status of the shell's last command, stty, not embedview's.
    ASSERT_GE(vt.wait_exit(5000), 0);
    // Without this, two empty files would pass as equal settings.
    EXPECT_FALSE(read_file(dir + "/before").empty());
    EXPECT_EQ(read_file(dir + "/after"), read_file(dir + "/before"));
}

TEST_F(Embedview, CentredInALargerTerminal) {
    VtSession vt(40, 100);
    start_menu(vt, dir);
    check_menu(vt, 0);
    vt.send(term_key(SCAN_DOWN));
    Area a(vt);
    ASSERT_TRUE(vt.wait_until([&] { return a.cell(19, 28).bg == 1; }));
    vt.settle(100);
    check_menu(vt, 1);
    // Outside the 80x25 area the terminal keeps its own colours.
    EXPECT_EQ(vt.cell(20, 5).bg, -1);
    // The area covers columns 11 to 90 here, so 5 and 95 lie in the margins.
    EXPECT_EQ(vt.cell(20, 95).bg, -1);
}

TEST_F(Embedview, SmallTerminalShowsTheSizeNeededThenTheMenu) {
    VtSession vt(20, 70);
    vt.start({dox_bin("embedview")}, {"DOX_MOUSE=off"}, dir);
    ASSERT_TRUE(vt.wait_until([&] {
        std::string all;
        // Rows are joined because the notice may spread over several lines.
        for (int r = 1; r <= 3; ++r) all += vt.row_text(r);
        return all.find("80") != std::string::npos && all.find("25") != std::string::npos;
    }));
    vt.resize(25, 80);
    ASSERT_TRUE(wait_menu(vt));
    // Built only after the resize; at 20x70 its offsets would have been -2 and -5.
    Area a(vt);
    check_menu(vt, 0);
    // The menu still works after the resize.
    vt.send(term_key(SCAN_UP));
    ASSERT_TRUE(vt.wait_until([&] { return a.cell(19, 28).bg == 1; }));
}

TEST_F(Embedview, ExportFailureEndsWithTheReason) {
    // ASCII.DOX is a directory: the export cannot replace it.
    ASSERT_TRUE(std::filesystem::create_directory(tmp.file("ASCII.DOX")));
    VtSession vt;
    start_menu(vt, dir);
    // Both keys go in one write, so the program must take them from its input one after the other.
    vt.send(term_key(SCAN_UP) + term_key(SCAN_ENTER));
    EXPECT_EQ(vt.wait_exit(5000), 255);
    EXPECT_FALSE(vt.altscreen());
    std::string first = vt.row_text(1);
    EXPECT_NE(first.find("ASCII.DOX"), std::string::npos) << first;
    // The failed export must leave the obstacle as it was.
    EXPECT_TRUE(std::filesystem::is_directory(tmp.file("ASCII.DOX")));
    EXPECT_EQ(tmp.names(), std::vector<std::string>{"ASCII.DOX"}) << "no temporary file is left";
}

}  // namespace
