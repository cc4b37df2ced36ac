// The printer on LPT1: its status, its reset and the standard printer
// stream, all sent to the destination that DOX_PRINTER names (see
// printer_dest.h for the forms of the setting).
#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/pc.h"
#include "platform/printer_dest.h"
#include "platform/runner.h"

extern char** environ;

namespace {

// Status bytes in the form the BIOS printer service returns them.
constexpr uint8_t ST_TIME_OUT = 0x01;
constexpr uint8_t ST_IO_ERROR = 0x08;
constexpr uint8_t ST_SELECTED = 0x10;
constexpr uint8_t ST_NO_PAPER = 0x20;
constexpr uint8_t ST_NOT_BUSY = 0x80;
constexpr uint8_t STATUS_READY = ST_SELECTED | ST_NOT_BUSY;
constexpr uint8_t STATUS_ABSENT = ST_TIME_OUT | ST_IO_ERROR;              // nothing answers
constexpr uint8_t STATUS_REFUSED = ST_SELECTED | ST_IO_ERROR;             // there, takes nothing
constexpr uint8_t STATUS_FULL = ST_SELECTED | ST_NO_PAPER | ST_IO_ERROR;  // no room left

constexpr uint8_t FORM_FEED = 12;
constexpr int MAX_WORDS = 64;
constexpr int TOOL_TIMEOUT_MS = 10000;  // lpstat and the shell's command lookup
constexpr int STALL_LIMIT_MS = 10000;   // taking nothing this long: not ready
constexpr int WAIT_STEP_MS = 20;        // a waiting write looks at the keyboard this often
constexpr int END_GRACE_MS = 2000;      // at the end: after the input closed, after SIGTERM
constexpr int STOP_GRACE_MS = 500;      // after a stop: what the printer takes soon still goes
constexpr int STOP_LIMIT_MS = 5000;     // after a stop: the job's end waited for at most this
constexpr int CONVERT_CHUNK = 512;
constexpr int PIPE_HOLDS = 4096;  // bytes a command's pipe holds for it

// Major device numbers of the parallel port driver and of USB printers;
// only these are asked for a port status or a reset.
constexpr unsigned LP_DEVICE_MAJOR = 6;
constexpr unsigned USB_DEVICE_MAJOR = 180;

enum Kind { KIND_NONE, KIND_DEVICE, KIND_FILE, KIND_COMMAND, KIND_SPOOLER };

struct Dest {
    Kind kind;
    std::string target;  // the path, the command text, or the spooler's destination
};

struct Job {
    bool active;
    Kind kind;
    int fd;
    pid_t pid;  // the command or lp; 0 for a device or a file
    bool fifo;  // a pipe or FIFO, whose unread bytes can be counted
    bool reaped;
    int wait_status;
    bool stopping;  // a write was stopped by the key: the job winds up
    int64_t stopped_at;  // when, on the monotonic clock
};

Job job = {false, KIND_NONE, -1, 0, false, false, 0, false, 0};

// How a write to the printer ended: everything taken, stopped by the
// watched key, or failed (the job is given up then).
enum Outcome { SENT, STOPPED, FAILED };
bool last_job_failed = false;  // the last write failed and ended its job
bool last_write_stopped = false;  // the last write was stopped by the watched key
bool finish_registered = false;
std::string probe_device = "/dev/lp0";
std::string spooler_dir;     // empty: lp and lpstat are found on PATH
int stall_limit_ms = STALL_LIMIT_MS;

// How the write in progress waits when the printer takes nothing (its
// caller's, which reads the keyboard meanwhile).
PcPrinterBlocked blocked = nullptr;

// Whether the watched key stops the write now (nothing is waited for).
bool stop_key_waiting() { return blocked(-1, 0) == PC_PRINTER_STOP; }


void sleep_ms(long ms) {
    timespec ts = {ms / 1000, (ms % 1000) * 1000000};
    nanosleep(&ts, nullptr);
}

// Runs a helper program to its end, at most TOOL_TIMEOUT_MS, keeping the
// start of its output in out. Returns its exit status, or -1 when it could
// not run, was killed or took too long.
int run_tool(const char* file, char* const argv[], char* const envp[], std::string* out) {
    RunLimits limits;
    limits.deadline_ms = TOOL_TIMEOUT_MS;
    RunResult r = runner_run(file, argv, envp, limits);
    if (out) *out = r.out;
    return r.status;
}

// ------------------------------------------------------- command texts

// Characters that stand for themselves in a shell word.
bool plain_char(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 0x80 || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
           (u != 0 && std::strchr("-_./,:+@%=", c) != nullptr);
}

bool blank_char(char c) { return c == ' ' || c == '\t'; }

bool executable_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Whether the program a word names can be run as PATH lookup would run it.
bool program_found(const char* name) {
    if (std::strchr(name, '/')) return executable_file(name);
    const char* path = std::getenv("PATH");
    if (!path) path = "/bin:/usr/bin";
    for (const char* seg = path;; ++seg) {
        const char* end = std::strchr(seg, ':');
        size_t len = end ? static_cast<size_t>(end - seg) : std::strlen(seg);
        std::string dir = len ? std::string(seg, len) : std::string(".");
        if (executable_file(dir + "/" + name)) return true;
        if (!end) return false;
        seg = end;
    }
}

// The plain word a shell command text starts with, or "" when it starts
// with anything else (a redirection, a quote, an assignment).
std::string leading_word(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && blank_char(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && plain_char(text[i]) && text[i] != '=') ++i;
    if (i == start) return "";
    if (i < text.size() && !blank_char(text[i]) && !std::strchr(";&|<>)\n", text[i])) return "";
    return text.substr(start, i - start);
}

// ------------------------------------------------------------- status

uint8_t open_failure_status(int err) {
    switch (err) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
        return STATUS_ABSENT;
    case ENOSPC:
    case EDQUOT:
        return STATUS_FULL;
    default:
        return STATUS_REFUSED;
    }
}

