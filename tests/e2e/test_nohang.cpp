// Nothing holds either program up, in a pseudo-terminal: a print command
// that takes nothing, a FIFO printer whose reader never reads, a FIFO
// named as the document or as a picture, and a multiplexer that never
// answers the question whether it passes pictures through. The keys that stop printing act
// while the printer is waited for, a printer that takes nothing for 10 s is
// not ready, and a command still running ends with the program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "tests/e2e/e2e_util.h"
#include "tests/pictures/pcx_samples.h"

namespace {

// Whether a process is gone: not there, or a zombie (its parent, the
// program, has ended; collecting it is then up to the system). A process
// that was just ended may take a moment to go: it is looked at `looks`
// times, 10 ms apart.
bool process_gone(pid_t pid, int looks = 300) {
    for (int i = 0; i < looks; ++i, usleep(10000)) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return true;
        size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') return true;
    }
    return false;
}

// A print command that writes its process id and then takes nothing.
std::string takes_nothing(const std::string& dir) {
    return "DOX_PRINTER=|exec sh -c " + shell_quote("echo $$ > " + shell_quote(dir + "/pid") + "; exec sleep 100");
}

pid_t read_pid(const std::string& dir) {
    for (int i = 0; i < 500 && read_file(dir + "/pid").empty(); ++i) usleep(10000);
    return static_cast<pid_t>(std::atoi(read_file(dir + "/pid").c_str()));
}

const char NOW_PRINTING[] = "  Now Printing... Press [^X] to Abort  ";
const char NOT_READY[] = "  Printer not ready!  ";

class NoHang : public ::testing::Test {
protected:
    VtSession vt;
    TempDir tmp{"nohang"};
    const std::string dir = tmp.path();

    void open_pager(const std::vector<std::string>& env) {
        std::vector<std::string> all = env;
        all.push_back("DOX_MOUSE=off");
        vt.start({dox_bin("embedview")}, all, dir);
        ASSERT_TRUE(enter_pager(vt));
    }
    // Esc in the pager, a key for the closing screen: the program ends.
    void leave_embedview() {
        vt.send("\x1b");
        vt.settle(200);
        vt.send(" ");
        EXPECT_EQ(vt.wait_exit(5000), 0);
    }
    // fileview started: P, Y, and its printing message shown.
    void start_fileview_print() {
        ASSERT_TRUE(vt.wait_until([&] { return vt.text(2, 8, 5) == "FILE:"; }));
        vt.settle(100);
        vt.send("p");
        vt.settle(100);
        vt.send("y");
        ASSERT_TRUE(vt.wait_text(4, 4, "Printing document...Press ESC to abort"));
    }
    bool printing() { return vt.text(12, 21, 39) == NOW_PRINTING; }
    bool not_ready_shown() { return vt.text(12, 29, 22) == NOT_READY; }
};

// Ctrl-X while the command is waited for: the window closes, no message,
// and the command ends with the program.
TEST_F(NoHang, CtrlXStopsAPrintThatTheCommandDoesNotTake) {
    open_pager({takes_nothing(dir)});
    vt.send("\x1bOQ");
    ASSERT_TRUE(vt.wait_until([&] { return printing(); }));
    pid_t pid = read_pid(dir);
    ASSERT_GT(pid, 0);
    vt.settle(300);
    ASSERT_TRUE(printing()) << "the print waits for the command";
    vt.send("\x18");
    // The window goes long before the 10 s after which the printer would
    // count as not ready, and no message follows.
    ASSERT_TRUE(vt.wait_until([&] { return !printing(); }, 8000));
    vt.settle(500);
    EXPECT_FALSE(not_ready_shown());
    EXPECT_EQ(vt.text(2, 2, 4), "Quit");
    EXPECT_FALSE(process_gone(pid, 1)) << "the command runs on until the program ends";
    leave_embedview();
    EXPECT_TRUE(process_gone(pid));
}

// A print command that reads at most 256 bytes a tenth of a second apart
// into `out`, to the end of its input.
std::string slow_reader(const std::string& out) {
    const std::string reader = "while :; do n=$(dd bs=256 count=1 2>/dev/null | tee -a " + shell_quote(out) +
                               " | wc -c); [ \"$n\" -eq 0 ] && exit 0; sleep 0.1; done";
    return "DOX_PRINTER=|exec sh -c " + shell_quote(reader);
}

// Once stopped, the bytes the command still gets: no more than the pipe
// held for it (a page), not the rest of the document. `stop` sends the key
// once the command has taken a KiB; `box_gone` says the print has ended.
void expect_stop_where_it_stood(VtSession& vt, const std::string& out, const std::string& stop, long whole,
                                const std::function<bool()>& box_gone) {
    auto taken = [&] { return static_cast<long>(read_file(out).size()); };
    ASSERT_TRUE(vt.wait_until([&] { return taken() >= 1024; }, 20000));
    vt.send(stop);
    const long at_stop = taken();
    ASSERT_TRUE(vt.wait_until(box_gone, 8000));
    long last = -1;
    for (int i = 0; i < 40 && taken() != last; ++i) {
        last = taken();
        vt.settle(300);
    }
    const long total = taken();
    EXPECT_LE(total - at_stop, 6 * 1024) << total << " bytes in all, " << at_stop << " when stopped";
    EXPECT_LT(total, whole) << "the rest of the document stayed back";
}

