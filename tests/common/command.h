// Commands for the tests: shell command lines run to their end, with their
// output and exit status.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// A word for the shell: s in single quotes, its own single quotes escaped.
inline std::string shell_quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a shell command line; its standard output goes to *output, and its
// standard error too unless errors_too is false (then it goes to the test's
// own). The result is the exit status, or -1 when it did not exit normally.
inline int run_command(const std::string& command, std::string* output, bool errors_too = true) {
    output->clear();
    // The whole command line's errors, those of a pipeline's last part too.
    std::FILE* pipe = popen((errors_too ? "{ " + command + "\n} 2>&1" : command).c_str(), "r");
    if (!pipe) return -1;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) output->append(buf, n);
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The standard output of a command line that exits with 0, "" otherwise.
inline std::string command_output(const std::string& command) {
    std::string out;
    return run_command(command, &out, false) == 0 ? out : std::string();
}

// Whether the tests run in CI (CI=true), where a test that cannot find what
// it needs on the machine fails instead of skipping.
inline bool running_in_ci() {
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

// For a test that lacks what scripts/setup.sh installs (or what any Debian
// machine has): skips it, saying why, and in CI fails it instead. Used in a
// GoogleTest body as GTEST_SKIP() is: SKIP_OR_FAIL_IN_CI() << "why";
#define SKIP_OR_FAIL_IN_CI()                                                                            \
    return GTEST_MESSAGE_("", running_in_ci() ? ::testing::TestPartResult::kFatalFailure \
                                              : ::testing::TestPartResult::kSkip)
