// fileview on the desktop: its entry passes the desktop-file checker, and
// once installed (cmake --install into a prefix, the MIME database and the
// desktop database brought up to date there) the system's own query tool
// names the new types for sample files and fileview as their application.
#include <gtest/gtest.h>

#include <string>

#include "tests/common/command.h"
#include "tests/common/files.h"

namespace {

// Runs command-line tools through a shell and judges them by exit status and output. The first
// test reads the entry in the source tree; the second installs the build into a temporary prefix,
// refreshes both databases there, writes sample files and queries each one's type and default
// application. The order matters, since the queries rely on the refreshed databases. Where a
// needed tool is missing, the test is skipped instead of failing.
const std::string BUILD = DOX_BUILD_DIR;
const std::string SOURCE = DOX_SOURCE_DIR;

// The name goes into the shell command unquoted, so pass plain program names only.
bool have(const std::string& program) {
    std::string out;
    return run_command("command -v " + program, &out) == 0;
}

// Drops the line end that a tool prints after its answer, so that the answer can be compared
// whole; text without a line end comes back unchanged.
std::string first_line(std::string s) {
    size_t nl = s.find('\n');
    return nl == std::string::npos ? s : s.substr(0, nl);
}

TEST(Desktop, TheEntryIsValid) {
    if (!have("desktop-file-validate")) GTEST_SKIP() << "desktop-file-validate (desktop-file-utils) is missing";
    std::string out;
    EXPECT_EQ(run_command("desktop-file-validate " + shell_quote(SOURCE + "/fileview/desktop/fileview.desktop"), &out), 0);
    // Exit status 0 is not enough: anything the checker prints fails the test too.
    EXPECT_EQ(out, "");
    std::string entry = read_file(SOURCE + "/fileview/desktop/fileview.desktop");
    // The line ends on both sides make the key match as a whole line, not as part of a longer one.
    EXPECT_NE(entry.find("\nTerminal=false\n"), std::string::npos) << "without a terminal the window opens";
    EXPECT_NE(entry.find("\nExec=fileview %f\n"), std::string::npos);
}

TEST(Desktop, InstalledTypesAreNamedAndOpenedWithFileview) {
    // gio is not called by name below, but xdg-mime turns to it under the GNOME setting.
    for (const char* p : {"desktop-file-validate", "update-mime-database", "update-desktop-database", "xdg-mime", "gio"})
        if (!have(p)) GTEST_SKIP() << p << " is missing";
    TempDir tmp("desktop");
    const std::string prefix = tmp.file("prefix");
    std::string out;
    ASSERT_EQ(run_command("cmake --install " + shell_quote(BUILD) + " --prefix " + shell_quote(prefix), &out), 0) << out;
    const std::string share = prefix + "/share";
    const std::string entry = share + "/applications/fileview.desktop";
    ASSERT_EQ(run_command("desktop-file-validate " + shell_quote(entry), &out), 0) << out;
    ASSERT_TRUE(read_file(share + "/mime/packages/doxviewers-fileview.xml").size() > 0);
    ASSERT_EQ(run_command("update-mime-database " + shell_quote(share + "/mime"), &out), 0) << out;
    ASSERT_EQ(run_command("update-desktop-database " + shell_quote(share + "/applications"), &out), 0) << out;

    // Samples: the names and the XBin signature say what they are.
    ASSERT_TRUE(tmp.write("RELEASE.NFO", "\xc9\xcd\xbb\r\n"));
    ASSERT_TRUE(tmp.write("file_id.diz", "a tool\r\n"));
    ASSERT_TRUE(tmp.write("logo.ans", "\x1b[31mX\x1b[0m\r\n"));
    ASSERT_TRUE(tmp.write("TORVAST.DOX", "text\r\n\x0c"));
    // The length is given because the bytes include zeros, which would otherwise end the string
    // early. The literal is split before "A" so that the hex escape does not take that letter as
    // another digit.
    ASSERT_TRUE(tmp.write("art.xb", std::string("XBIN\x1a\x01\x00\x01\x00\x10\x00" "A\x07", 13)));
    // The same bytes without an extension, so only the content can give the type.
    ASSERT_TRUE(tmp.write("no-extension", std::string("XBIN\x1a\x01\x00\x01\x00\x10\x00" "A\x07", 13)));
    // The new types and the entry are found in the prefix, the system's own in /usr/share. The
    // configuration folder lies in the temporary folder, which keeps the user's own choice of
    // applications out of the answers.
    const std::string env = "env XDG_CURRENT_DESKTOP=GNOME XDG_DATA_HOME=" + shell_quote(share) +
                            " XDG_DATA_DIRS=/usr/share XDG_CONFIG_HOME=" + shell_quote(tmp.file("config")) + " ";
    const struct {
        const char* file;
        const char* type;
    } cases[] = {
        {"RELEASE.NFO", "text/x-nfo"}, {"file_id.diz", "text/x-diz"}, {"logo.ans", "text/x-ansi"},
        {"TORVAST.DOX", "text/x-dox"}, {"art.xb", "application/x-xbin"}, {"no-extension", "application/x-xbin"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(run_command(env + "xdg-mime query filetype " + shell_quote(tmp.file(c.file)), &out, false), 0) << c.file;
        EXPECT_EQ(first_line(out), c.type) << c.file;
        ASSERT_EQ(run_command(env + "xdg-mime query default " + c.type, &out, false), 0) << c.type;
        EXPECT_EQ(first_line(out), "fileview.desktop") << c.type;
    }
}

}  // namespace
