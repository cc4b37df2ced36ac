// Why the tools refused an input: one record for every reader and check of
// tools/ and doxpack/ (documents, screen sources, art, program files).
#pragma once

#include <cstdarg>
#include <cstdio>

// line and column are 1-based places in the input's text; 0 where the fault
// has no such place (column 0 alone: the whole line). The message carries
// no position.
struct ToolError {
    int line;
    int column;
    char message[240];
};

inline void tool_error(ToolError* err, int line, int column, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
inline void tool_error(ToolError* err, int line, int column, const char* fmt, ...) {
    err->line = line;
    err->column = column;
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(err->message, sizeof err->message, fmt, ap);
    va_end(ap);
}
