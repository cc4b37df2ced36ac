// The runner of child processes (see runner.h).
#include "platform/runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/clock.h"
#include "platform/signals.h"

// Starts child processes, each in its own process group, and sees that they are ended and
// collected. runner_run does the whole exchange for one child: it starts it, feeds its input,
// reads its output and calls the watch hook from one poll loop, then empties the group.
// runner_start only starts a child and puts it in the tracked table, where runner_collected and
// runner_collect_ended later free its slot. runner_end_all works from the same table and also runs
// as the signal hook, so it keeps to plain system calls and fixed arrays.
extern char** environ;

namespace {

constexpr int MAX_TRACKED = 32;
// The longest one poll sleeps. The child's end is no event poll can report, so waitpid is asked
// again at least this often.
constexpr int POLL_STEP_MS = 20;
constexpr int END_GRACE_MS = 2000;  // when the program ends: after SIGTERM, before SIGKILL  // how often a wait looks whether the child has ended

// Signals a started program gets back to their default handling.
constexpr int RESET_SIGNALS[] = {SIGPIPE, SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGCHLD, SIGTSTP,
                                 SIGTTIN, SIGTTOU, SIGWINCH, SIGALRM, SIGUSR1, SIGUSR2};

// Every child started with runner_start and not collected yet; read by
// signal handlers, so plain words only. A slot holds the child's process
// id, which is also its process group.
volatile pid_t tracked[MAX_TRACKED];

void sleep_ms(long ms) {
    // Split because tv_nsec must stay below one second: 1500 ms becomes 1 s and 500000000 ns. A
    // signal may cut the sleep short, so the caller checks the clock again.
    timespec ts = {ms / 1000, (ms % 1000) * 1000000};
    nanosleep(&ts, nullptr);
}

// Starts file with standard input and output on the given descriptors, or on /dev/null where one
// is negative. The parent's copies stay open and are the caller's to close. Returns -1 when the
// start fails.
pid_t spawn(const char* file, char* const argv[], char* const envp[], int in_fd, int out_fd) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    if (in_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (out_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    sigset_t none, reset;
    sigemptyset(&none);
    sigemptyset(&reset);
    for (int sig : RESET_SIGNALS) sigaddset(&reset, sig);
    // A blocked mask and ignored signals both survive exec. Without these two settings the child
    // would inherit, for one, the ignored SIGPIPE that signals.cpp sets up.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &reset);
    // Group 0 means a new group numbered like the child's own process id. This is what lets
    // kill(-pid) elsewhere reach the child together with what it started.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    pid_t pid = -1;
    char* const* env = envp ? envp : environ;
    int rc = std::strchr(file, '/') ? posix_spawn(&pid, file, &actions, &attr, argv, env)
                                    : posix_spawnp(&pid, file, &actions, &attr, argv, env);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return rc == 0 ? pid : -1;
}

// Records a child in the first free slot; 0 marks a free one. With all 32 taken, the child in slot
// 0 is killed and collected first, so that its id is not lost uncollected.
void track(pid_t pid) {
    for (volatile pid_t& slot : tracked) {
        if (slot == 0) {
            slot = pid;
            return;
        }
    }
    // No slot left: the oldest child gives way.
    kill(-tracked[0], SIGKILL);
    while (waitpid(tracked[0], nullptr, 0) < 0 && errno == EINTR) {
    }
    tracked[0] = pid;
}

// Waits up to grace_ms for a process group to empty after a signal; then
// SIGKILL for what is left. Async-signal-safe.
void end_group(pid_t group, int grace_ms) {
    if (kill(-group, SIGTERM) != 0) return;  // nothing left in it
    timespec step = {0, 5 * 1000000L};
    for (int waited = 0; waited < grace_ms; waited += 5) {
        if (kill(-group, 0) != 0) return;
        nanosleep(&step, nullptr);
    }
    kill(-group, SIGKILL);
}

// A signal that ends the program ends the children first.
void end_children() { runner_end_all(END_GRACE_MS); }

}  // namespace

// Blocks SIGPIPE for this thread and notes whether one was already pending. The pair of values
// must go unchanged to runner_release_sigpipe.
void runner_hold_sigpipe(sigset_t* saved, bool* was_pending) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, saved);
    sigset_t pending;
    sigpending(&pending);
    *was_pending = sigismember(&pending, SIGPIPE) == 1;
}

