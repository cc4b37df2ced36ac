// A printer that takes nothing never holds the program up: a write that
// waits watches the keyboard and stops at the watched key, a printer that
// takes nothing for the stall limit is not ready, a print command's end
// decides whether the job went out, and the commands still running when the
// program ends are ended with it, by a normal end or by a signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <thread>
#include <string>

#include "platform/headless/headless.h"
#include "platform/pc.h"
#include "platform/printer_dest.h"
#include "tests/common/files.h"

namespace fs = std::filesystem;

namespace {

long send(const std::string& bytes) { return pc_prn_write(bytes.data(), bytes.size()); }

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Whether a process is gone: not there, or a zombie that only waits for
// a parent other than this test to collect it.
bool gone_now(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    size_t close = line.rfind(')');
    pid_t parent = 0;
    char state = 0;
    return close != std::string::npos && close + 2 < line.size() &&
           std::sscanf(line.c_str() + close + 2, "%c %d", &state, &parent) == 2 && state == 'Z' &&
           parent != getpid();
}

// A process sent SIGKILL may take a moment to go.
bool process_gone(pid_t pid) {
    for (int i = 0; i < 200; ++i, usleep(10000))
        if (gone_now(pid)) return true;
    return false;
}

// Commands that write their process id into {dir}/pid and then take
// nothing, take everything but never end, or ignore SIGTERM. The shell
// runs them in its own place (exec), so that the id is the one started; the
// last one keeps a shell in front of it, whose child must go as well.
const char* const TAKES_NOTHING = "|exec sh -c 'echo $$ > {dir}/pid; exec sleep 100'";
const char* const NEVER_ENDS = "|exec sh -c 'echo $$ > {dir}/pid; cat > /dev/null; exec sleep 100'";
const char* const IGNORES_TERM = "|exec sh -c 'trap \"\" TERM; echo $$ > {dir}/pid; exec sleep 100'";
const char* const CHILD_IGNORES_TERM = "|sh -c 'trap \"\" TERM; echo $$ > {dir}/pid; exec sleep 100'";

const std::string SMALL_DOC = "\rline one\n\rline two\n\r\f";  // fits the pipe
const std::string BIG_DOC = std::string(1 << 20, 'x') + "\f";  // does not

class PrinterWait : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        char name[] = "/tmp/dox-prnwait-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        headless_reset();
        pc_printer_set_probe_paths((dir / "no-lp0").c_str(), (dir / "no-tools").c_str());
        pc_printer_set_stall_limit_for_test(300);
    }

    void TearDown() override {
        pc_printer_finish();
        pc_prn_watch_key(-1, false);
        pc_printer_set_stall_limit_for_test(0);
        pc_printer_set_probe_paths(nullptr, nullptr);
        headless_set_wait_hook(nullptr);
        unsetenv("DOX_PRINTER");
        fs::remove_all(dir);
    }

    void use(const std::string& setting) {
        setenv("DOX_PRINTER", replace_all(setting, "{dir}", dir.string()).c_str(), 1);
    }

    // The command's process id, once it has written it.
    pid_t command_pid() {
        for (int i = 0; i < 500 && read_file(dir / "pid").empty(); ++i) usleep(10000);
        return static_cast<pid_t>(std::atoi(read_file(dir / "pid").c_str()));
    }
};

struct StallCase {
    const char* name;
    const char* setting;
    std::string doc;
};

TEST_F(PrinterWait, PrinterThatTakesNothingIsNotReadyAndItsCommandEndsWithTheProgram) {
    const StallCase cases[] = {
        {"takes nothing, the print fits the pipe", TAKES_NOTHING, SMALL_DOC},
        {"takes nothing, the pipe fills up", TAKES_NOTHING, BIG_DOC},
        {"takes everything, never ends", NEVER_ENDS, SMALL_DOC},
        {"ignores SIGTERM", IGNORES_TERM, BIG_DOC},
        {"started by a shell, ignores SIGTERM", CHILD_IGNORES_TERM, BIG_DOC},
    };
    for (const StallCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir / "pid");
        use(c.setting);
        EXPECT_EQ(send(c.doc), -1);
        EXPECT_EQ(pc_prn_stopped(), 0);
        pid_t pid = command_pid();
        ASSERT_GT(pid, 0);
        EXPECT_FALSE(gone_now(pid)) << "the command still runs after its job was given up";
        pc_printer_finish();
        EXPECT_TRUE(process_gone(pid));
        if (c.setting != CHILD_IGNORES_TERM) {
            EXPECT_NE(kill(pid, 0), 0) << "collected, not left as a zombie";
        }
    }
}

struct EndCase {
    const char* name;
    const char* setting;
    long result;
};

TEST_F(PrinterWait, CommandsEndDecidesWhetherTheJobWentOut) {
    const EndCase cases[] = {
        {"reads all, exit 0", "|sh -c 'cat > {dir}/out'", static_cast<long>(SMALL_DOC.size())},
        {"reads all, exit 3", "|sh -c 'cat > {dir}/out; exit 3'", -1},
        {"reads all, killed", "|sh -c 'cat > {dir}/out; kill -9 $$'", -1},
        {"ends without reading", "|true", -1},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.setting);
        EXPECT_EQ(send(SMALL_DOC), c.result);
    }
}