// embedview's manual (11,424 bytes printed), stopped with Ctrl-X.
TEST_F(NoHang, AStoppedPrintStopsWhereTheCommandStood) {
    const std::string out = dir + "/OUT";
    open_pager({slow_reader(out)});
    vt.send("\x1bOQ");
    ASSERT_TRUE(vt.wait_until([&] { return printing(); }));
    expect_stop_where_it_stood(vt, out, "\x18", 11000, [&] { return !printing(); });
    leave_embedview();
}

// fileview, a document of 40 KB, stopped with Esc.
TEST_F(NoHang, FileviewsStoppedPrintStopsWhereTheCommandStood) {
    std::string doc;
    for (int i = 0; doc.size() < 40000; ++i) doc += "line " + std::to_string(i) + " of a long document\r\n";
    ASSERT_TRUE(write_file(dir + "/TORVAST.DOX", doc + "\x0c"));
    const std::string out = dir + "/OUT";
    vt.start({dox_bin("fileview")}, {slow_reader(out)}, dir);
    ASSERT_NO_FATAL_FAILURE(start_fileview_print());
    expect_stop_where_it_stood(vt, out, "\x1b", static_cast<long>(doc.size()),
                               [&] { return trimmed(vt.text(4, 4, 74)).empty(); });
    vt.settle(300);
    EXPECT_FALSE(vt.exited()) << "the Esc was used up by the printing";
    vt.send("\x1b");
    EXPECT_EQ(vt.wait_exit(5000), 0);
}

// Nothing pressed: after 10 s with nothing taken the printer is not ready.
TEST_F(NoHang, CommandThatTakesNothingIsNotReadyAfterTenSeconds) {
    open_pager({takes_nothing(dir)});
    vt.send("\x1bOQ");
    ASSERT_TRUE(vt.wait_until([&] { return printing(); }));
    pid_t pid = read_pid(dir);
    ASSERT_TRUE(vt.wait_until([&] { return not_ready_shown(); }, 20000));
    EXPECT_GE(vt.bells(), 1);
    ASSERT_TRUE(vt.wait_until([&] { return !not_ready_shown(); }, 5000));
    leave_embedview();
    EXPECT_TRUE(process_gone(pid));
}

// Every signal that ends the program ends the command too, before the
// program ends by it: the interrupts, the faults, the rest.
TEST_F(NoHang, EverySignalThatEndsTheProgramTakesItsCommandAlong) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGSEGV, SIGABRT}) {
        SCOPED_TRACE(strsignal(sig));
        TempDir case_dir{"nohang-signal"};
        VtSession session;
        session.start({dox_bin("embedview")}, {takes_nothing(case_dir.path()), "DOX_MOUSE=off"}, case_dir.path());
        ASSERT_TRUE(enter_pager(session));
        session.send("\x1bOQ");
        ASSERT_TRUE(session.wait_until([&] { return session.text(12, 21, 39) == NOW_PRINTING; }));
        pid_t pid = read_pid(case_dir.path());
        ASSERT_GT(pid, 0);
        session.kill_child(sig);
        EXPECT_EQ(session.wait_exit(8000), 128 + sig);
        EXPECT_TRUE(process_gone(pid));
        EXPECT_FALSE(session.altscreen()) << "the terminal is put back";
    }
}

// fileview printing into a FIFO whose reader never reads: Esc stops it at
// once and is used up by the printing (the program goes on); a second Esc
// ends the program.
TEST_F(NoHang, FileviewEscStopsAPrintIntoAFullFifo) {
    std::string doc;
    for (int i = 0; doc.size() < 300000; ++i) doc += "line " + std::to_string(i) + " of a long document\r\n";
    doc += '\x0c';
    ASSERT_TRUE(write_file(dir + "/TORVAST.DOX", doc));
    const std::string fifo = dir + "/lp";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    vt.start({dox_bin("fileview")}, {"DOX_PRINTER=" + fifo}, dir);
    ASSERT_NO_FATAL_FAILURE(start_fileview_print());
    vt.settle(300);
    ASSERT_EQ(vt.text(4, 4, 38), "Printing document...Press ESC to abort") << "the FIFO is full";
    vt.send("\x1b");
    ASSERT_TRUE(vt.wait_until([&] { return trimmed(vt.text(4, 4, 74)).empty(); }, 8000));
    vt.settle(500);
    EXPECT_FALSE(vt.exited()) << "the Esc was used up by the printing";
    vt.send("\x1b");
    EXPECT_EQ(vt.wait_exit(5000), 0);
    ::close(reader);
}

