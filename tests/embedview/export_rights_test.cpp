// What the export may replace and what the new ASCII.DOX is allowed: a file
// the user may not write is refused and left alone, the new file takes the
// old file's own permissions without setuid, setgid or sticky, and a signal
// that ends the program during the export leaves no temporary file.
//
// This binary has its own fsync, which can raise a signal at the moment the
// export has written its temporary file and asks for it to reach the disk.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <dirent.h>

#include "tests/common/command.h"
#include "tests/embedview/harness.h"

namespace {

int signal_in_fsync = 0;

// The temporary file next to ASCII.DOX, as the export names it.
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
        // Only a signal that comes while the temporary file is there tells
        // anything; without one the test fails by this exit status.
        if (!temp_file_there()) _exit(3);
        raise(signal_in_fsync);
    }
    using Fsync = int (*)(int);
    static const Fsync real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    return real(fd);
}

namespace {

// Down, Enter: the export; a key after its messages; a key for the closing
// screen.
std::vector<EvEvent> export_events() {
    return {ev_ext(SCAN_DOWN), ev_key('\r'), ev_key(' '), ev_key('x')};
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
    void TearDown() override { umask(saved_mask); }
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
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        headless_reset();
        headless_set_mouse_setup(0);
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
        if (c.as_link) {
            EXPECT_EQ(read_file(old_path), "old contents\r\n") << "the link's target is not written";
            EXPECT_EQ(mode_of(old_path) & 07777, c.old_mode);
        }
    }
}

// SIGINT, SIGTERM and SIGHUP while the temporary file is there: the program
// ends by the signal as before, the temporary file is gone and an old
// ASCII.DOX is as it was.
TEST_F(ExportRights, EndingSignalRemovesTheTemporaryFile) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        for (bool old_file : {true, false}) {
            SCOPED_TRACE(std::string(strsignal(sig)) + (old_file ? ", old file" : ", no old file"));
            headless_reset();
            headless_set_mouse_setup(0);
            EvTempDir dir;
            if (old_file) write_file(dir.file("ASCII.DOX"), "old contents\r\n");
            EXPECT_EXIT(
                {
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
}

}  // namespace