// The status of an open device: the port's own status where the driver
// reports one (nFault and nAck are active low there), else ready.
uint8_t port_status(int fd, bool reset) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return STATUS_READY;
    unsigned dev_major = major(st.st_rdev);
    if (dev_major != LP_DEVICE_MAJOR && dev_major != USB_DEVICE_MAJOR) return STATUS_READY;
    if (reset) ioctl(fd, LPRESET);
    int raw = 0;
    if (ioctl(fd, LPGETSTATUS, &raw) != 0) return STATUS_READY;
    return static_cast<uint8_t>((raw & 0xF8) ^ 0x48);
}

uint8_t device_status(const std::string& path, bool reset) {
    int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return open_failure_status(errno);
    uint8_t status = port_status(fd, reset);
    close(fd);
    return status;
}

// No block left to write, counting the blocks kept back for root.
bool no_room(const struct statvfs& vfs) {
    if (vfs.f_blocks == 0) return false;  // a file system that counts no blocks
    return geteuid() == 0 ? vfs.f_bfree == 0 : vfs.f_bavail == 0;
}

// Ready when the file can be opened for appending, or, not being there yet,
// when its folder takes a new file. Nothing is created.
uint8_t file_status(const std::string& path) {
    struct statvfs vfs;
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        bool full = fstatvfs(fd, &vfs) == 0 && no_room(vfs);
        close(fd);
        return full ? STATUS_FULL : STATUS_READY;
    }
    if (errno != ENOENT) return open_failure_status(errno);
    size_t slash = path.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return STATUS_ABSENT;
    if (access(dir.c_str(), W_OK | X_OK) != 0) return open_failure_status(errno);
    return statvfs(dir.c_str(), &vfs) == 0 && no_room(vfs) ? STATUS_FULL : STATUS_READY;
}

