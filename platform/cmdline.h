// The command line of the two viewers: they take --help and --version and
// nothing else, and answer them before the screen is touched.
#pragma once

#include <cstdio>
#include <cstring>

// -1 when the program is to run (no arguments); otherwise the exit status
// after answering: --help writes help to standard output (0), --version the
// name and version (0), anything else a one-line usage to standard error (2).
inline int cmdline_answer(int argc, char** argv, const char* name, const char* version, const char* help) {
    if (argc <= 1) return -1;
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(help, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s %s\n", name, version);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    const char* odd = argv[1];
    if (argc > 2 && (std::strcmp(odd, "--help") == 0 || std::strcmp(odd, "--version") == 0)) odd = argv[2];
    std::fprintf(stderr, "%s: unexpected argument '%s'; usage: %s [--help | --version]\n", name, odd, name);
    return 2;
}