void runner_release_sigpipe(const sigset_t* saved, bool was_pending) {
    sigset_t pending;
    sigpending(&pending);
    // Only a SIGPIPE that came up since the hold is taken out; one pending before belongs to
    // someone else. This must precede restoring the mask, which would deliver it at once. The zero
    // timeout keeps the call from waiting.
    if (!was_pending && sigismember(&pending, SIGPIPE) == 1) {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGPIPE);
        timespec zero = {0, 0};
        sigtimedwait(&set, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, saved, nullptr);
}

// Failures before the child runs return the default result, status -1 and not timed out. A
// negative deadline counts as 0.
RunResult runner_run(const char* file, char* const argv[], char* const envp[], const RunLimits& limits) {
    RunResult res;
    const int64_t deadline = monotonic_ms() + std::max(0, limits.deadline_ms);
    int out_pipe[2];
    // Close-on-exec keeps these descriptors out of the child; the copies made by dup2 in spawn
    // lose the flag and stay open there.
    if (pipe2(out_pipe, O_CLOEXEC) != 0) return res;
    int in_pipe[2] = {-1, -1};
    if (limits.input && pipe2(in_pipe, O_CLOEXEC) != 0) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        return res;
    }
    const pid_t pid = spawn(file, argv, envp, in_pipe[0], out_pipe[1]);
    // The child's ends must be closed here: while the parent held the writing end, reading the
    // output would never reach its end.
    close(out_pipe[1]);
    if (in_pipe[0] >= 0) close(in_pipe[0]);
    int out_fd = out_pipe[0], in_fd = in_pipe[1];
    if (pid < 0) {
        close(out_fd);
        if (in_fd >= 0) close(in_fd);
        return res;
    }
    // The two ends of a pipe have separate status flags, so the child's standard streams remain
    // blocking.
    fcntl(out_fd, F_SETFL, O_NONBLOCK);
    size_t written = 0;
    if (in_fd >= 0) {
        fcntl(in_fd, F_SETFL, O_NONBLOCK);
        // With nothing to send, closing at once lets the child read end of input.
        if (limits.input->empty()) {
            close(in_fd);
            in_fd = -1;
        }
    }
    sigset_t saved_mask;
    bool sigpipe_pending;
    runner_hold_sigpipe(&saved_mask, &sigpipe_pending);
    bool ended = false;
    int status = 0;
    for (;;) {
        if (!ended) {
            const pid_t r = waitpid(pid, &status, WNOHANG);
            // A waitpid error other than an interruption means the child was collected elsewhere.
            // It counts as ended with status 0.
            ended = r == pid || (r < 0 && errno != EINTR);
            if (r < 0 && errno != EINTR) status = 0;
        }
        const int64_t left = deadline - monotonic_ms();
        if (left <= 0) {
            // If the child has ended and only its output is still being read, this is no timeout
            // and its exit status is kept.
            res.timed_out = !ended;
            break;
        }
        pollfd fds[3];
        int n = 0, out_at = -1, in_at = -1, watch_at = -1;
        if (out_fd >= 0) fds[out_at = n++] = {out_fd, POLLIN, 0};
        if (in_fd >= 0) fds[in_at = n++] = {in_fd, POLLOUT, 0};
        if (limits.watch_fd >= 0 && limits.on_watch) fds[watch_at = n++] = {limits.watch_fd, POLLIN, 0};
        // The child has ended: what it wrote is read; a pipe still held
        // open by something it left behind is not waited for.
        if (ended && out_fd < 0) break;
        // Once the child has ended the poll no longer waits: the loop goes on only while something
        // is ready at once.
        const int t = ended ? 0 : static_cast<int>(std::min<int64_t>(left, POLL_STEP_MS));
        const int got = poll(fds, static_cast<nfds_t>(n), t);
        // Leaving here with the child running ends it below, with status -1 but without timed_out.
        if (got < 0 && errno != EINTR) break;
        if (got <= 0) {
            if (ended) break;
            continue;
        }
        if (watch_at >= 0 && (fds[watch_at].revents & (POLLIN | POLLHUP | POLLERR))) limits.on_watch();
        if (in_at >= 0 && (fds[in_at].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const std::string& input = *limits.input;
            // A pipe may take only part. When 4096 of 10000 bytes went out, the next pass starts
            // at 4096 with 5904 left.
            const ssize_t w = write(in_fd, input.data() + written, input.size() - written);
            if (w > 0) written += static_cast<size_t>(w);
            if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
                close(in_fd);
                in_fd = -1;
            }
        }
        if (out_at >= 0 && (fds[out_at].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buf[4096];
            const ssize_t r = read(out_fd, buf, sizeof buf);
            if (r > 0) {
                // The inner min keeps the subtraction from going below zero. With a limit of 4096
                // and 4000 bytes held, a read of 500 keeps 96. Reading goes on past the limit so
                // that the child does not block on a full pipe.
                const size_t keep = std::min(static_cast<size_t>(r), limits.max_output - std::min(limits.max_output, res.out.size()));
                res.out.append(buf, keep);
            } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
                close(out_fd);
                out_fd = -1;
            }
        }
    }
    if (out_fd >= 0) close(out_fd);
    if (in_fd >= 0) close(in_fd);
    runner_release_sigpipe(&saved_mask, sigpipe_pending);
    if (!ended) {
        // Past its deadline: SIGTERM, then SIGKILL; collected either way.
        kill(-pid, SIGTERM);
        const int64_t until = monotonic_ms() + std::max(0, limits.term_grace_ms);
        for (;;) {
            const pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == pid || (r < 0 && errno != EINTR)) {
                ended = true;
                break;
            }
            if (monotonic_ms() >= until) break;
            sleep_ms(2);
        }
        if (!ended) {
            kill(-pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        // Even a child that exits cleanly on SIGTERM is reported as -1.
        status = -1;
    }
    // What it left behind in its group goes as well.
    end_group(pid, limits.term_grace_ms);
    if (status >= 0 && !res.timed_out && WIFEXITED(status)) res.status = WEXITSTATUS(status);
    return res;
}

