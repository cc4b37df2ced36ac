// Both programs inside a real multiplexer: a private tmux server of the
// test's own (its own socket, no configuration), driven with send-keys and
// read with capture-pane, at the pane sizes that people get.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/command.h"
#include "tests/common/files.h"
#include "tests/e2e/e2e_util.h"

namespace {

class Tmux {
public:
    // Starts a server on its own socket with one pane of 80 x rows whose
    // shell runs `command` in `dir`, then reports its exit status and stays,
    // as a shell would.
    Tmux(const std::string& command, const std::string& dir, int rows) {
        static int count = 0;
        socket_ = "dox-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++count);
        std::string out;
        std::string cmd = "cd " + shell_quote(dir) + " && " + command + "; echo \"exit status $?\"; exec sleep 600";
        ok_ = run(" -f /dev/null start-server \\; set -g default-terminal tmux-256color \\; set -g escape-time 10"
                  " \\; new-session -d -s t -x 80 -y " + std::to_string(rows) + " " +
                  shell_quote(cmd), &out) == 0;
        title_before_ = display("#{pane_title}");
    }
    ~Tmux() {
        std::string out;
        run(" kill-server", &out);
    }
    bool ok() const { return ok_; }
    int run(const std::string& args, std::string* out) { return run_command("tmux -L " + socket_ + args, out); }
    std::string display(const std::string& format) {
        std::string out;
        run(" display -p -t t " + shell_quote(format), &out);
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    void keys(const std::string& names) {
        std::string out;
        run(" send-keys -t t " + names, &out);
    }
    void text(const std::string& literal) {
        std::string out;
        run(" send-keys -t t -l " + shell_quote(literal), &out);
    }
    // The pane's rows (1-based), with the attributes as escapes or without.
    std::vector<std::string> capture(bool escapes) {
        std::string out;
        run(std::string(" capture-pane -p -t t") + (escapes ? " -e" : ""), &out);
        std::vector<std::string> rows{""};
        std::string cur;
        for (char c : out) {
            if (c == '\n') {
                rows.push_back(cur);
                cur.clear();
            } else {
                cur.push_back(c);
            }
        }
        return rows;
    }
    std::string row(int r) {
        std::vector<std::string> rows = capture(false);
        return r < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(r)] : "";
    }
    bool wait_for(const std::function<bool()>& pred, int ms = 5000) {
        for (int waited = 0; waited < ms; waited += 50) {
            if (pred()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return pred();
    }
    std::string dump() {
        std::string all;
        for (const std::string& r : capture(false)) all += r + "\n";
        return all;
    }
    bool has_row(int r, const std::string& text) {
        return wait_for([&] { return row(r).find(text) != std::string::npos; });
    }
    // The command ended: the shell's report of it is on the pane.
    bool ended() { return !exit_status().empty(); }
    std::string exit_status() {
        for (const std::string& r : capture(false))
            if (r.compare(0, 12, "exit status ") == 0) return r.substr(12);
        return "";
    }
    const std::string& title_before() const { return title_before_; }

private:
    std::string socket_;
    std::string title_before_;
    bool ok_ = false;
};

class InTmux : public ::testing::Test {
protected:
    std::string embedview() { return "env DOX_MOUSE=off LANG=C.UTF-8 " + shell_quote(dox_bin("embedview")); }
    TempDir tmp{"tmux"};
    const std::string dir = tmp.path();
};

// The colour index that the programs' VGA colours become in the cube.
const std::string BLUE_BG = "48;5;19", RED_BG = "48;5;124";

TEST_F(InTmux, MenuAndPagerWithASearchAt80x25) {
    Tmux t(embedview(), dir, 25);
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE(t.has_row(19, "Create ASCII DoX")) << t.row(19);
    EXPECT_NE(t.row(18).find("Use our own viewer"), std::string::npos);
    std::vector<std::string> rows = t.capture(true);
    EXPECT_NE(rows[18].find(BLUE_BG), std::string::npos) << "the bar on option 0";
    EXPECT_EQ(rows[19].find(BLUE_BG), std::string::npos);
    t.keys("Down");
    ASSERT_TRUE(t.wait_for([&] { return t.capture(true)[19].find(BLUE_BG) != std::string::npos; }));
    t.keys("Up");
    t.keys("Enter");
    ASSERT_TRUE(t.has_row(2, "Quit")) << t.row(2);
    t.keys("F1");
    ASSERT_TRUE(t.has_row(11, "Enter text string to search for:")) << t.row(11);
    t.text("manual");
    t.keys("Enter");
    t.keys("Enter");
    ASSERT_TRUE(t.has_row(2, "[ SEARCH MODE ]")) << t.row(2);
    bool hit = false;
    t.wait_for([&] {
        for (const std::string& r : t.capture(true)) hit = hit || r.find(RED_BG + "mManual") != std::string::npos;
        return hit;
    });
    EXPECT_TRUE(hit) << "a hit in red";
    t.keys("Escape");
    ASSERT_TRUE(t.has_row(2, "Quit"));
    t.keys("Escape");
    ASSERT_TRUE(t.wait_for([&] { return t.row(2).find("Quit") == std::string::npos; }));
    t.keys("x");
    ASSERT_TRUE(t.wait_for([&] { return t.ended(); })) << t.dump();
    EXPECT_EQ(t.exit_status(), "0");
    // The thanks line stays on the pane's first row.
    EXPECT_TRUE(t.has_row(1, "Thanks for choosing QOR/Dawnquill!")) << t.dump();
    EXPECT_EQ(t.display("#{pane_title}"), t.title_before());
}

TEST_F(InTmux, MenuAndPagerAt80x24) {
    Tmux t(embedview(), dir, 24);
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE(t.has_row(18, "Create ASCII DoX")) << t.row(18);
    t.keys("Enter");
    ASSERT_TRUE(t.has_row(1, "Quit")) << t.row(1);
    const std::vector<std::string> doc = text_lines(source_path("embedview/manual.txt"));
    for (int r = 0; r < 22; ++r) EXPECT_EQ(trimmed(t.row(3 + r)), trimmed(doc[static_cast<size_t>(r)])) << "row " << 3 + r;
    t.keys("PageDown");
    ASSERT_TRUE(t.wait_for([&] { return trimmed(t.row(3)) == trimmed(doc[22]); })) << t.row(3);
    t.keys("Escape");
    ASSERT_TRUE(t.wait_for([&] { return t.row(1).find("Quit") == std::string::npos; }));
    t.keys("x");
    ASSERT_TRUE(t.wait_for([&] { return t.ended(); })) << t.dump();
    EXPECT_EQ(t.exit_status(), "0");
}

TEST_F(InTmux, FileviewLeavesThePaneTitleAlone) {
    for (int rows : {25, 24}) {
        SCOPED_TRACE(rows);
        std::string doc;
        for (int i = 0; i < 40; ++i) doc += std::string("Line ") + (i < 10 ? "0" : "") + std::to_string(i) + " text\r\n";
        ASSERT_TRUE(write_file(dir + "/TORVAST.DOX", doc + "\x0c"));
        Tmux t("env LANG=C.UTF-8 " + shell_quote(dox_bin("fileview")), dir, rows);
        ASSERT_TRUE(t.ok());
        // At 24 rows the blank row above the text's bevel is left out: the
        // header stays, the text is one row up.
        const int header = 2, text = rows == 25 ? 7 : 6;
        ASSERT_TRUE(t.has_row(header, "FILE:")) << t.row(header);
        ASSERT_TRUE(t.has_row(text, "Line 00 text")) << t.row(text);
        t.keys("Down");
        ASSERT_TRUE(t.has_row(text, "Line 01 text")) << t.row(text);
        // A picture key makes fileview ask the terminal what it can show.
        t.keys("F1");
        ASSERT_TRUE(t.has_row(header + 2, "PCX")) << t.row(header + 2);
        t.keys("Escape");
        ASSERT_TRUE(t.wait_for([&] { return t.ended(); })) << t.dump();
        EXPECT_EQ(t.exit_status(), "0");
        EXPECT_EQ(t.display("#{pane_title}"), t.title_before()) << "no question became the title";
    }
}

}  // namespace
