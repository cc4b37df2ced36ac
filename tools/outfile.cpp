/*
 * Puts a tool's output in place and reads its inputs, with plain POSIX calls. write_output decides
 * by what the path stands for: a name of an open descriptor is written to directly, a device or
 * FIFO goes to write_through, and a regular file or a new name goes to replace_regular, which
 * builds the file under another name and renames it. The refusals for folders, dangling links and
 * inputs come before the first byte is written. Functions that can fail return 1, or 0 with a
 * message in *err.
 */
#include "tools/outfile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/fd_write.h"

namespace {

// Holds back the signals that end a program while a temporary file exists.
class TerminationHeld {
public:
    // The old mask is kept so that the destructor restores exactly what the caller had; a signal
    // that arrived meanwhile stays pending and takes effect only then, when the temporary name has
    // been renamed or removed.
    TerminationHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaddset(&set, s);
        sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~TerminationHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
    TerminationHeld(const TerminationHeld&) = delete;
    TerminationHeld& operator=(const TerminationHeld&) = delete;

private:
    sigset_t old_;
};

// The folder part of a path: "a/b.txt" gives "a", "/b.txt" gives "/", and "b.txt" gives ".".
std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string failure(const char* path, int error) { return std::string("cannot write ") + path + ": " + std::strerror(error); }

// Writes a regular file at target (the name the user gave is path) by way
// of a temporary file in its folder.
int replace_regular(const char* path, const std::string& target, const void* data, size_t size, unsigned mode,
                    std::string* err) {
    TerminationHeld held;
    const std::string folder = folder_of(target);
    // The umask can only be read by setting it, so it is put back at once. Mode 0644 under umask
    // 027 gives 0640.
    mode_t mask = umask(0);
    umask(mask);
    const mode_t want = static_cast<mode_t>(mode) & ~mask;
    std::string temp;  // a name only while the file has one
    int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, want);
    const bool unnamed = fd >= 0;
    if (!unnamed) {
        // Fallback where the folder's file system has no unnamed files. mkstemp replaces the X's
        // in place, so temp then holds the real name.
        temp = folder + "/.doxpack-XXXXXX";
        fd = mkstemp(temp.data());
        if (fd < 0) {
            *err = failure(path, errno);
            return 0;
        }
    }
    // The first error is kept in saved and makes the later steps skip themselves, while the
    // descriptor is closed in every case. An errno of 0 becomes EIO, since 0 here means success.
    int saved = 0;
    if (!write_all(fd, static_cast<const char*>(data), size)) saved = errno ? errno : EIO;
    // mkstemp creates the file with mode 0600, so the wanted permissions have to be set
    // explicitly.
    if (saved == 0 && fchmod(fd, want) != 0) saved = errno;
    // The content must be on the disk before the rename, or a crash could leave the target's name
    // on an incomplete file.
    if (saved == 0 && fsync(fd) != 0) saved = errno;
    if (saved == 0 && unnamed) {
        // The finished file gets a short name beside the target, then the target's.
        char proc[64];
        std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
        // linkat gives the open file a name through its /proc entry but cannot replace an existing
        // one, hence the detour by a free name and rename. A taken name leads to the next attempt;
        // any other error ends the loop.
        for (int attempt = 0; attempt < 100 && temp.empty(); ++attempt) {
            char name[48];
            std::snprintf(name, sizeof name, "/.doxpack-%ld-%d", static_cast<long>(getpid()), attempt);
            std::string candidate = folder + name;
            if (linkat(AT_FDCWD, proc, AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) temp = candidate;
            else if (errno != EEXIST) saved = errno;
            if (saved) break;
        }
        if (temp.empty() && saved == 0) saved = EEXIST;
    }
    if (close(fd) != 0 && saved == 0) saved = errno;
    if (saved == 0 && rename(temp.c_str(), target.c_str()) != 0) saved = errno;
    if (saved != 0) {
        // temp is empty when the unnamed file never got a name; closing it has then already
        // discarded it.
        if (!temp.empty()) unlink(temp.c_str());
        *err = failure(path, saved);
        return 0;
    }
    // The rename itself reaches the disk with the folder.
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Best effort: the new file is already in place, so a failure here does not turn the result
    // into an error.
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return 1;
}

// Writes through to a device, FIFO or socket.
int write_through(const char* path, const void* data, size_t size, std::string* err) {
    // Without O_CREAT a path that has vanished since the check is an error, not a new file;
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    int fd = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *err = failure(path, errno);
        return 0;
    }
    int saved = 0;
    if (!write_all(fd, static_cast<const char*>(data), size)) saved = errno ? errno : EIO;
    if (close(fd) != 0 && saved == 0) saved = errno;
    if (saved) {
        *err = failure(path, saved);
        return 0;
    }
    return 1;
}

