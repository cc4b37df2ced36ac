// The built embedview in a pseudo-terminal, ended by a signal in the middle
// of its export: strace delivers the signal as the program enters the
// fsync of the new file, after every line is written and before the file
// is in place. Whatever the signal, even SIGKILL, no temporary file is
// left, an old ASCII.DOX is as it was and the program ends by that signal.
// (SIGPIPE is left out: the program ignores it, and the export goes on.)
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "tests/common/command.h"
#include "tests/common/files.h"
#include "tests/e2e/e2e_util.h"

namespace {

// Whether the folder can hold unnamed files (O_TMPFILE): only then can a
// file that SIGKILL interrupts leave no name behind.
bool unnamed_files_in(const std::string& dir) {
    const int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    close(fd);
    return true;
}

struct SignalCase {
    int sig;
    bool old_file;
};

std::string case_name(const ::testing::TestParamInfo<SignalCase>& info) {
    const char* abbrev = sigabbrev_np(info.param.sig);
    std::string name = abbrev ? abbrev : "SIG" + std::to_string(info.param.sig);
    if (info.param.sig >= SIGRTMIN && info.param.sig <= SIGRTMAX) name = "RT" + std::to_string(info.param.sig);
    return name + (info.param.old_file ? "_OverAnOldFile" : "_NoOldFile");
}

class ExportUnderSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(ExportUnderSignal, LeavesNoTemporaryFile) {
    const int sig = GetParam().sig;
    const bool old_file = GetParam().old_file;
    std::string out;
    if (run_command("command -v strace", &out) != 0)
        SKIP_OR_FAIL_IN_CI() << "strace is missing (scripts/setup.sh installs it)";
    TempDir tmp("export-signal");
    const std::string dir = tmp.path();
    if (sig == SIGKILL && !unnamed_files_in(dir))
        SKIP_OR_FAIL_IN_CI() << "the file system of " << dir << " has no unnamed files, so SIGKILL leaves a name";
    if (old_file) {
        ASSERT_TRUE(write_file(dir + "/ASCII.DOX", "old contents\r\n"));
    }

    // No core file in the folder; the shell records the status in a folder
    // of its own.
    TempDir shell_tmp("export-shell");
    const std::string notes = shell_tmp.path();
    const std::string q = shell_quote(notes);
    const std::string script = "ulimit -c 0; strace -qq -o /dev/null -e trace=fsync -e inject=fsync:signal=" +
                               std::to_string(sig) + " " + shell_quote(dox_bin("embedview")) + "; echo \"status $?\" > " + q +
                               "/status; echo done; sleep 30";
    VtSession vt;
    vt.start({"/bin/sh", "-c", script}, {"DOX_MOUSE=off"}, dir);
    ASSERT_TRUE(wait_menu(vt)) << vt.row_text(19);
    vt.send(term_key(SCAN_DOWN));
    ASSERT_TRUE(vt.wait_until([&] { return vt.cell(19, 28).bg == 1; })) << "the bar on the export";
    vt.send(term_key(SCAN_ENTER));
    ASSERT_TRUE(vt.wait_until([&] { return vt.output().find("done") != std::string::npos; }, 20000))
        << "the program did not end: " << vt.row_text(1);
    vt.settle();
    // strace ends as its program did: by the same signal.
    EXPECT_EQ(read_file(notes + "/status"), "status " + std::to_string(128 + sig) + "\n") << "ended by the signal";
    EXPECT_EQ(tmp.names(), old_file ? std::vector<std::string>{"ASCII.DOX"} : std::vector<std::string>{});
    if (old_file) {
        EXPECT_EQ(read_file(dir + "/ASCII.DOX"), "old contents\r\n");
    }
    vt.kill_child(SIGKILL);
}

std::vector<SignalCase> signal_cases() {
    const int signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,   SIGFPE,
                           SIGUSR1, SIGSEGV, SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
                           SIGVTALRM, SIGPROF, SIGIO, SIGPWR,    SIGSYS,  SIGRTMIN, SIGRTMAX, SIGKILL};
    std::vector<SignalCase> cases;
    for (int sig : signals)
        for (bool old_file : {false, true}) cases.push_back({sig, old_file});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EverySignal, ExportUnderSignal, ::testing::ValuesIn(signal_cases()), case_name);

}  // namespace
