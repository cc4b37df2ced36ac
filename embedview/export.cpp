// The export: the whole document as the plain text file ASCII.DOX in the
// current directory, each line ended by CR LF.
//
// The new file is written without a name (O_TMPFILE) and linked in beside
// ASCII.DOX only once every write and the flush reached the disk; where the
// file system cannot make unnamed files it is written under a temporary
// name instead. Either way it then takes the place of ASCII.DOX with one
// rename, and on any failure nothing new is left, an existing ASCII.DOX
// stays as it was, and the program ends through fatal_error with the file's
// name and the system's reason. Whatever signal ends the program on the
// way, a temporary name is removed before the signal takes its usual
// course; an unnamed file goes with the process, even on SIGKILL.
//
// What is there already decides the rest, looked at without following a
// link or opening anything but a regular file: a symbolic link is replaced
// by the new file (its target is neither opened nor written); a FIFO, a
// device, a socket or a folder is refused; a regular file that the user may
// not write is refused as a plain open for writing would refuse it. A
// regular file that the user may write in a folder that the user may not
// write is rewritten in place: the new text over the old, then cut to its
// length, with the signals that end a program held back meanwhile.
#include <fcntl.h>
#include <sys/random.h>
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

// The signals whose default action ends the program (SIGKILL aside, which
// cannot be caught). While the export runs each removes a temporary name
// first, then goes on to the handling that was there before. SIGXFSZ is
// ignored instead, so that a file size limit makes a write fail and the
// failure can be reported.
constexpr int END_SIGNALS[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT,   SIGBUS,
                               SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2,   SIGPIPE, SIGALRM,   SIGTERM,
                               SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS};
// The real-time signals end a program too; the kernel has at most 64.
constexpr int MAX_SIGNAL = 65;
struct sigaction saved_action[MAX_SIGNAL];
bool held[MAX_SIGNAL];
struct sigaction saved_xfsz;

// A fault raised by the program itself cannot wait behind a blocked mask:
// the kernel would end the program at once, past every handler.
bool synchronous(int sig) {
    return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL || sig == SIGTRAP || sig == SIGSYS;
}

void on_end_signal(int sig) {
    const int saved_errno = errno;
    if (temp_exists) unlink(temp_name);
    temp_exists = 0;
    if (sig > 0 && sig < MAX_SIGNAL && held[sig]) sigaction(sig, &saved_action[sig], nullptr);
    raise(sig);  // delivered when this handler returns
    errno = saved_errno;
}

void hold_one(int sig, const struct sigaction& remove) {
    if (sig <= 0 || sig >= MAX_SIGNAL || held[sig]) return;
    if (sigaction(sig, nullptr, &saved_action[sig]) != 0) return;
    // An ignored signal stays ignored; a handler of the program's own runs
    // after the temporary name is gone.
    if (saved_action[sig].sa_handler == SIG_IGN) return;
    if (sigaction(sig, &remove, nullptr) == 0) held[sig] = true;
}

void hold_signals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &saved_xfsz);
    struct sigaction remove {};
    remove.sa_handler = on_end_signal;
    sigfillset(&remove.sa_mask);
    for (int sig : END_SIGNALS) hold_one(sig, remove);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) hold_one(sig, remove);
}

void release_signals() {
    sigaction(SIGXFSZ, &saved_xfsz, nullptr);
    for (int sig = 1; sig < MAX_SIGNAL; ++sig) {
        if (held[sig]) sigaction(sig, &saved_action[sig], nullptr);
        held[sig] = false;
    }
}

// Keeps the signals that end the program back (but for the program's own
// faults) while a temporary name comes or goes, so that the handler always
// knows whether it is there, and while a file is rewritten in place.
void block_end_signals(sigset_t* saved) {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : END_SIGNALS)
        if (!synchronous(sig)) sigaddset(&set, sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, saved);
}

void unblock_end_signals(const sigset_t* saved) { sigprocmask(SIG_SETMASK, saved, nullptr); }