// The descriptor that a name of an open descriptor stands for
// (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N), or -1. What the
// descriptor holds, a file open for appending among them, is written to as
// it is open.
int named_descriptor(const char* path) {
    if (std::strcmp(path, "/dev/stdout") == 0) return 1;
    if (std::strcmp(path, "/dev/stderr") == 0) return 2;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        size_t n = std::strlen(prefix);
        // A bare prefix such as "/dev/fd/" names no descriptor; "/dev/fd/3" gives 3, and
        // "/dev/fd/3x" gives -1 because text follows the number.
        if (std::strncmp(path, prefix, n) != 0 || path[n] == 0) continue;
        char* end = nullptr;
        long fd = std::strtol(path + n, &end, 10);
        if (*end == 0 && fd >= 0 && fd < INT_MAX) return static_cast<int>(fd);
    }
    return -1;
}

}  // namespace

int write_output(const char* path, const void* data, size_t size, const std::vector<std::string>& inputs,
                 std::string* err, std::string* note, unsigned mode) {
    struct stat link_st, st;
    const int fd = named_descriptor(path);
    // A number that is not open fails fstat, and the path is then handled below like any other
    // name.
    if (fd >= 0 && fstat(fd, &st) == 0) {
        for (const std::string& in : inputs) {
            struct stat ist;
            // Only a regular file counts here: a terminal may well be both input and output.
            if (stat(in.c_str(), &ist) == 0 && S_ISREG(st.st_mode) && ist.st_dev == st.st_dev && ist.st_ino == st.st_ino) {
                *err = std::string("will not write ") + path + ": it is the input " + in + " (the same file), which would be lost";
                return 0;
            }
        }
        if (!write_all(fd, static_cast<const char*>(data), size)) {
            *err = failure(path, errno ? errno : EIO);
            return 0;
        }
        return 1;
    }
    // lstat looks at the link itself, so link_st describes the name and st, filled in below, what
    // it leads to. ENOENT alone means a new file.
    const bool exists = lstat(path, &link_st) == 0;
    if (!exists && errno != ENOENT) {
        *err = failure(path, errno);
        return 0;
    }
    std::string target = path;
    if (exists && S_ISLNK(link_st.st_mode)) {
        if (stat(path, &st) != 0) {
            *err = std::string("cannot write ") + path + ": a symbolic link to nothing (" + std::strerror(errno) + ")";
            return 0;
        }
        if (S_ISREG(st.st_mode)) {
            // Renaming over the link's own name would replace the link, so the target becomes the
            // resolved path, and the temporary file goes into that folder.
            char resolved[PATH_MAX];
            if (!realpath(path, resolved)) {
                *err = failure(path, errno);
                return 0;
            }
            target = resolved;
        }
    } else if (exists) {
        st = link_st;
    }
    if (exists) {
        if (S_ISDIR(st.st_mode)) {
            *err = std::string("cannot write ") + path + ": it is a folder";
            return 0;
        }
        for (const std::string& in : inputs) {
            struct stat ist;
            if (stat(in.c_str(), &ist) == 0 && ist.st_dev == st.st_dev && ist.st_ino == st.st_ino) {
                *err = std::string("will not write ") + path + ": it is the input " + in +
                       (in == path ? "" : " (the same file)") + ", which would be lost";
                return 0;
            }
        }
        if (!S_ISREG(st.st_mode)) return write_through(path, data, size, err);
        if (S_ISLNK(link_st.st_mode) && note) *note = std::string(path) + " is a symbolic link; written: " + target;
    }
    return replace_regular(path, target, data, size, mode, err);
}

int write_file_atomically(const char* path, const void* data, size_t size, std::string* err, unsigned mode) {
    return write_output(path, data, size, {}, err, nullptr, mode);
}

std::string size_text(size_t bytes) {
    // A unit is used only when it divides the size exactly: 65536 gives "64 KiB", but 1536 gives
    // "1536 bytes".
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

int read_whole_file(const char* path, std::string* out, std::string* err, size_t limit, const char* what) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *err = std::string("cannot open ") + path + ": " + std::strerror(errno);
        return 0;
    }
    out->clear();
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        *err = std::string("cannot read ") + path + ": it is a folder";
        return 0;
    }
    // The size refuses a large regular file before any reading; a pipe has no such size, so the
    // loop also checks the running total before each append. A file of exactly limit bytes is
    // accepted.
    bool too_large = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uintmax_t>(st.st_size) > limit;
    char buf[65536];
    while (!too_large) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // close may change errno, so the reason is saved first.
            int saved = errno;
            close(fd);
            *err = std::string("cannot read ") + path + ": " + std::strerror(saved);
            return 0;
        }
        if (n == 0) break;
        if (out->size() + static_cast<size_t>(n) > limit) too_large = true;
        else out->append(buf, static_cast<size_t>(n));
    }
    close(fd);
    if (too_large) {
        out->clear();
        *err = std::string(path) + " is larger than " + size_text(limit) + ", more than " + what + " can be";
        return 0;
    }
    return 1;
}
