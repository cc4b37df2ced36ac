// The export to ASCII.DOX: the file, the messages, and the failures that end
// the program with a message naming the file and the reason.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "tests/embedview/harness.h"

namespace {

class ExportTest : public EvTest {
  protected:
    EvTempDir dir;
};

// Down, Enter: the export; a key after its messages; a key for the closing
// screen.
std::vector<EvEvent> export_events() {
    return {ev_ext(SCAN_DOWN), ev_key('\r'), ev_named("done", ev_key(' ')), ev_key('x')};
}

struct Message {
    int col, row;
    const char* text;
};

const Message messages[] = {
    {1, 1, "Creating ASCII DoX... "},
    {23, 1, "All Done!"},
    {1, 2, "ASCII.DOX Created in current directory."},
    {1, 4, "[ Press any key to continue ]"},
};

TEST_F(ExportTest, WritesTheDocumentWithCrLfAndShowsTheMessages) {
    EvRun run = ev_run(export_events());
    ASSERT_EQ(run.status, 0) << "events used: " << run.events_used;
    EXPECT_EQ(read_file(dir.file("ASCII.DOX")), ev_doc_crlf());
    EXPECT_EQ(dir.names(), std::vector<std::string>{"ASCII.DOX"});

    // The wait for "any key": the four messages in white on black on an
    // otherwise blank screen.
    const EvStep& shown = run.at("done");
    std::vector<bool> written(PC_TEXT_CELLS, false);
    for (const Message& m : messages) {
        const int len = static_cast<int>(std::strlen(m.text));
        EXPECT_EQ(ev_text_at(shown, m.col, m.row, len), m.text);
        for (int i = 0; i < len; ++i) {
            EXPECT_EQ(ev_attr(shown, m.col + i, m.row), 0x0F);
            written[(m.row - 1) * 80 + m.col - 1 + i] = true;
        }
    }
    EXPECT_EQ(ev_text_at(shown, 1, 1, 31), "Creating ASCII DoX... All Done!");
    for (int cell = 0; cell < PC_TEXT_CELLS; ++cell) {
        if (!written[cell]) {
            EXPECT_EQ(shown.screen[2 * cell], 0x20) << "cell " << cell;
        }
    }
}

TEST_F(ExportTest, ReplacesAnExistingFileAndKeepsItsPermissions) {
    ASSERT_TRUE(write_file(dir.file("ASCII.DOX"), std::string(20000, 'x')));
    ASSERT_EQ(chmod("ASCII.DOX", 0640), 0);
    EvRun run = ev_run(export_events());
    ASSERT_EQ(run.status, 0) << "events used: " << run.events_used;
    EXPECT_EQ(read_file(dir.file("ASCII.DOX")), ev_doc_crlf());
    struct stat st;
    ASSERT_EQ(stat("ASCII.DOX", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"ASCII.DOX"});
}

// The ways the export can fail. Each prepares the folder, runs the export
// and puts things back.
struct Failure {
    const char* name;
    const char* message;  // fatal_error's message: the file and the reason
    bool keeps_old_file;  // an older ASCII.DOX is there and must survive
    void (*prepare)(const EvTempDir& dir);
    void (*before_run)();
    void (*after_run)();
};

void no_step() {}

// A folder that the program cannot write into, holding an ASCII.DOX that
// it may not write either (a writable one is rewritten in place). The tests
// run as root on some machines, where file modes do not stop writes, so
// the run then takes the identity of the unprivileged user instead.
void read_only_folder(const EvTempDir& dir) {
    ASSERT_TRUE(write_file(dir.file("ASCII.DOX"), "old contents\r\n"));
    ASSERT_EQ(chmod(dir.file("ASCII.DOX").c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), geteuid() == 0 ? 0755 : 0555), 0);
}
void become_nobody() {
    if (geteuid() == 0) {
        ASSERT_EQ(seteuid(65534), 0);
    }
}
void become_root_again() {
    if (getuid() == 0) {
        ASSERT_EQ(seteuid(0), 0);
    }
}

void folder_named_like_the_file(const EvTempDir& dir) {
    ASSERT_EQ(mkdir(dir.file("ASCII.DOX").c_str(), 0755), 0);
}

rlimit saved_limit;
void old_file(const EvTempDir& dir) {
    ASSERT_TRUE(write_file(dir.file("ASCII.DOX"), "old contents\r\n"));
}
void small_file_limit() {
    getrlimit(RLIMIT_FSIZE, &saved_limit);
    rlimit small = saved_limit;
    small.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &small);
}
void file_limit_back() {
    setrlimit(RLIMIT_FSIZE, &saved_limit);
}

const Failure failures[] = {
    {"read-only folder and file", "ERROR: Cannot create ASCII.DOX: Permission denied", true,
     read_only_folder, become_nobody, become_root_again},
    {"ASCII.DOX is a folder", "ERROR: Cannot create ASCII.DOX: Is a directory", false,
     folder_named_like_the_file, no_step, no_step},
    {"file size limit", "ERROR: Cannot write ASCII.DOX: File too large", true, old_file,
     small_file_limit, file_limit_back},
};

TEST_F(ExportTest, FailuresEndTheProgramAndLeaveTheOldFileAlone) {
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        headless_reset();
        headless_set_mouse_setup(0);
        EvTempDir here;
        f.prepare(here);
        const std::vector<std::string> before = here.names();

        f.before_run();
        EvRun run = ev_run(export_events());
        f.after_run();

        EXPECT_EQ(run.status, 255);
        EXPECT_FALSE(run.out_of_keys);
        // Neither the messages' key wait nor the closing screen came.
        EXPECT_EQ(run.events_used, 2u);
        const std::string expected = f.message;
        EXPECT_EQ(headless_console(), expected);
        // fatal_error's screen: the message alone, from the top-left corner.
        const EvStep& end = run.at("end");
        EXPECT_EQ(ev_text_at(end, 1, 1, static_cast<int>(expected.size())), expected);
        for (int cell = static_cast<int>(expected.size()); cell < PC_TEXT_CELLS; ++cell) {
            EXPECT_EQ(end.screen[2 * cell], 0x20) << "cell " << cell;
        }
        EXPECT_TRUE(pc_cursor_visible());
        // No temporary file is left, and what was there is as it was.
        EXPECT_EQ(here.names(), before);
        if (f.keeps_old_file) {
            EXPECT_EQ(read_file(here.file("ASCII.DOX")), "old contents\r\n");
        } else {
            struct stat st;
            ASSERT_EQ(stat(here.file("ASCII.DOX").c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
        }
    }
}

}  // namespace
