// What the export may replace and what the new ASCII.DOX is allowed: a file
// the user may not write is refused and left alone, a writable one in a
// folder the user may not write is rewritten in place, the new file takes
// the old file's own permissions without setuid, setgid or sticky, nothing
// that is not a regular file is opened (a link to a FIFO or a device, a
// FIFO itself), and a signal that ends the program during the export leaves
// no temporary file.
//
// This binary has its own fsync, which can raise a signal at the moment the
// export has written the new text and asks for it to reach the disk, and
// its own open, which can refuse unnamed files (O_TMPFILE) as a file system
// without them does, so that the export takes a temporary name instead.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <dirent.h>
#include <memory>

#include "tests/common/command.h"
#include "tests/embedview/harness.h"

namespace {

int signal_in_fsync = 0;
bool refuse_unnamed = false;

// A temporary file next to ASCII.DOX, as the export names it.
bool temp_file_there() {
    DIR* d = opendir(".");
    if (d == nullptr) return false;
    bool found = false;
    while (dirent* e = readdir(d))
        if (std::strncmp(e->d_name, "ASCII.DOX.", 10) == 0) found = true;
    closedir(d);
    return found;
}

}  // namespace

extern "C" int fsync(int fd) {
    if (signal_in_fsync != 0) {
        // The signal must come while the new text is not yet in place:
        // under a temporary name where unnamed files are refused, under no
        // name at all otherwise. Else the test fails by this exit status.
        if (temp_file_there() != refuse_unnamed) _exit(3);
        raise(signal_in_fsync);
    }
    using Fsync = int (*)(int);
    static const Fsync real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    return real(fd);
}

extern "C" int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    if (refuse_unnamed && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    using Open = int (*)(const char*, int, ...);
    static const Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
    return real(path, flags, mode);
}

namespace {

// Down, Enter: the export; a key after its messages; a key for the closing
// screen.
std::vector<EvEvent> export_events() {
    return {ev_ext(SCAN_DOWN), ev_key('\r'), ev_named("done", ev_key(' ')), ev_key('x')};
}

mode_t mode_of(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

class ExportRights : public EvTest {
  protected:
    void SetUp() override {
        EvTest::SetUp();
        headless_set_mouse_setup(0);
        saved_mask = umask(022);
    }
    void TearDown() override {
        umask(saved_mask);
        refuse_unnamed = false;
    }
    mode_t saved_mask = 0;
};

// Run as an ordinary user: as root file modes do not stop a write, so the
// test then takes the identity of the unprivileged user nobody.
TEST_F(ExportRights, ReadOnlyFileInAWritableFolderIsRefusedAndLeftAlone) {
    EvTempDir dir;
    write_file(dir.file("ASCII.DOX"), "old contents\r\n");
    ASSERT_EQ(chmod("ASCII.DOX", 0444), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    const bool was_root = geteuid() == 0;
    if (was_root && seteuid(65534) != 0) SKIP_OR_FAIL_IN_CI() << "running as root and cannot become nobody";

    EvRun run = ev_run(export_events());
    if (was_root) {
        ASSERT_EQ(seteuid(0), 0);
    }

    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.events_used, 2u) << "no messages, no closing screen";
    EXPECT_EQ(headless_console(), "ERROR: Cannot create ASCII.DOX: Permission denied");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"ASCII.DOX"});
    EXPECT_EQ(read_file(dir.file("ASCII.DOX")), "old contents\r\n");
    EXPECT_EQ(mode_of(dir.file("ASCII.DOX")) & 07777, 0444u);
}

struct ModeCase {
    const char* name;
    mode_t old_mode;  // of the old ASCII.DOX, or of a link's target
    bool as_link;     // ASCII.DOX is a link to TARGET
    mode_t new_mode;
};

