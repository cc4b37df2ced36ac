// The one runner of child processes for the whole PC layer: the printer's
// commands and lp, lpstat and the shell's command lookup, the multiplexer's
// option query, any later helper.
//
// Rules that hold for every child:
//   - it runs in its own process group, with default signal handling, its
//     standard error on /dev/null (the screen belongs to the program);
//   - nothing waits on it without a deadline, and every pipe to it is
//     written and read without blocking;
//   - what outlives its deadline gets SIGTERM, its process group SIGKILL
//     after a short grace; every child is collected (no zombie), and no
//     file descriptor of the parent is left open for it or passed to it;
//   - children started to run beside the program (a print command) are
//     tracked, and runner_end_all ends them, from a signal handler as well.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

// How runner_run waits.
struct RunLimits {
    int deadline_ms = 10000;   // from the start to the child's end, output read
    int term_grace_ms = 100;   // after SIGTERM at the deadline, before SIGKILL
    size_t max_output = 4096;  // bytes of standard output kept (the rest is read and dropped)
    const std::string* input = nullptr;  // written to its standard input (else /dev/null)
    // The keyboard while waiting, where the caller allows it: when watch_fd
    // (>= 0) is readable, on_watch is called (it reads the fd).
    int watch_fd = -1;
    void (*on_watch)() = nullptr;
};

// What runner_run saw.
struct RunResult {
    int status = -1;         // exit status; -1 when it could not start, was killed or timed out
    bool timed_out = false;  // the deadline passed (it was ended then)
    std::string out;         // the start of its standard output
};

// Runs a program to its end within limits.deadline_ms. file is searched
// on PATH when it holds no slash; envp null: the program's environment.
RunResult runner_run(const char* file, char* const argv[], char* const envp[], const RunLimits& limits);

// Starts a program to run beside the program, its input from in_fd and its
// output into out_fd (/dev/null where either is -1). It is tracked until
// collected. Returns its process id (also its process group), or -1.
pid_t runner_start(const char* file, char* const argv[], char* const envp[], int in_fd, int out_fd);
// Whether a started child has ended; it is collected then and *status
// (when given) receives its wait status. One collected elsewhere counts
// as ended well.
bool runner_collected(pid_t pid, int* status);
// Collects every tracked child that has ended, except `except`.
void runner_collect_ended(pid_t except);
// Ends every tracked child: SIGTERM to its process group, SIGKILL to what
// is left after grace_ms, each one collected. Async-signal-safe.
void runner_end_all(int grace_ms);
// The number of tracked children not yet collected (for tests).
int runner_tracked();

// A write into a pipe whose reader has gone raises SIGPIPE, which must not
// end the program: it is held back around such writes, and one that they
// raised is taken out before the mask is put back.
void runner_hold_sigpipe(sigset_t* saved, bool* was_pending);
void runner_release_sigpipe(const sigset_t* saved, bool was_pending);