// Ready when the command's program can be found. Through the shell, the
// shell itself is asked about the text's first word.
uint8_t command_status(const std::string& text) {
    std::string copy = text;
    char* words[MAX_WORDS + 1];
    int n = pc_printer_split_words(copy.data(), words, MAX_WORDS);
    if (n == 0) return STATUS_ABSENT;
    if (n > 0) return program_found(words[0]) ? STATUS_READY : STATUS_ABSENT;
    if (!executable_file("/bin/sh")) return STATUS_ABSENT;
    std::string first = leading_word(text);
    if (first.empty()) return STATUS_READY;
    char a0[] = "sh", a1[] = "-c", a2[] = "command -v -- \"$1\" >/dev/null", a3[] = "sh";
    char* argv[] = {a0, a1, a2, a3, first.data(), nullptr};
    return run_tool("/bin/sh", argv, nullptr, nullptr) == 0 ? STATUS_READY : STATUS_ABSENT;
}

std::string spooler_tool(const char* name) { return spooler_dir.empty() ? name : spooler_dir + "/" + name; }

// Runs lpstat in the C locale, whose answers are read here.
int run_lpstat(char* const argv[], std::string* out) {
    static char c_locale[] = "LC_ALL=C";
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "LC_ALL=", 7) != 0) env.push_back(*e);
    env.push_back(c_locale);
    env.push_back(nullptr);
    return run_tool(spooler_tool("lpstat").c_str(), argv, env.data(), out);
}

// The spooler's default destination (lpstat -d), false when it has none.
bool spooler_default(std::string* name) {
    char a0[] = "lpstat", a1[] = "-d";
    char* argv[] = {a0, a1, nullptr};
    std::string out;
    return run_lpstat(argv, &out) == 0 && pc_printer_lpstat_default(out, name);
}

// Ready when the spooler has the destination and it accepts jobs.
uint8_t spooler_status(const std::string& dest) {
    std::string name = dest;
    if (name.empty() && !spooler_default(&name)) return STATUS_ABSENT;
    char a0[] = "lpstat", a1[] = "-a";
    char* argv[] = {a0, a1, name.data(), nullptr};
    std::string out;
    if (run_lpstat(argv, &out) != 0) return STATUS_ABSENT;
    switch (pc_printer_lpstat_accepting(out, name)) {
    case 1:
        return STATUS_READY;
    case 0:
        return STATUS_REFUSED;
    default:
        return STATUS_ABSENT;
    }
}

// ------------------------------------------------------- destinations

// A path names a device when it is a character device or a FIFO; a path
// under /dev/ that is not there is a missing device, never a new file.
Kind path_kind(const char* path) {
    struct stat st;
    if (stat(path, &st) == 0) {
        if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) return KIND_DEVICE;
        if (S_ISBLK(st.st_mode) || S_ISSOCK(st.st_mode)) return KIND_NONE;
        return KIND_FILE;
    }
    return std::strncmp(path, "/dev/", 5) == 0 ? KIND_DEVICE : KIND_FILE;
}

void resolve(Dest* dest) {
    const char* setting = std::getenv("DOX_PRINTER");
    dest->target.clear();
    if (setting && *setting) {
        switch (pc_printer_parse_setting(setting, &dest->target)) {
        case PC_PRINTER_COMMAND:
            dest->kind = KIND_COMMAND;
            break;
        case PC_PRINTER_SPOOLER:
            dest->kind = KIND_SPOOLER;
            break;
        case PC_PRINTER_PATH:
            dest->kind = path_kind(setting);
            break;
        case PC_PRINTER_NONE:
            dest->kind = KIND_NONE;
            break;
        }
        return;
    }
    // No setting: the first parallel port when it takes output, else the
    // spooler's default destination.
    int fd = open(probe_device.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        dest->kind = KIND_DEVICE;
        dest->target = probe_device;
    } else if (spooler_default(&dest->target)) {
        dest->kind = KIND_SPOOLER;
    } else {
        dest->kind = KIND_NONE;
    }
}

