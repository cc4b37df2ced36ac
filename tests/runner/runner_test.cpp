// The runner against real programs: the shell, sleep, true. Every call
// returns within its deadline (plus the grace before SIGKILL), whatever
// the child does, and leaves no child and no file descriptor behind.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/runner.h"

namespace {

// Callers compare a count taken before a run with one taken after it, so descriptors the test
// program already holds cancel out. The names "." and ".." are skipped, and -1 means the directory
// could not be opened.
int open_fds() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    if (!d) return -1;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') ++n;
    closedir(d);
    return n - 1;  // the directory's own
}

// No child of this process is left, collected or not.
bool no_children() {
    // waitpid returns 0 while a child still runs and a positive id when it has just collected one,
    // so both count as a child left. Only a failure with ECHILD means there is none.
    errno = 0;
    return waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

// Whether a process is gone: not there, or a zombie that another parent
// (init) collects.
bool gone(pid_t pid) {
    // Up to 500 looks 10 ms apart, about 5 s in all, since a killed process may take a moment to
    // go.
    for (int i = 0; i < 500; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return true;
        // The command name stands in parentheses and may itself hold spaces or a ')', so the last
        // ')' is the one that counts. In "12 (sleep) Z 1" it is at index 9 and the state letter at
        // 11.
        size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

RunResult run_shell(const std::string& script, RunLimits limits) {
    // argv needs writable characters, so the script is copied. The copy and both arrays live until
    // runner_run returns.
    std::string text = script;
    char a0[] = "sh", a1[] = "-c";
    char* argv[] = {a0, a1, text.data(), nullptr};
    return runner_run("/bin/sh", argv, nullptr, limits);
}

// Generous beside the deadlines below, small beside the children's 30 s.
constexpr int64_t SLACK_MS = 5000;

struct Case {
    const char* name;
    const char* script;
    size_t input_bytes;  // written to its input
    int deadline_ms;
    int status;  // expected exit status (-1: ended by the runner)
    bool timed_out;
    const char* out;
};

// The 1 << 20 bytes of the first row are more than a pipe holds by default, so writing them to a
// child that never reads cannot finish. The row that ignores SIGTERM prints "up" only after its
// trap is set, and expects that output even though the run times out. 127 is the shell's status
// for a program it cannot find.
const Case cases[] = {
    {"a command that never reads its input", "sleep 30", 1 << 20, 300, -1, true, ""},
    {"a command that never ends", "sleep 30", 0, 300, -1, true, ""},
    {"a command that ends at once with status 1", "exit 1", 0, 10000, 1, false, ""},
    {"a command that ignores SIGTERM", "trap '' TERM; echo up; while :; do sleep 0.05; done", 0, 300, -1, true,
     "up\n"},
    {"a command that answers", "printf 'one|two'", 0, 10000, 0, false, "one|two"},
    {"a command that reads all its input", "wc -c", 100000, 10000, 0, false, "100000\n"},
    {"a command that is not there", "exec /nonexistent/program", 0, 10000, 127, false, ""},
};

TEST(Runner, EveryCaseWithinItsDeadlineAndNothingLeftBehind) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int fds = open_fds();
        RunLimits limits;
        limits.deadline_ms = c.deadline_ms;
        const std::string input(c.input_bytes, 'x');
        // The limits hold only a pointer, so the string has to outlive the run. Rows with 0 bytes
        // leave the field at its default.
        if (c.input_bytes) limits.input = &input;
        const int64_t start = monotonic_ms();
        RunResult r = run_shell(c.script, limits);
        const int64_t took = monotonic_ms() - start;
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.timed_out, c.timed_out);
        // The output (wc pads its count on some systems).
        std::string out = r.out;
        while (!out.empty() && out[0] == ' ') out.erase(0, 1);
        EXPECT_EQ(out, c.out);
        EXPECT_LT(took, c.deadline_ms + limits.term_grace_ms + SLACK_MS);
        if (c.timed_out) {
            // The lower bound shows that the child got its full time: a 300 ms row must not return
            // after 100 ms.
            EXPECT_GE(took, c.deadline_ms);
        }
        EXPECT_TRUE(no_children());
        EXPECT_EQ(open_fds(), fds);
    }
}

// The background sleep inherits the shell's output, so end of file on that pipe would come only
// after 30 s. The shell prints the sleep's process id, and as the sleep is no direct child of the
// test, it is looked up by that id and not through waitpid.
TEST(Runner, WhatTheCommandLeftBehindIsEnded) {
    RunLimits limits;
    const int64_t start = monotonic_ms();
    // The leftover holds the output pipe open: it is not waited for.
    RunResult r = run_shell("sleep 30 & echo $!", limits);
    EXPECT_EQ(r.status, 0);
    EXPECT_LT(monotonic_ms() - start, SLACK_MS);
    const pid_t leftover = std::atoi(r.out.c_str());
    ASSERT_GT(leftover, 0);
    EXPECT_TRUE(gone(leftover));
    EXPECT_TRUE(no_children());
}

TEST(Runner, AHundredInARowLeaveNoDescriptorAndNoChild) {
    const int fds = open_fds();
    char a0[] = "true";
    char* argv[] = {a0, nullptr};
    // Even one descriptor lost per run would add up to 100 in the count below.
    for (int i = 0; i < 100; ++i) {
        RunResult r = runner_run("true", argv, nullptr, RunLimits{});
        ASSERT_EQ(r.status, 0) << "run " << i;
    }
    EXPECT_EQ(open_fds(), fds);
    EXPECT_TRUE(no_children());
}

int watched = 0;
int watch_pipe[2];
// Reading takes the byte out of the pipe, so one key press is counted once.
void on_watch() {
    char buf[16];
    if (read(watch_pipe[0], buf, sizeof buf) > 0) ++watched;
}

TEST(Runner, TheWatchedInputIsReadWhileTheCommandRuns) {
    ASSERT_EQ(pipe(watch_pipe), 0);
    watched = 0;
    // The key arrives after about 50 ms, well within the command's one second.
    std::thread typist([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ssize_t w = write(watch_pipe[1], "k", 1);
        (void)w;
    });
    RunLimits limits;
    limits.deadline_ms = 10000;
    limits.watch_fd = watch_pipe[0];
    limits.on_watch = on_watch;
    RunResult r = run_shell("sleep 1", limits);
    // The thread writes to the pipe, so it must be done before the ends are closed.
    typist.join();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(watched, 1);
    close(watch_pipe[0]);
    close(watch_pipe[1]);
}

TEST(Runner, StartedChildrenAreEndedWithTheirGroups) {
    const int fds = open_fds();
    // The sleep inherits the ignored SIGTERM from its shell, so SIGTERM alone ends neither of
    // them.
    std::string script = "trap '' TERM; sleep 30";
    char a0[] = "sh", a1[] = "-c";
    char* argv[] = {a0, a1, script.data(), nullptr};
    const pid_t a = runner_start("/bin/sh", argv, nullptr, -1, -1);
    char b0[] = "sleep", b1[] = "30";
    char* argv_b[] = {b0, b1, nullptr};
    const pid_t b = runner_start("sleep", argv_b, nullptr, -1, -1);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_EQ(runner_tracked(), 2);
    // The second child is still asleep here, so the call below has running processes to end.
    EXPECT_FALSE(runner_collected(b, nullptr));
    const int64_t start = monotonic_ms();
    runner_end_all(200);
    EXPECT_LT(monotonic_ms() - start, SLACK_MS);
    EXPECT_EQ(runner_tracked(), 0);
    EXPECT_TRUE(no_children());
    EXPECT_EQ(open_fds(), fds);
}

}  // namespace
