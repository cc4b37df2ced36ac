// Both programs inside a real GNU screen: a private session of the test's
// own (its own socket folder and configuration) whose client runs in the
// libvterm harness, so that the cells, colours and modes are what screen
// itself draws on its terminal, and keys go through screen's own input.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/common/command.h"
#include "tests/common/files.h"
#include "tests/e2e/e2e_util.h"

namespace {

std::string dump(const VtSession& vt) {
    std::string all;
    for (int r = 1; r <= vt.rows(); ++r) all += vt.row_text(r) + "\n";
    return all;
}

// screen's path ("" when it is not installed).
std::string screen_path() {
    std::string path = command_output("command -v screen");
    while (!path.empty() && path.back() == '\n') path.pop_back();
    return path;
}

class InScreen : public ::testing::Test {
protected:
    void SetUp() override {
        if (screen.empty()) SKIP_OR_FAIL_IN_CI() << "GNU screen is not installed (scripts/setup.sh)";
        // screen wants its socket folder private.
        ASSERT_EQ(::mkdir(sockets.c_str(), 0700), 0);
        ASSERT_TRUE(write_file(config, "startup_message off\ndeflogin off\nvbell off\nmaptimeout 10\nterm screen-256color\n"));
    }
    void TearDown() override {
        std::string out;
        if (!screen.empty()) run_command("SCREENDIR=" + shell_quote(sockets) + " screen -S dox -X quit", &out);
    }
    // Starts screen with `argv` in its only window, screen's own terminal
    // the harness's (xterm-256color at 80x25 unless given), env for both.
    void start(VtSession& vt, const std::vector<std::string>& argv, std::vector<std::string> env = {}) {
        std::vector<std::string> cmd = {screen, "-S", "dox", "-c", config};
        cmd.insert(cmd.end(), argv.begin(), argv.end());
        env.push_back("SCREENDIR=" + sockets);
        vt.start(cmd, env, dir);
    }
    const std::string screen = screen_path();
    TempDir tmp{"screen"};
    const std::string dir = tmp.path();
    const std::string sockets = dir + "/sockets";
    const std::string config = dir + "/screenrc";
};

// ------------------------------------------------- colours
// A desktop terminal exports COLORTERM=truecolor and screen passes it on,
// but drops 24-bit colour codes: the program uses screen's 256 colours.
TEST_F(InScreen, TruecolorInTheEnvironmentStillShowsEveryColour) {
    VtSession vt;
    start(vt, {dox_bin("embedview")}, {"COLORTERM=truecolor", "DOX_MOUSE=off"});
    ASSERT_TRUE(wait_menu(vt)) << dump(vt);
    // Cells in the nearest PC colours, as screen's terminal shows them.
    struct Cell {
        const char* what;
        int row, col, fg, bg;
    };
    auto expect_cells = [&](std::initializer_list<Cell> cells) {
        for (const Cell& c : cells) {
            VtCell cell = vt.cell(c.row, c.col);
            EXPECT_EQ(cell.fg, c.fg) << c.what;
            EXPECT_EQ(cell.bg, c.bg) << c.what;
        }
    };
    expect_cells({
        {"the menu bar", 18, 30, 15, 1},
        {"the other option", 19, 31, 12, 0},
    });
    vt.send(term_key(SCAN_ENTER));
    ASSERT_TRUE(vt.wait_until([&] { return pager_shown(vt); })) << vt.row_text(2);
    vt.settle();
    expect_cells({
        {"the status bar's text", 2, 3, 0, 7},
        {"a key name", 2, 8, 4, 7},
        {"the document", 5, 1, 14, 1},
    });
}

// ------------------------------------------------- Esc and the mouse
// Once a program asks for mouse reports (in any of their forms), screen
// holds a lone Esc until the next key comes: inside screen the mouse is off
// unless asked for. Esc alone must leave the search dialog and the pager,
// with no other key after it.
TEST_F(InScreen, EscAloneActs) {
    VtSession vt;
    start(vt, {dox_bin("embedview")});
    ASSERT_TRUE(enter_pager(vt)) << dump(vt);
    const struct {
        const char* what;
        std::string keys;                        // sent first
        std::function<bool()> shown;             // what Esc must take away
    } steps[] = {
        {"the search dialog", term_key(SCAN_F1),
         [&] { return vt.text(11, 25, 32) == "Enter text string to search for:"; }},
        {"the pager", "", [&] { return pager_shown(vt); }},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        if (!s.keys.empty()) vt.send(s.keys);
        ASSERT_TRUE(vt.wait_until(s.shown)) << dump(vt);
        vt.settle(100);
        vt.send("\x1b");
        EXPECT_TRUE(vt.wait_until([&] { return !s.shown(); }, 3000)) << "Esc alone left it\n" << dump(vt);
        vt.settle(100);
    }
    EXPECT_EQ(vt.mouse_mode(), 0) << "no mouse reports reached screen's terminal";
    vt.send(" ");
    EXPECT_EQ(vt.wait_exit(5000), 0) << "the program ended, and screen with it\n" << dump(vt);
}

// DOX_MOUSE=on asks for the mouse inside screen all the same: screen then
// passes the pager's mouse reporting on to its own terminal.
TEST_F(InScreen, MouseOnRequestGivesThePagerItsMouse) {
    VtSession vt;
    start(vt, {dox_bin("embedview")}, {"DOX_MOUSE=on"});
    ASSERT_TRUE(wait_menu(vt)) << dump(vt);
    EXPECT_EQ(vt.mouse_mode(), 0) << "the menu";
    vt.send(term_key(SCAN_ENTER));
    ASSERT_TRUE(vt.wait_until([&] { return pager_shown(vt); })) << dump(vt);
    EXPECT_TRUE(vt.wait_until([&] { return vt.mouse_mode() != 0; })) << "the pager";
    // The search dialog reads keys alone: no mouse reports, so Esc alone
    // closes it.
    vt.send(term_key(SCAN_F1));
    ASSERT_TRUE(vt.wait_until([&] { return vt.text(11, 25, 32) == "Enter text string to search for:"; }));
    EXPECT_TRUE(vt.wait_until([&] { return vt.mouse_mode() == 0; })) << "the search dialog";
    vt.settle(100);
    vt.send("\x1b");
    EXPECT_TRUE(vt.wait_until([&] { return vt.text(11, 25, 32) != "Enter text string to search for:"; }, 3000))
        << "Esc alone closed the dialog\n" << dump(vt);
    EXPECT_TRUE(vt.wait_until([&] { return vt.mouse_mode() != 0; })) << "the pager again";
}

}  // namespace