uint8_t printer_status(int port, bool reset) {
    if (port != 0) return STATUS_ABSENT;  // only LPT1 is connected
    last_job_failed = false;
    runner_collect_ended(job.pid);
    if (job.active) return job.kind == KIND_DEVICE ? port_status(job.fd, reset) : STATUS_READY;
    Dest dest;
    resolve(&dest);
    switch (dest.kind) {
    case KIND_DEVICE:
        return device_status(dest.target, reset);
    case KIND_FILE:
        return file_status(dest.target);
    case KIND_COMMAND:
        return command_status(dest.target);
    case KIND_SPOOLER:
        return spooler_status(dest.target);
    case KIND_NONE:
        break;
    }
    return STATUS_ABSENT;
}

// ---------------------------------------------------------------- jobs

// Starts a program reading from a pipe; *fd becomes the pipe's write end,
// which does not block, so that a command that takes nothing never holds
// the program up.
pid_t start_piped(const char* file, char* const argv[], int* fd) {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return -1;
    pid_t pid = runner_start(file, argv, nullptr, p[0], -1);
    close(p[0]);
    if (pid < 0) {
        close(p[1]);
        return -1;
    }
    fcntl(p[1], F_SETFL, O_NONBLOCK);
    // The pipe holds as little as it can (a page): what it holds still
    // reaches the command after a stop, so a stop ends the print where the
    // command stood, not 64 KiB later.
    fcntl(p[1], F_SETPIPE_SZ, PIPE_HOLDS);
    *fd = p[1];
    return pid;
}

pid_t start_command(const std::string& text, int* fd) {
    std::string copy = text;
    char* words[MAX_WORDS + 1];
    int n = pc_printer_split_words(copy.data(), words, MAX_WORDS);
    if (n == 0) return -1;
    if (n > 0) {
        words[n] = nullptr;
        return start_piped(words[0], words, fd);
    }
    std::string shell_text = text;
    char a0[] = "sh", a1[] = "-c";
    char* argv[] = {a0, a1, shell_text.data(), nullptr};
    return start_piped("/bin/sh", argv, fd);
}

pid_t start_spooler(const std::string& name, int* fd) {
    std::string title = program_invocation_short_name;
    std::string dest = name;
    char a0[] = "lp", a1[] = "-t", a3[] = "-d";
    char* argv[] = {a0, a1, title.data(), nullptr, nullptr, nullptr};
    if (!dest.empty()) {
        argv[3] = a3;
        argv[4] = dest.data();
    }
    return start_piped(spooler_tool("lp").c_str(), argv, fd);
}

bool job_start() {
    runner_collect_ended(0);
    Dest dest;
    resolve(&dest);
    int fd = -1;
    pid_t pid = 0;
    switch (dest.kind) {
    case KIND_DEVICE:
        // Opened and written without waiting: a FIFO without a reader fails
        // at once, a full one is waited for with the keyboard watched.
        fd = open(dest.target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        break;
    case KIND_FILE:
        fd = open(dest.target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
        break;
    case KIND_COMMAND:
        pid = start_command(dest.target, &fd);
        break;
    case KIND_SPOOLER:
        pid = start_spooler(dest.target, &fd);
        break;
    case KIND_NONE:
        break;
    }
    if (fd < 0 || pid < 0) return false;
    struct stat st;
    const bool fifo = fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
    job = {true, dest.kind, fd, pid, fifo, false, 0, false, 0};
    if (!finish_registered) {
        std::atexit(pc_printer_finish);
        finish_registered = true;
    }
    return true;
}

// Whether the job's command has ended (it is collected then).
bool command_ended() {
    if (job.pid <= 0) return false;
    if (!job.reaped && runner_collected(job.pid, &job.wait_status)) job.reaped = true;
    return job.reaped;
}

// Bytes in a pipe or FIFO that its reader has not taken yet.
int unread_bytes() {
    int n = 0;
    return job.fifo && ioctl(job.fd, FIONREAD, &n) == 0 ? n : 0;
}

bool reader_gone() {
    pollfd pfd = {job.fd, POLLOUT, 0};
    return poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLERR | POLLHUP)) != 0;
}