[[noreturn]] void export_failed(const char* what, const char* reason) {
    release_signals();
    std::snprintf(fatal_text, sizeof fatal_text, "ERROR: Cannot %s %s: %s", what, EXPORT_NAME, reason);
    fatal_error(fatal_text);
}

[[noreturn]] void export_failed(const char* what, int error) { export_failed(what, std::strerror(error)); }

void remove_temp() {
    sigset_t saved;
    block_end_signals(&saved);
    if (temp_exists) unlink(temp_name);
    temp_exists = 0;
    unblock_end_signals(&saved);
}

// Removes a temporary name and ends the program.
[[noreturn]] void write_failed(std::FILE* file, int error) {
    if (file != nullptr) std::fclose(file);
    remove_temp();
    export_failed("write", error);
}

// What a name that is not a regular file is, for the message.
const char* kind_of(mode_t mode) {
    if (S_ISFIFO(mode)) return "It is a FIFO, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "It is a device, not a regular file";
    if (S_ISSOCK(mode)) return "It is a socket, not a regular file";
    return "It is not a regular file";
}

// What ASCII.DOX is now, looked at without following a link.
struct Existing {
    bool there = false;
    bool link = false;
    int fd = -1;     // a regular file, open for writing (nothing changed yet)
    mode_t mode = 0;  // its permissions
};

Existing look_at_existing() {
    Existing e;
    struct stat st;
    if (lstat(EXPORT_NAME, &st) != 0) {
        if (errno != ENOENT) export_failed("create", errno);
        return e;
    }
    e.there = true;
    if (S_ISLNK(st.st_mode)) {
        e.link = true;
        return e;
    }
    if (S_ISDIR(st.st_mode)) export_failed("create", EISDIR);
    if (!S_ISREG(st.st_mode)) export_failed("create", kind_of(st.st_mode));
    // A regular file: the open that a plain open for writing would make,
    // without truncating. O_NOFOLLOW and O_NONBLOCK keep it from following
    // a link or waiting on a FIFO put there since the look.
    e.fd = open(EXPORT_NAME, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (e.fd < 0 && errno != ELOOP && errno != ENXIO) export_failed("create", errno);
    struct stat now;
    if (e.fd < 0 || fstat(e.fd, &now) != 0 || !S_ISREG(now.st_mode) || now.st_ino != st.st_ino ||
        now.st_dev != st.st_dev) {
        if (e.fd >= 0) close(e.fd);
        export_failed("create", "It changed while it was looked at");
    }
    e.mode = now.st_mode & 0777;
    return e;
}

// The permissions the new file gets: those of the regular file it
// replaces, or the usual ones for a new file (also in place of a link);
// never setuid, setgid or sticky.
mode_t export_mode(const Existing& e) {
    if (e.fd >= 0) return e.mode;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// How the new text reaches ASCII.DOX.
enum class Way { UNNAMED, TEMP_NAME, IN_PLACE };

bool folder_refused(int error) { return error == EACCES || error == EPERM; }

// Makes a temporary name beside ASCII.DOX that is not taken yet.
void next_temp_name() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[6] = {};
    if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
        static unsigned counter = 0;
        const unsigned seed = static_cast<unsigned>(getpid()) * 2654435761u + ++counter;
        for (size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(seed >> (i * 5));
    }
    char suffix[7];
    for (size_t i = 0; i < 6; ++i) suffix[i] = letters[random[i] % (sizeof letters - 1)];
    suffix[6] = '\0';
    std::snprintf(temp_name, sizeof temp_name, "%s.%s", EXPORT_NAME, suffix);
}

// Opens the file the text is written to.
int open_target(Existing* e, Way* way) {
    const mode_t mode = export_mode(*e);
    int fd = open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    int error = errno;
    *way = Way::UNNAMED;
    if (fd < 0 && (error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT)) {
        // No unnamed files here: a temporary name instead.
        *way = Way::TEMP_NAME;
        std::snprintf(temp_name, sizeof temp_name, "%s.XXXXXX", EXPORT_NAME);
        sigset_t saved;
        block_end_signals(&saved);
        fd = mkostemp(temp_name, O_CLOEXEC);
        error = errno;
        temp_exists = fd >= 0;
        unblock_end_signals(&saved);
    }
    if (fd < 0) {
        if (folder_refused(error) && e->fd >= 0) {
            // The folder cannot take a new file, but the file itself may
            // be written.
            *way = Way::IN_PLACE;
            fd = e->fd;
            e->fd = -1;
            return fd;
        }
        if (e->fd >= 0) close(e->fd);
        export_failed("create", error);
    }
    if (e->fd >= 0) close(e->fd);
    e->fd = -1;
    if (fchmod(fd, mode) != 0) {
        error = errno;
        close(fd);
        remove_temp();
        export_failed("write", error);
    }
    return fd;
}

// Gives the unnamed file a name: needs the right to follow a descriptor
// (root's), or /proc.
int link_unnamed(int fd, const char* name) {
    if (linkat(fd, "", AT_FDCWD, name, AT_EMPTY_PATH) == 0) return 0;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, path, AT_FDCWD, name, AT_SYMLINK_FOLLOW);
}

