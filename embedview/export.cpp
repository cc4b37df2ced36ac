// The export: the whole document as the plain text file ASCII.DOX in the
// current directory, each line ended by CR LF.
//
// The file is written under a temporary name in the same directory and
// renamed over ASCII.DOX only when every write, the flush and the close
// succeeded. On any failure the temporary file is removed, an existing
// ASCII.DOX stays as it was, and the program ends through fatal_error with
// the file's name and the system's reason. An existing ASCII.DOX that the
// user may not write is refused as a plain open for writing would refuse
// it; SIGINT, SIGTERM or SIGHUP on the way remove the temporary file
// before the signal takes its usual course.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "embedview/embedview.h"

namespace {

const char EXPORT_NAME[] = "ASCII.DOX";

char temp_name[sizeof EXPORT_NAME + 8];
volatile sig_atomic_t temp_exists = 0;
char fatal_text[160];

// While the export runs: a file size limit makes a write fail (SIGXFSZ
// ignored) instead of ending the program, so that the failure can be
// reported; and the signals that end a program remove the temporary file
// first, then go on to the handling that was there before.
constexpr int END_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int END_SIGNAL_COUNT = 3;
struct sigaction saved_ends[END_SIGNAL_COUNT];
struct sigaction saved_xfsz;

void on_end_signal(int sig) {
    const int saved_errno = errno;
    if (temp_exists) unlink(temp_name);
    temp_exists = 0;
    for (int i = 0; i < END_SIGNAL_COUNT; ++i)
        if (END_SIGNALS[i] == sig) sigaction(sig, &saved_ends[i], nullptr);
    raise(sig);  // delivered when this handler returns
    errno = saved_errno;
}

void hold_signals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &saved_xfsz);
    struct sigaction remove {};
    remove.sa_handler = on_end_signal;
    sigfillset(&remove.sa_mask);
    for (int i = 0; i < END_SIGNAL_COUNT; ++i) {
        sigaction(END_SIGNALS[i], nullptr, &saved_ends[i]);
        if (saved_ends[i].sa_handler != SIG_IGN) sigaction(END_SIGNALS[i], &remove, nullptr);
    }
}

void release_signals() {
    sigaction(SIGXFSZ, &saved_xfsz, nullptr);
    for (int i = 0; i < END_SIGNAL_COUNT; ++i) sigaction(END_SIGNALS[i], &saved_ends[i], nullptr);
}

// Keeps the end signals back while the temporary file comes or goes, so
// that the handler always knows whether it is there.
void block_end_signals(sigset_t* saved) {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : END_SIGNALS) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, saved);
}

void unblock_end_signals(const sigset_t* saved) { sigprocmask(SIG_SETMASK, saved, nullptr); }

[[noreturn]] void export_failed(const char* what, int error) {
    release_signals();
    std::snprintf(fatal_text, sizeof fatal_text, "ERROR: Cannot %s %s: %s", what, EXPORT_NAME,
                  std::strerror(error));
    fatal_error(fatal_text);
}

void remove_temp() {
    sigset_t saved;
    block_end_signals(&saved);
    unlink(temp_name);
    temp_exists = 0;
    unblock_end_signals(&saved);
}

// Removes the temporary file and ends the program.
[[noreturn]] void write_failed(std::FILE* file, int error) {
    if (file != nullptr) std::fclose(file);
    remove_temp();
    export_failed("write", error);
}

// An existing ASCII.DOX that a plain open for writing would refuse (no
// write permission, a read-only file system) is refused the same way. The
// look changes nothing: no truncation, and no wait on a FIFO.
void check_existing() {
    const int fd = open(EXPORT_NAME, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        return;
    }
    if (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY) export_failed("create", errno);
}

// The permissions the file gets: those of the ASCII.DOX it replaces (the
// file itself, not what a link points to), or the usual ones for a new
// file; never setuid, setgid or sticky.
mode_t export_mode() {
    struct stat st;
    if (lstat(EXPORT_NAME, &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 0777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

std::FILE* create_temp() {
    std::snprintf(temp_name, sizeof temp_name, "%s.XXXXXX", EXPORT_NAME);
    sigset_t saved;
    block_end_signals(&saved);
    const int fd = mkstemp(temp_name);
    temp_exists = fd >= 0;
    unblock_end_signals(&saved);
    if (fd < 0) export_failed("create", errno);
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        const int error = errno;
        close(fd);
        remove_temp();
        export_failed("create", error);
    }
    if (fchmod(fd, export_mode()) != 0) write_failed(file, errno);
    return file;
}

// Puts the finished file in place of ASCII.DOX.
void install_file() {
    sigset_t saved;
    block_end_signals(&saved);
    const int moved = std::rename(temp_name, EXPORT_NAME);
    const int error = errno;
    if (moved == 0) temp_exists = 0;
    unblock_end_signals(&saved);
    if (moved != 0) write_failed(nullptr, error);
}

void put_message(const char* text, int16_t col, int16_t row) {
    win_puts_color(screen_window, text, col, row, 15, 0);
}

}  // namespace

void export_ascii() {
    hold_signals();
    check_existing();
    std::FILE* file = create_temp();
    con_clear();
    put_message("Creating ASCII DoX... ", 1, 1);

    for (int16_t i = 0; i < line_count; ++i) {
        if (std::fputs(doc_line(i), file) == EOF || std::fputs("\r\n", file) == EOF) {
            write_failed(file, errno);
        }
    }
    if (std::fflush(file) != 0) write_failed(file, errno);
    if (fsync(fileno(file)) != 0) write_failed(file, errno);
    if (std::fclose(file) != 0) write_failed(nullptr, errno);
    install_file();
    release_signals();

    put_message("All Done!", 23, 1);
    put_message("ASCII.DOX Created in current directory.", 1, 2);
    put_message("[ Press any key to continue ]", 1, 4);
    con_getkey();
}