// Whether the printer has taken nothing since `since`: the normal limit, or
// the short one of a job that winds up after a stop, which in any case
// ends STOP_LIMIT_MS after the stop (a slow printer does not hold the
// program up with what its pipe held).
bool stalled_since(int64_t since) {
    const int64_t now = monotonic_ms();
    if (job.stopping) return now - since >= STOP_GRACE_MS || now - job.stopped_at >= STOP_LIMIT_MS;
    return now - since >= stall_limit_ms;
}

// Sends bytes to the job's destination. While it takes nothing the keyboard
// is watched; a command that has ended (its input possibly held open by a
// program it left behind) or a destination that takes nothing for the
// stall limit fails the job.
Outcome job_write(const uint8_t* data, size_t len) {
    int64_t since = monotonic_ms();
    int unread = unread_bytes();  // a reader that takes what waits is taking bytes
    bool ready_but_full = false;  // a device that says it takes more but does not
    while (len > 0) {
        ssize_t w = write(job.fd, data, len);
        if (w > 0) {
            data += w;
            len -= static_cast<size_t>(w);
            since = monotonic_ms();
            ready_but_full = false;
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno == EAGAIN) {
            if (stop_key_waiting()) return STOPPED;
            const int now_unread = unread_bytes();
            if (now_unread < unread) since = monotonic_ms();
            unread = now_unread;
            if (command_ended() || stalled_since(since)) return FAILED;
            const PcPrinterWait waited = blocked(job.fd, WAIT_STEP_MS);
            if (waited == PC_PRINTER_STOP) return STOPPED;
            if (waited == PC_PRINTER_READY) {
                if (ready_but_full && blocked(-1, WAIT_STEP_MS) == PC_PRINTER_STOP) return STOPPED;
                ready_but_full = true;
            }
            continue;
        }
        return FAILED;
    }
    return SENT;
}

// The spooler takes UTF-8 text: each byte as the character it shows on the
// screen, except the controls that lay out a page (tab, line feed, form
// feed, carriage return), which stay as they are.
Outcome job_write_utf8(const uint8_t* data, size_t len) {
    char out[3 * CONVERT_CHUNK];
    while (len > 0) {
        size_t take = len < CONVERT_CHUNK ? len : CONVERT_CHUNK;
        size_t k = 0;
        for (size_t i = 0; i < take; ++i) {
            uint8_t b = data[i];
            if (b == '\t' || b == '\n' || b == FORM_FEED || b == '\r')
                out[k++] = static_cast<char>(b);
            else
                k += static_cast<size_t>(cp437_to_utf8(b, out + k));
        }
        Outcome r = job_write(reinterpret_cast<const uint8_t*>(out), k);
        if (r != SENT) return r;
        data += take;
        len -= take;
    }
    return SENT;
}

// Waits until a command has taken every byte from its pipe: a print has
// gone out only when the command has it. (What a device took is with its
// driver, as with a printer's own buffer.)
Outcome job_drain() {
    if (job.pid <= 0) return SENT;
    int64_t since = monotonic_ms();
    int left = unread_bytes();
    while (left > 0) {
        if (command_ended() || reader_gone()) return FAILED;  // it left bytes behind
        if (stop_key_waiting()) return STOPPED;
        if (stalled_since(since)) return FAILED;
        if (blocked(-1, WAIT_STEP_MS) == PC_PRINTER_STOP) return STOPPED;
        int now_left = unread_bytes();
        if (now_left < left) since = monotonic_ms();
        left = now_left;
    }
    return SENT;
}

// Waits for the job's command after its input was closed; a failure or a
// kill counts as a printer error, and so does a command that neither ends
// nor is stopped within the stall limit (it is left running then).
Outcome command_wait() {
    int64_t since = monotonic_ms();
    while (!command_ended()) {
        if (stop_key_waiting()) return STOPPED;
        if (stalled_since(since)) return FAILED;
        if (blocked(-1, WAIT_STEP_MS / 4) == PC_PRINTER_STOP) return STOPPED;
    }
    return WIFEXITED(job.wait_status) && WEXITSTATUS(job.wait_status) == 0 ? SENT : FAILED;
}