TEST_F(ExportRights, NewFileTakesTheOldFilesOwnModeWithoutSpecialBits) {
    const ModeCase cases[] = {
        {"plain", 0640, false, 0640},
        {"setuid", 04755, false, 0755},
        {"setgid", 02770, false, 0770},
        {"sticky", 01644, false, 0644},
        {"all three", 07777, false, 0777},
        {"a link to a setuid file", 04755, true, 0644},
    };
    for (bool unnamed : {true, false})
        for (const ModeCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (unnamed ? ", unnamed file" : ", temporary name"));
            headless_reset();
            headless_set_mouse_setup(0);
            refuse_unnamed = !unnamed;
            EvTempDir dir;
            const std::string old_path = dir.file(c.as_link ? "TARGET" : "ASCII.DOX");
            write_file(old_path, "old contents\r\n");
            ASSERT_EQ(chmod(old_path.c_str(), c.old_mode), 0);
            ASSERT_EQ(mode_of(old_path) & 07777, c.old_mode) << "the old file's mode could not be set";
            if (c.as_link) {
                ASSERT_EQ(symlink("TARGET", "ASCII.DOX"), 0);
            }

            EvRun run = ev_run(export_events());
            ASSERT_EQ(run.status, 0);

            const mode_t made = mode_of(dir.file("ASCII.DOX"));
            EXPECT_TRUE(S_ISREG(made));
            EXPECT_EQ(made & 07777, c.new_mode);
            EXPECT_EQ(read_file(dir.file("ASCII.DOX")), ev_doc_crlf());
            EXPECT_EQ(dir.names().size(), c.as_link ? 2u : 1u) << "no temporary file";
            if (c.as_link) {
                EXPECT_EQ(read_file(old_path), "old contents\r\n") << "the link's target is not written";
                EXPECT_EQ(mode_of(old_path) & 07777, c.old_mode);
            }
        }
}

void no_core_file() {
    rlimit none{};
    setrlimit(RLIMIT_CORE, &none);
}

// Every signal whose default ends a program, while the new text is being
// flushed: the program ends by the signal as before, no temporary file is
// left and an old ASCII.DOX is as it was; with unnamed files and, as on a
// file system without them, with a temporary name.
TEST_F(ExportRights, EndingSignalLeavesNoTemporaryFile) {
    const int signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,   SIGFPE,
                           SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM,   SIGTERM, SIGSTKFLT, SIGXCPU,
                           SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS, SIGRTMIN, SIGRTMAX};
    for (bool unnamed : {true, false})
        for (int sig : signals)
            for (bool old_file : {true, false}) {
                SCOPED_TRACE(std::string(strsignal(sig)) + (old_file ? ", old file" : ", no old file") +
                             (unnamed ? ", unnamed file" : ", temporary name"));
                headless_reset();
                headless_set_mouse_setup(0);
                EvTempDir dir;
                if (old_file) write_file(dir.file("ASCII.DOX"), "old contents\r\n");
                EXPECT_EXIT(
                    {
                        // No core file in the folder, and the signal's own
                        // default beneath the export (not a sanitizer's).
                        no_core_file();
                        signal(sig, SIG_DFL);
                        refuse_unnamed = !unnamed;
                        signal_in_fsync = sig;
                        ev_run(export_events());
                        _exit(0);
                    },
                    ::testing::KilledBySignal(sig), "");
                EXPECT_EQ(dir.names(), old_file ? std::vector<std::string>{"ASCII.DOX"} : std::vector<std::string>{});
                if (old_file) {
                    EXPECT_EQ(read_file(dir.file("ASCII.DOX")), "old contents\r\n");
                }
            }
}