TEST_F(NoHang, FifoAsTheDocumentIsNotFound) {
    ASSERT_EQ(mkfifo((dir + "/TORVAST.DOX").c_str(), 0600), 0);
    vt.start({dox_bin("fileview")}, {}, dir);
    EXPECT_EQ(vt.wait_exit(5000), 255);
    vt.settle(100);
    EXPECT_NE(vt.output().find("TORVAST.DOX"), std::string::npos);
    EXPECT_NE(vt.output().find(" not found"), std::string::npos);
}

TEST_F(NoHang, FifoAsAPictureIsNotAPicture) {
    ASSERT_TRUE(write_file(dir + "/TORVAST.DOX", "text\r\n\x0c"));
    ASSERT_EQ(mkfifo((dir + "/A.PCX").c_str(), 0600), 0);
    vt.start({dox_bin("fileview_pictures")}, {}, dir);
    ASSERT_TRUE(vt.wait_until([&] { return vt.text(2, 8, 5) == "FILE:"; }));
    vt.settle(100);
    vt.send("\x1bOP");  // F1
    EXPECT_TRUE(vt.wait_text(4, 4, "A.PCX is not a PCX picture"));
    vt.send("\x1b");
    EXPECT_EQ(vt.wait_exit(5000), 0);
}

// Inside tmux the program asks tmux whether pictures pass through; a tmux
// that never answers gets half a second, after which it counts as one that
// passes none: the picture comes as character art, and the keys act.
TEST_F(NoHang, ATmuxThatNeverAnswersLeavesThePictureAsCharacterArt) {
    std::string doc;
    for (int i = 0; i < 40; ++i) doc += "Line " + std::to_string(10 + i) + " of the text\r\n";
    ASSERT_TRUE(write_file(dir + "/TORVAST.DOX", doc + "\x0c"));
    const pcx::Sample* sample = pcx::find_sample("pattern.pcx");
    ASSERT_NE(sample, nullptr);
    ASSERT_TRUE(pcx::make_sample(dir, *sample));
    ASSERT_EQ(std::rename((dir + "/pattern.pcx").c_str(), (dir + "/A.PCX").c_str()), 0);
    ASSERT_EQ(mkdir((dir + "/bin").c_str(), 0700), 0);
    ASSERT_TRUE(write_file(dir + "/bin/tmux", "#!/bin/sh\necho $$ > " + shell_quote(dir + "/pid") + "\nexec sleep 1000\n"));
    ASSERT_EQ(chmod((dir + "/bin/tmux").c_str(), 0700), 0);
    const char* path = std::getenv("PATH");
    vt.start({dox_bin("fileview_pictures")},
             {"PATH=" + dir + "/bin:" + (path ? path : "/usr/bin:/bin"), "TMUX=" + dir + "/socket,1,0", "TMUX_PANE=%0",
              "TERM=xterm-256color"},
             dir);
    ASSERT_TRUE(vt.wait_until([&] { return vt.text(2, 8, 5) == "FILE:"; }));
    vt.settle(100);
    const auto start = std::chrono::steady_clock::now();
    vt.send(term_key(SCAN_F1));
    // Character art: the picture's 64 columns on its middle row, in
    // blanks and blocks of the picture's colours, some of them blocks.
    auto art_shown = [&] {
        int cells = 0, blocks = 0;
        for (int c = 9; c <= 72; ++c) {
            const VtCell cell = vt.cell(12, c);
            const std::string& t = cell.text;
            const bool block = t.size() == 3 && t[0] == '\xe2' && t[1] == '\x96';
            cells += block || t == " " || t == "";
            blocks += block;
        }
        return vt.text(2, 8, 5) != "FILE:" && cells == 64 && blocks > 0;
    };
    ASSERT_TRUE(vt.wait_until(art_shown, 10000)) << vt.row_text(12);
    const long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // The question's deadline is 0.5 s, the picture itself takes about
    // 0.2 s; the bound leaves room for a busy machine, and a question
    // without a deadline would never come back.
    EXPECT_LT(ms, 2500);
    const pid_t asked = read_pid(dir);
    ASSERT_GT(asked, 0);
    EXPECT_TRUE(process_gone(asked)) << "the question is ended, not left running";
    // Every key afterwards acts: a key takes the picture away, Down moves
    // the text, F1 shows the picture again at once, Esc ends.
    vt.send("x");
    ASSERT_TRUE(vt.wait_until([&] { return vt.text(2, 8, 5) == "FILE:"; }));
    const std::string first = trimmed(vt.row_text(7));
    vt.send(term_key(SCAN_DOWN));
    EXPECT_TRUE(vt.wait_until([&] { return trimmed(vt.row_text(7)) != first; })) << first;
    vt.send(term_key(SCAN_F1));
    ASSERT_TRUE(vt.wait_until(art_shown, 5000)) << vt.row_text(12);
    vt.send("x");
    ASSERT_TRUE(vt.wait_until([&] { return vt.text(2, 8, 5) == "FILE:"; }));
    vt.settle(100);
    vt.send("\x1b");
    EXPECT_EQ(vt.wait_exit(5000), 0);
}

}  // namespace