// Gives up the job: its destination is closed; a command that still runs
// is collected later, or ended with the program.
void job_abandon() {
    if (!job.active) return;
    job.active = false;
    job.stopping = false;
    close(job.fd);
    job.fd = -1;
    job.pid = 0;
}

// Ends the job when the printer has everything: the destination is closed
// and its command waited for.
Outcome job_end() {
    if (!job.active) return SENT;
    Outcome r = job_drain();
    if (r != SENT) return r;
    job.active = false;
    if (close(job.fd) != 0 && errno != EINTR) r = FAILED;
    job.fd = -1;
    if (job.pid > 0) {
        Outcome c = command_wait();
        if (r == SENT) r = c;
    }
    job.pid = 0;
    job.stopping = false;
    return r;
}

bool only_form_feeds(const uint8_t* data, size_t len) {
    for (size_t i = 0; i < len; ++i)
        if (data[i] != FORM_FEED) return false;
    return true;
}

}  // namespace

namespace {

// A first word that is the shell's own (a reserved word or a built-in
// command that no program stands for, such as exec): the shell runs it.
bool shell_word(const char* w, size_t len) {
    static const char* const words[] = {"exec", "eval", "command", "cd", "set", "export", "readonly", "trap", "umask",
                                        "ulimit", "unset", "shift", "wait", "times", "read", "alias", "type", "hash",
                                        ".", "!", "{", "if", "while", "until", "for", "case", "time"};
    for (const char* s : words)
        if (std::strlen(s) == len && std::strncmp(s, w, len) == 0) return true;
    return false;
}

}  // namespace

int pc_printer_split_words(char* text, char* words[], int max_words) {
    // Check the whole text first: it is changed only when it splits.
    int count = 0;
    bool first_word = true;
    for (const char* p = text; *p;) {
        if (blank_char(*p)) {
            ++p;
            continue;
        }
        if (++count > max_words) return -1;
        const char* start = p;
        for (; *p && !blank_char(*p); ++p) {
            if (!plain_char(*p) || (first_word && *p == '=')) return -1;
        }
        if (first_word && shell_word(start, static_cast<size_t>(p - start))) return -1;
        first_word = false;
    }
    int n = 0;
    for (char* p = text; *p;) {
        if (blank_char(*p)) {
            ++p;
            continue;
        }
        words[n++] = p;
        while (*p && !blank_char(*p)) ++p;
        if (*p) *p++ = '\0';
    }
    return n;
}

std::string pc_printer_leading_word(const std::string& text) { return leading_word(text); }

PcPrinterForm pc_printer_parse_setting(const char* setting, std::string* target) {
    target->clear();
    if (setting[0] == '\0') return PC_PRINTER_NONE;
    if (setting[0] == '|') {
        *target = setting + 1;
        return PC_PRINTER_COMMAND;
    }
    if (std::strcmp(setting, "cups") == 0) return PC_PRINTER_SPOOLER;
    if (std::strncmp(setting, "cups:", 5) == 0) {
        if (!pc_printer_valid_destination(setting + 5)) return PC_PRINTER_NONE;
        *target = setting + 5;
        return PC_PRINTER_SPOOLER;
    }
    *target = setting;
    return PC_PRINTER_PATH;
}

bool pc_printer_valid_destination(const std::string& name) {
    if (name.empty() || name.size() > 127 || name[0] == '-') return false;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F || std::strchr("/\\#'\"", c)) return false;
    }
    return true;
}

