// The built embedview exporting as a user who may write ASCII.DOX but not
// the folder that holds it: the file is rewritten in place. Run as root,
// the program runs as the unprivileged user nobody (setpriv), from a copy
// that nobody can reach wherever the build folder lies.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/command.h"
#include "tests/common/files.h"
#include "tests/e2e/e2e_util.h"

namespace {

namespace fs = std::filesystem;

// setpriv, by its path: the pseudo-terminal's program is started without a
// search of PATH.
const char SETPRIV[] = "/usr/bin/setpriv";
const char NOBODY[] = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups";

TEST(ExportAsUser, WritableFileInAFolderTheUserCannotWriteIsRewrittenInPlace) {
    const bool root = geteuid() == 0;
    std::string out;
    if (root && run_command(std::string(NOBODY) + " true", &out) != 0)
        SKIP_OR_FAIL_IN_CI() << "running as root and setpriv cannot become nobody: " << out;

    TempDir prog("export-prog");
    const std::string viewer = prog.file("embedview");
    fs::copy_file(dox_bin("embedview"), viewer);
    ASSERT_EQ(chmod(prog.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(viewer.c_str(), 0755), 0);

    TempDir work("export-user");
    const std::string dir = work.path();
    const std::string file = work.file("ASCII.DOX");
    ASSERT_TRUE(write_file(file, std::string(40000, 'x')));  // longer than the manual
    ASSERT_EQ(chmod(file.c_str(), 0666), 0);
    ASSERT_EQ(chmod(dir.c_str(), root ? 0755 : 0555), 0);
    struct stat before;
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    // What the user may do here, asked of the system as that user.
    const std::string as_user = root ? std::string(NOBODY) + " " : "";
    EXPECT_NE(run_command(as_user + "test -w " + shell_quote(dir), &out), 0) << "the folder must be closed to the user";
    ASSERT_EQ(run_command(as_user + "test -w " + shell_quote(file), &out), 0) << "and the file open";

    std::vector<std::string> argv = {viewer};
    if (root) argv = {SETPRIV, "--reuid=65534", "--regid=65534", "--clear-groups", viewer};
    VtSession vt;
    vt.start(argv, {"DOX_MOUSE=off"}, dir);
    ASSERT_TRUE(wait_menu(vt)) << vt.row_text(19);
    vt.send(term_key(SCAN_DOWN));
    ASSERT_TRUE(vt.wait_until([&] { return vt.cell(19, 28).bg == 1; })) << "the bar on the export";
    vt.send(term_key(SCAN_ENTER));
    ASSERT_TRUE(vt.wait_text(4, 1, "[ Press any key to continue ]")) << vt.row_text(1) << " / " << vt.row_text(2);
    EXPECT_EQ(vt.text(2, 1, 39), "ASCII.DOX Created in current directory.");
    vt.settle(100);
    vt.send(" ");
    vt.settle(100);
    vt.send("x");
    EXPECT_EQ(vt.wait_exit(5000), 0);

    std::string want;
    for (const auto& line : text_lines(source_path("embedview/manual.txt"))) want += to_cp437(line) + "\r\n";
    EXPECT_EQ(read_file(file), want);
    EXPECT_EQ(work.names(), std::vector<std::string>{"ASCII.DOX"});
    struct stat after;
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the same file";
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode, before.st_mode);
}

}  // namespace