// A handler of the program's own still runs, after the temporary name has
// gone; an ignored signal stays ignored and the export goes on.
TEST_F(ExportRights, HandlersAndIgnoredSignalsBeneathTheExportStay) {
    EvTempDir dir;
    EXPECT_EXIT(
        {
            struct sigaction own {};
            own.sa_handler = [](int) { _exit(temp_file_there() ? 4 : 7); };
            sigemptyset(&own.sa_mask);
            sigaction(SIGUSR1, &own, nullptr);
            refuse_unnamed = true;
            signal_in_fsync = SIGUSR1;
            ev_run(export_events());
            _exit(0);
        },
        ::testing::ExitedWithCode(7), "");
    EXPECT_EQ(dir.names(), std::vector<std::string>{});

    headless_reset();
    headless_set_mouse_setup(0);
    EXPECT_EXIT(
        {
            signal(SIGUSR2, SIG_IGN);
            refuse_unnamed = true;
            signal_in_fsync = SIGUSR2;
            EvRun run = ev_run(export_events());
            _exit(run.status == 0 && read_file("ASCII.DOX") == ev_doc_crlf() ? 0 : 5);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"ASCII.DOX"});
}

// A writable ASCII.DOX in a folder the user may not write: the new text
// over the old one, cut to its length; the same file (inode, owner, mode).
// As root the run takes the identity of the unprivileged user nobody, for
// whom the folder is closed and the file open.
TEST_F(ExportRights, WritableFileInAReadOnlyFolderIsRewrittenInPlace) {
    const std::string doc = ev_doc_crlf();
    const struct {
        const char* name;
        std::string old_text;
    } cases[] = {
        {"longer than the new text", std::string(3 * doc.size(), 'x')},
        {"shorter than the new text", "old\r\n"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        headless_reset();
        headless_set_mouse_setup(0);
        EvTempDir dir;
        ASSERT_TRUE(write_file(dir.file("ASCII.DOX"), c.old_text));
        ASSERT_EQ(chmod("ASCII.DOX", 0666), 0);
        struct stat before;
        ASSERT_EQ(lstat("ASCII.DOX", &before), 0);
        const bool was_root = geteuid() == 0;
        ASSERT_EQ(chmod(dir.path().c_str(), was_root ? 0755 : 0555), 0);
        if (was_root && seteuid(65534) != 0) SKIP_OR_FAIL_IN_CI() << "running as root and cannot become nobody";
        const bool folder_closed = faccessat(AT_FDCWD, ".", W_OK, AT_EACCESS) != 0;
        const bool file_open = faccessat(AT_FDCWD, "ASCII.DOX", W_OK, AT_EACCESS) == 0;
        EvRun run;
        if (folder_closed && file_open) run = ev_run(export_events());
        if (was_root) {
            ASSERT_EQ(seteuid(0), 0);
        }
        chmod(dir.path().c_str(), 0700);
        ASSERT_TRUE(folder_closed) << "the folder must be closed to the user";
        ASSERT_TRUE(file_open) << "and the file open";

        EXPECT_EQ(run.status, 0) << headless_console();
        EXPECT_EQ(ev_text_at(run.at("done"), 1, 2, 39), "ASCII.DOX Created in current directory.");
        EXPECT_EQ(read_file(dir.file("ASCII.DOX")), doc);
        EXPECT_EQ(dir.names(), std::vector<std::string>{"ASCII.DOX"});
        struct stat after;
        ASSERT_EQ(lstat("ASCII.DOX", &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the same file";
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
}

// A child process that opens a FIFO for reading, which blocks until a
// writer opens it.
struct FifoReader {
    pid_t pid = -1;
    explicit FifoReader(const std::string& path) {
        pid = fork();
        if (pid == 0) {
            const int fd = ::open(path.c_str(), O_RDONLY);
            _exit(fd >= 0 ? 0 : 1);
        }
    }
    ~FifoReader() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // Whether the child is waiting in its open now.
    bool in_open() const {
        const std::string call = read_file("/proc/" + std::to_string(pid) + "/syscall");
        const long number = std::atol(call.c_str());
        return !call.empty() && (number == SYS_openat || number == SYS_open);
    }
    bool wait_in_open() const {
        for (int i = 0; i < 1000; ++i) {
            if (in_open()) return true;
            usleep(10000);
        }
        return false;
    }
};

// The opens of a path that inotify saw since the watch was set.
struct OpenWatch {
    int fd;
    explicit OpenWatch(const std::string& path) : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd >= 0 && inotify_add_watch(fd, path.c_str(), IN_OPEN) < 0) {
            close(fd);
            fd = -1;
        }
    }
    ~OpenWatch() {
        if (fd >= 0) close(fd);
    }
    int opens() const {
        alignas(inotify_event) char buf[4096];
        int n = 0;
        for (ssize_t got; (got = read(fd, buf, sizeof buf)) > 0;)
            for (ssize_t at = 0; at < got; at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(buf + at)->len)
                if (reinterpret_cast<inotify_event*>(buf + at)->mask & IN_OPEN) ++n;
        return n;
    }
};

// What ASCII.DOX is, when it is no regular file. Made in the folder; the
// watched path is what a faulty export would open.
struct SpecialCase {
    const char* name;
    const char* target;  // what ASCII.DOX links to, or nullptr: ASCII.DOX itself
    bool fifo;           // a FIFO (else a character device as /dev/null)
    const char* refusal; // the message when refused, or nullptr: replaced by the file
};

const SpecialCase special_cases[] = {
    {"a link to a FIFO that has a reader", "PIPE", true, nullptr},
    {"a link to a device", "NULLDEV", false, nullptr},
    {"a FIFO that has a reader", nullptr, true, "ERROR: Cannot create ASCII.DOX: It is a FIFO, not a regular file"},
    {"a device", nullptr, false, "ERROR: Cannot create ASCII.DOX: It is a device, not a regular file"},
};

// Nothing that is not a regular file is opened: a link is replaced by the
// new file, its target neither opened nor written; a FIFO or a device
// itself is refused with a message that says what it is.
TEST_F(ExportRights, NothingButARegularFileIsOpened) {
    for (const SpecialCase& c : special_cases) {
        SCOPED_TRACE(c.name);
        headless_reset();
        headless_set_mouse_setup(0);
        EvTempDir dir;
        const std::string made = dir.file(c.target ? c.target : "ASCII.DOX");
        if (c.fifo) {
            ASSERT_EQ(mkfifo(made.c_str(), 0666), 0);
        } else if (mknod(made.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
            SKIP_OR_FAIL_IN_CI() << "cannot make a device node (" << std::strerror(errno) << "); root can";
        }
        if (c.target) {
            ASSERT_EQ(symlink(c.target, "ASCII.DOX"), 0);
        }
        std::unique_ptr<FifoReader> reader;
        if (c.fifo) {
            reader = std::make_unique<FifoReader>(made);
            ASSERT_TRUE(reader->wait_in_open()) << "the reader must wait in its open";
        }
        OpenWatch watch(made);
        ASSERT_GE(watch.fd, 0) << std::strerror(errno);

        EvRun run = ev_run(export_events());

        EXPECT_EQ(watch.opens(), 0) << "opened through ASCII.DOX";
        if (reader) {
            EXPECT_TRUE(reader->in_open()) << "the reader saw an open";
        }
        struct stat st;
        ASSERT_EQ(lstat(made.c_str(), &st), 0);
        EXPECT_TRUE(c.fifo ? S_ISFIFO(st.st_mode) : S_ISCHR(st.st_mode)) << "left as it was";
        if (c.refusal) {
            EXPECT_EQ(run.status, 255);
            EXPECT_EQ(headless_console(), c.refusal);
            EXPECT_EQ(dir.names(), std::vector<std::string>{"ASCII.DOX"});
        } else {
            EXPECT_EQ(run.status, 0) << headless_console();
            ASSERT_EQ(lstat("ASCII.DOX", &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link replaced by the file";
            EXPECT_EQ(read_file(dir.file("ASCII.DOX")), ev_doc_crlf());
            EXPECT_EQ(dir.names().size(), 2u);
        }
        // The watch itself works: an open of our own is seen.
        const int fd = ::open(made.c_str(), O_RDWR | O_NONBLOCK);
        EXPECT_GE(fd, 0) << std::strerror(errno);
        if (fd >= 0) close(fd);
        EXPECT_EQ(watch.opens(), 1) << "the watch saw our own open";
    }
}

}  // namespace