bool pc_printer_lpstat_default(const std::string& answer, std::string* name) {
    static const char key[] = "system default destination: ";
    for (size_t line = 0; line < answer.size();) {
        size_t end = answer.find_first_of("\r\n", line);
        if (end == std::string::npos) end = answer.size();
        if (answer.compare(line, sizeof key - 1, key) == 0 && end >= line + sizeof key - 1) {
            std::string found = answer.substr(line + sizeof key - 1, end - line - (sizeof key - 1));
            while (!found.empty() && blank_char(found.back())) found.pop_back();
            if (!pc_printer_valid_destination(found)) return false;
            *name = found;
            return true;
        }
        line = end + 1;
    }
    return false;
}

int pc_printer_lpstat_accepting(const std::string& answer, const std::string& name) {
    if (name.empty()) return -1;
    for (size_t line = 0; line < answer.size();) {
        size_t end = answer.find('\n', line);
        if (end == std::string::npos) end = answer.size();
        std::string text = answer.substr(line, end - line);
        if (text.size() > name.size() && text.compare(0, name.size(), name) == 0 && text[name.size()] == ' ') {
            std::string rest = text.substr(name.size() + 1);
            if (rest.compare(0, 18, "accepting requests") == 0) return 1;
            if (rest.compare(0, 13, "not accepting") == 0) return 0;
        }
        line = end + 1;
    }
    return -1;
}

void pc_printer_set_probe_paths(const char* default_device, const char* spooler_tools) {
    probe_device = default_device ? default_device : "/dev/lp0";
    spooler_dir = spooler_tools ? spooler_tools : "";
}

void pc_printer_set_stall_limit_for_test(int ms) { stall_limit_ms = ms > 0 ? ms : STALL_LIMIT_MS; }

void pc_printer_watch_ended() {
    // A job that a stop left open ends here, without waiting for the printer.
    if (job.active && job.stopping) job_abandon();
}

int pc_prn_stopped() { return last_write_stopped ? 1 : 0; }

void pc_printer_finish() {
    if (job.active) {
        // The input ends; the command gets a moment to finish its work.
        job.active = false;
        close(job.fd);
        job.fd = -1;
        int64_t until = monotonic_ms() + END_GRACE_MS;
        while (job.pid > 0 && !command_ended() && monotonic_ms() < until) sleep_ms(WAIT_STEP_MS / 4);
        job.pid = 0;
    }
    runner_end_all(END_GRACE_MS);
}

uint8_t pc_bios_printer_status(int port) { return printer_status(port, false); }

uint8_t pc_bios_printer_init(int port) { return printer_status(port, true); }

long pc_printer_write(const void* data, size_t len, PcPrinterBlocked wait) {
    blocked = wait;
    last_write_stopped = false;
    if (len == 0) return 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // A form feed straight after a failed or stopped write closes that job;
    // it does not start a job of its own (a blank page).
    bool after_failure = last_job_failed;
    last_job_failed = false;
    if (after_failure && !job.active && only_form_feeds(bytes, len)) return -1;

    sigset_t saved;
    bool was_pending;
    runner_hold_sigpipe(&saved, &was_pending);
    const bool stopping = job.active && job.stopping;
    Outcome r = job.active || job_start() ? SENT : FAILED;
    if (r == SENT) r = job.kind == KIND_SPOOLER ? job_write_utf8(bytes, len) : job_write(bytes, len);
    if (r == SENT && bytes[len - 1] == FORM_FEED) {
        r = job_end();
        if (r != SENT) job_abandon();
    } else if (r == FAILED) {
        job_abandon();
    }
    // A write stopped by the key drops what it had not sent; its job goes
    // on, winding up: the program's last bytes (a form feed) still go out
    // as far as the printer takes them within STOP_GRACE_MS, and a printer
    // that does not is then left alone, without an error.
    if (r == STOPPED && job.active && !job.stopping) {
        job.stopping = true;
        job.stopped_at = monotonic_ms();
    }
    if (stopping && r == FAILED) r = SENT;
    runner_release_sigpipe(&saved, was_pending);
    last_job_failed = r != SENT && !job.active;
    last_write_stopped = r == STOPPED;
    return r == SENT ? static_cast<long>(len) : -1;
}
