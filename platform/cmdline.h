// The command line that the programs share: --help (or -h) and --version
// answered before the screen is touched, and one rule for what is wrong:
// a line saying what, a line pointing at --help, exit status 2, whatever
// else is on the line.
#pragma once

#include <cstdio>
#include <cstring>

// Refuses the command line: "NAME: MESSAGE" and the pointer to --help on
// standard error; returns the exit status 2.
inline int cmdline_refuse(const char* name, const char* message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", name, message, name);
    return 2;
}

inline bool cmdline_is_help(const char* arg) { return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0; }

// -1 when the program is to run; otherwise the exit status after answering.
// Every argument is looked at first: an unknown option, or an argument where
// none is taken, is refused (2) even beside --help. Then --help writes help
// to standard output (0), --version the name and version (0). With operand
// given, the program takes one argument that is not an option (a "-" alone
// or anything after "--" counts as one) and it is stored there; without,
// it takes none.
inline int cmdline_answer(int argc, char** argv, const char* name, const char* version, const char* help,
                          const char** operand = nullptr) {
    bool want_help = false, want_version = false, options_end = false;
    char message[160];
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!options_end && a[0] == '-' && a[1] != 0) {
            if (std::strcmp(a, "--") == 0) {
                options_end = true;
            } else if (cmdline_is_help(a)) {
                want_help = true;
            } else if (std::strcmp(a, "--version") == 0) {
                want_version = true;
            } else {
                std::snprintf(message, sizeof message, "unknown option '%.100s'", a);
                return cmdline_refuse(name, message);
            }
        } else if (operand && !*operand) {
            *operand = a;
        } else {
            std::snprintf(message, sizeof message, operand ? "one file only, not also '%.100s'" : "unexpected argument '%.100s'", a);
            return cmdline_refuse(name, message);
        }
    }
    if (want_help) {
        std::fputs(help, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (want_version) {
        std::printf("%s %s\n", name, version);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    return -1;
}
