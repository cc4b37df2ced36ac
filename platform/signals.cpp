// The signal handlers of the process (see signals.h).
#include "platform/signals.h"

#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <exception>

namespace {

// The signals whose default action ends the process; the real-time
// signals (SIGRTMIN to SIGRTMAX) end it too and are added in install().
const int END_SIGNALS[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGSEGV,   SIGBUS,  SIGFPE, SIGILL,    SIGABRT,
                           SIGTRAP, SIGSYS,  SIGUSR1, SIGUSR2, SIGALRM,   SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
                           SIGPWR,  SIGSTKFLT, SIGIO};

volatile PcSignalHook end_hooks[2] = {nullptr, nullptr};
volatile PcSignalHook stop_hook = nullptr, continue_hook = nullptr, resize_hook = nullptr;
volatile sig_atomic_t ended = 0;
bool installed = false;
std::terminate_handler runtime_terminate = nullptr;

void run_end_hooks() {
    if (ended) return;  // a second signal while ending does it no second time
    ended = 1;
    for (PcSignalHook hook : end_hooks)
        if (hook) hook();
}

void on_end_signal(int sig) {
    run_end_hooks();
    signal(sig, SIG_DFL);
    raise(sig);  // delivered when the handler returns (a fault, also again at once)
}

// An exception that nothing caught: the terminal is put back before the
// runtime's message, which then stays readable in the shell.
void on_terminate() {
    run_end_hooks();
    if (runtime_terminate) runtime_terminate();
    std::abort();
}

void on_stop_signal(int) {
    const int saved_errno = errno;
    if (stop_hook) stop_hook();
    signal(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP);
    // Continued with fg.
    struct sigaction sa{};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTSTP, &sa, nullptr);
    if (continue_hook) continue_hook();
    errno = saved_errno;
}

void on_resize(int) {
    const int saved_errno = errno;
    if (resize_hook) resize_hook();
    errno = saved_errno;
}

void install() {
    if (installed) return;
    installed = true;
    struct sigaction sa{};
    sigfillset(&sa.sa_mask);
    sa.sa_handler = on_end_signal;
    auto handle = [&sa](int sig) {
        struct sigaction old{};
        // A signal ignored when the program started stays ignored.
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
        sigaction(sig, &sa, nullptr);
    };
    for (int sig : END_SIGNALS) handle(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) handle(sig);
    runtime_terminate = std::set_terminate(on_terminate);
    signal(SIGPIPE, SIG_IGN);
}

}  // namespace

void pc_signals_on_end(PcEndOrder order, PcSignalHook hook) {
    install();
    end_hooks[order] = hook;
}

void pc_signals_on_stop(PcSignalHook before_stop, PcSignalHook after_continue) {
    install();
    stop_hook = before_stop;
    continue_hook = after_continue;
    struct sigaction sa{};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_stop_signal;
    sigaction(SIGTSTP, &sa, nullptr);
}

void pc_signals_on_resize(PcSignalHook hook) {
    install();
    resize_hook = hook;
    struct sigaction sa{};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_resize;
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, nullptr);
}