// The caller keeps ownership of both descriptors. Registering the hook on each start is harmless:
// the handlers are installed once and the same hook is stored again.
pid_t runner_start(const char* file, char* const argv[], char* const envp[], int in_fd, int out_fd) {
    pc_signals_on_end(PC_END_CHILDREN, end_children);
    const pid_t pid = spawn(file, argv, envp, in_fd, out_fd);
    if (pid > 0) track(pid);
    return pid;
}

// Does not wait. While the child runs it returns false and leaves *status alone.
bool runner_collected(pid_t pid, int* status) {
    int st = 0;
    const pid_t r = waitpid(pid, &st, WNOHANG);
    if (r == 0 || (r < 0 && errno == EINTR)) return false;
    if (r < 0) st = 0;
    if (status) *status = st;
    for (volatile pid_t& slot : tracked)
        if (slot == pid) slot = 0;
    return true;
}

// The statuses are dropped here, so a caller that still needs one names that child in except and
// asks runner_collected itself.
void runner_collect_ended(pid_t except) {
    for (volatile pid_t& slot : tracked)
        if (slot != 0 && slot != except) runner_collected(slot, nullptr);
}

// All groups get SIGTERM before any waiting, so they share one grace period instead of adding
// theirs up. With 2000 ms that is up to 200 sleeps of 10 ms, fewer when the tracked children end
// sooner.
void runner_end_all(int grace_ms) {
    for (volatile pid_t& slot : tracked)
        if (slot != 0) kill(-slot, SIGTERM);
    pid_t groups[MAX_TRACKED] = {};
    timespec step = {0, 10 * 1000000L};
    for (int waited = 0;; waited += 10) {
        bool any = false;
        for (int i = 0; i < MAX_TRACKED; ++i) {
            const pid_t pid = tracked[i];
            if (pid == 0) continue;
            int st;
            const pid_t r = waitpid(pid, &st, WNOHANG);
            if (r == pid || (r < 0 && errno == ECHILD)) {
                // The slot is cleared because the child is collected, but its group id is kept for
                // the SIGKILL below.
                groups[i] = pid;  // what it started may still run
                tracked[i] = 0;
            } else {
                any = true;
            }
        }
        if (!any || waited >= grace_ms) break;
        nanosleep(&step, nullptr);
    }
    for (int i = 0; i < MAX_TRACKED; ++i) {
        if (groups[i] != 0) kill(-groups[i], SIGKILL);
        const pid_t pid = tracked[i];
        if (pid == 0) continue;
        kill(-pid, SIGKILL);
        // This wait has no time limit of its own; it relies on the SIGKILL just sent.
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        tracked[i] = 0;
    }
}

int runner_tracked() {
    int n = 0;
    for (const volatile pid_t& slot : tracked)
        if (slot != 0) ++n;
    return n;
}