struct StopCase {
    const char* name;
    std::string doc;
};

// The stall limit is the normal one here: only the key can end the wait
// before it, and pc_prn_stopped tells which of the two did.
TEST_F(PrinterWait, WatchedKeyStopsAWaitingWriteAtOnceAndStaysQueued) {
    pc_printer_set_stall_limit_for_test(0);
    const StopCase cases[] = {
        {"while the command is waited for", SMALL_DOC},
        {"while the pipe is full", BIG_DOC},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        headless_reset();
        fs::remove(dir / "pid");
        use(TAKES_NOTHING);
        pc_prn_watch_key(27, false);
        headless_set_wait_hook([](unsigned n) {
            if (n == 5) headless_push_key(27, 0x01);
        });
        EXPECT_EQ(send(c.doc), -1);
        EXPECT_EQ(pc_prn_stopped(), 1);
        PcKey key{};
        ASSERT_TRUE(pc_bios_peek_key(&key));
        EXPECT_EQ(key.ch, 27);
        pid_t pid = command_pid();
        pc_printer_finish();
        EXPECT_TRUE(process_gone(pid));
    }
}

// After a stop the program still ends its print with a form feed: it goes
// out when the printer takes it soon, and a printer that takes nothing is
// then left alone without an error. The next print is a job of its own.
TEST_F(PrinterWait, AfterAStopTheFormFeedGoesOutAsFarAsThePrinterTakesIt) {
    pc_printer_set_stall_limit_for_test(0);
    const std::string no_form_feed = BIG_DOC.substr(0, BIG_DOC.size() - 1);
    struct Case {
        const char* name;
        bool slow_reader;  // a small FIFO read 64 bytes every 20 ms, else a command that takes nothing
    };
    for (const Case& c : {Case{"printer that takes nothing", false}, Case{"slow printer", true}}) {
        SCOPED_TRACE(c.name);
        headless_reset();
        std::string got;
        std::thread reader;
        const fs::path fifo = dir / "lp";
        if (c.slow_reader) {
            fs::remove(fifo);
            ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
            int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
            ASSERT_GE(fd, 0);
            fcntl(fd, F_SETPIPE_SZ, 4096);  // as small as the system allows
            reader = std::thread([fd, &got] {
                char buf[64];
                for (int quiet = 0; quiet < 100;) {
                    ssize_t n = ::read(fd, buf, sizeof buf);
                    if (n > 0) {
                        got.append(buf, static_cast<size_t>(n));
                        quiet = 0;
                    } else {
                        ++quiet;
                    }
                    usleep(20000);
                }
                ::close(fd);
            });
            use(fifo.string());
        } else {
            use(TAKES_NOTHING);
        }
        pc_prn_watch_key(27, false);
        headless_set_wait_hook([](unsigned n) {
            if (n == 5) headless_push_key(27, 0x01);
        });
        EXPECT_EQ(send(no_form_feed), -1);
        ASSERT_EQ(pc_prn_stopped(), 1);
        pc_bios_read_key();
        EXPECT_EQ(send("\f"), 1) << "the end of a stopped print is no printer error";
        pc_prn_watch_key(-1, false);
        headless_set_wait_hook(nullptr);
        if (c.slow_reader) {
            reader.join();
            ASSERT_FALSE(got.empty());
            EXPECT_EQ(got.back(), '\f') << "the slow printer got the form feed";
            EXPECT_EQ(no_form_feed.compare(0, got.size() - 1, got, 0, got.size() - 1), 0);
            EXPECT_LT(got.size(), BIG_DOC.size());
        }
        pc_printer_finish();
    }
}

TEST_F(PrinterWait, OtherKeysHideTheWatchedKeyUnlessTheyAreDropped) {
    for (bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "dropped" : "kept");
        headless_reset();
        use(TAKES_NOTHING);
        pc_prn_watch_key(24, drop);
        headless_push_text("ab\x18");
        EXPECT_EQ(send(SMALL_DOC), -1);
        EXPECT_EQ(pc_prn_stopped(), drop ? 1 : 0);
        std::string left;
        PcKey key{};
        while (pc_bios_peek_key(&key)) left += static_cast<char>(pc_bios_read_key().ch);
        EXPECT_EQ(left, drop ? "\x18" : "ab\x18");
        pc_printer_finish();
    }
}

// A signal that ends the program ends the command first; the program
// still ends by that signal.
TEST_F(PrinterWait, EndingSignalEndsTheCommands) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        fs::remove(dir / "pid");
        use(TAKES_NOTHING);
        EXPECT_EXIT(
            {
                send(SMALL_DOC);
                raise(sig);
                _exit(0);
            },
            ::testing::KilledBySignal(sig), "");
        pid_t pid = command_pid();
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(process_gone(pid));
    }
}

}  // namespace
