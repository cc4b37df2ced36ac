#include "tools/outfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fd_write.h"

int write_file_atomically(const char* path, const void* data, size_t size, std::string* err, unsigned mode) {
    std::string tmp = std::string(path) + ".tmpXXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0) {
        *err = std::string("cannot create a temporary file for ") + path + ": " + std::strerror(errno);
        return 0;
    }
    int saved = 0;
    if (!write_all(fd, static_cast<const char*>(data), size)) saved = errno;
    // mkstemp makes the file private; give it the asked permissions.
    mode_t mask = umask(0);
    umask(mask);
    if (saved == 0 && fchmod(fd, static_cast<mode_t>(mode) & ~mask) != 0) saved = errno;
    if (close(fd) != 0 && saved == 0) saved = errno;
    if (saved == 0 && rename(tmp.c_str(), path) != 0) saved = errno;
    if (saved != 0) {
        unlink(tmp.c_str());
        *err = std::string("cannot write ") + path + ": " + std::strerror(saved);
        return 0;
    }
    return 1;
}

int read_whole_file(const char* path, std::string* out, std::string* err) {
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        *err = std::string("cannot open ") + path + ": " + std::strerror(errno);
        return 0;
    }
    out->clear();
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
    int failed = std::ferror(f);
    int saved = errno;
    std::fclose(f);
    if (failed) {
        *err = std::string("cannot read ") + path + ": " + std::strerror(saved);
        return 0;
    }
    return 1;
}