// Names the unnamed file: ASCII.DOX itself when there was none, otherwise
// a temporary name to be renamed over it (temp_exists then set). 0, or the
// reason it failed.
int name_unnamed(int fd, bool replacing) {
    if (!replacing) {
        if (link_unnamed(fd, EXPORT_NAME) == 0) return 0;
        if (errno != EEXIST) return errno;
    }
    for (int tries = 0; tries < 100; ++tries) {
        next_temp_name();
        if (link_unnamed(fd, temp_name) == 0) {
            temp_exists = 1;
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

// Puts the finished file in place of ASCII.DOX and closes it. The signals
// are held back from the moment a temporary name exists until it is gone.
void install_file(std::FILE* file, Way way, bool replacing) {
    sigset_t saved;
    block_end_signals(&saved);
    int error = way == Way::UNNAMED ? name_unnamed(fileno(file), replacing) : 0;
    if (error != 0) {
        unblock_end_signals(&saved);
        write_failed(file, error);
    }
    // A new file linked as ASCII.DOX at once is removed again on failure.
    const bool linked_as_final = way == Way::UNNAMED && !temp_exists;
    if (std::fclose(file) != 0) {
        error = errno;
    } else if (temp_exists) {
        if (std::rename(temp_name, EXPORT_NAME) != 0)
            error = errno;
        else
            temp_exists = 0;
    }
    if (error != 0 && linked_as_final) unlink(EXPORT_NAME);
    unblock_end_signals(&saved);
    if (error != 0) write_failed(nullptr, error);
}

void put_message(const char* text, int16_t col, int16_t row) {
    win_puts_color(screen_window, text, col, row, 15, 0);
}

}  // namespace

void export_ascii() {
    hold_signals();
    Existing existing = look_at_existing();
    const bool replacing = existing.there;
    Way way;
    const int fd = open_target(&existing, &way);
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        const int error = errno;
        close(fd);
        remove_temp();
        export_failed("create", error);
    }
    con_clear();
    put_message("Creating ASCII DoX... ", 1, 1);

    // In place the old text is gone from the first write on: nothing but
    // SIGKILL may stop it before the new text is whole.
    sigset_t saved;
    if (way == Way::IN_PLACE) block_end_signals(&saved);
    for (int16_t i = 0; i < line_count; ++i) {
        if (std::fputs(doc_line(i), file) == EOF || std::fputs("\r\n", file) == EOF) {
            write_failed(file, errno);
        }
    }
    if (std::fflush(file) != 0) write_failed(file, errno);
    if (way == Way::IN_PLACE) {
        const off_t length = lseek(fd, 0, SEEK_CUR);
        if (length < 0 || ftruncate(fd, length) != 0) write_failed(file, errno);
    }
    if (fsync(fd) != 0) write_failed(file, errno);
    if (way == Way::IN_PLACE) unblock_end_signals(&saved);
    install_file(file, way, replacing);
    release_signals();

    put_message("All Done!", 23, 1);
    put_message("ASCII.DOX Created in current directory.", 1, 2);
    put_message("[ Press any key to continue ]", 1, 4);
    con_getkey();
}
