// The export: the whole document as the plain text file ASCII.DOX in the
// current directory, each line ended by CR LF.
//
// The file is written under a temporary name in the same directory and
// renamed over ASCII.DOX only when every write, the flush and the close
// succeeded. On any failure the temporary file is removed, an existing
// ASCII.DOX stays as it was, and the program ends through fatal_error with
// the file's name and the system's reason.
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
char fatal_text[160];

// A file size limit makes a write fail (with SIGXFSZ ignored) instead of
// ending the program by the signal, so that the failure can be reported.
struct sigaction saved_xfsz;

void hold_size_signal() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &saved_xfsz);
}

void release_size_signal() {
    sigaction(SIGXFSZ, &saved_xfsz, nullptr);
}

[[noreturn]] void export_failed(const char* what, int error) {
    release_size_signal();
    std::snprintf(fatal_text, sizeof fatal_text, "ERROR: Cannot %s %s: %s", what, EXPORT_NAME,
                  std::strerror(error));
    fatal_error(fatal_text);
}

// Removes the temporary file and ends the program.
[[noreturn]] void write_failed(std::FILE* file, int error) {
    if (file != nullptr) std::fclose(file);
    unlink(temp_name);
    export_failed("write", error);
}

// The permissions the file gets: those of the ASCII.DOX it replaces, or
// the usual ones for a new file.
mode_t export_mode() {
    struct stat st;
    if (stat(EXPORT_NAME, &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

std::FILE* create_temp() {
    std::snprintf(temp_name, sizeof temp_name, "%s.XXXXXX", EXPORT_NAME);
    const int fd = mkstemp(temp_name);
    if (fd < 0) export_failed("create", errno);
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        const int error = errno;
        close(fd);
        unlink(temp_name);
        export_failed("create", error);
    }
    if (fchmod(fd, export_mode()) != 0) write_failed(file, errno);
    return file;
}

void put_message(const char* text, int16_t col, int16_t row) {
    win_puts_color(screen_window, text, col, row, 15, 0);
}

}  // namespace

void export_ascii() {
    hold_size_signal();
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
    if (std::rename(temp_name, EXPORT_NAME) != 0) write_failed(nullptr, errno);
    release_size_signal();

    put_message("All Done!", 23, 1);
    put_message("ASCII.DOX Created in current directory.", 1, 2);
    put_message("[ Press any key to continue ]", 1, 4);
    con_getkey();
}
