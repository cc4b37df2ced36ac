// Nothing holds either program up, in a pseudo-terminal: a print command
// that takes nothing, a FIFO printer whose reader never reads, and a FIFO
// named as the document or as a picture. The keys that stop printing act
// while the printer is waited for, a printer that takes nothing for 10 s is
// not ready, and a command still running ends with the program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/e2e/e2e_util.h"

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

// A signal that ends the program ends the command too.
TEST_F(NoHang, TerminatedProgramTakesItsCommandAlong) {
    open_pager({takes_nothing(dir)});
    vt.send("\x1bOQ");
    ASSERT_TRUE(vt.wait_until([&] { return printing(); }));
    pid_t pid = read_pid(dir);
    ASSERT_GT(pid, 0);
    vt.kill_child(SIGTERM);
    EXPECT_EQ(vt.wait_exit(8000), 128 + SIGTERM);
    EXPECT_TRUE(process_gone(pid));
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
    ASSERT_TRUE(vt.wait_until([&] { return vt.text(2, 8, 5) == "FILE:"; }));
    vt.settle(100);
    vt.send("p");
    vt.settle(100);
    vt.send("y");
    ASSERT_TRUE(vt.wait_text(4, 4, "Printing document...Press ESC to abort"));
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

}  // namespace
