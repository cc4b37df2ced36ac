// dox_packscr [--area menu|closing] SYMBOL INPUT OUTPUT
//
// Packs the screen source INPUT (the form is described in tools/screenpack.h)
// into the C++ source OUTPUT, which defines `const uint8_t SYMBOL[]` and
// `const uint16_t SYMBOL_len`; with --area, SYMBOL is instead embedview's
// reserved area for that screen, which holds the length and the data. The packed data is decoded and compared with
// the source cells before anything is written; on any fault the message goes
// to standard error, the exit status is 1 and OUTPUT is left as it was.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/outfile.h"
#include "tools/screenpack.h"

namespace {

bool valid_symbol(const char* s) {
    if (!((*s >= 'a' && *s <= 'z') || (*s >= 'A' && *s <= 'Z') || *s == '_')) return false;
    for (; *s; ++s) {
        bool ok = (*s >= 'a' && *s <= 'z') || (*s >= 'A' && *s <= 'Z') || (*s >= '0' && *s <= '9') || *s == '_';
        if (!ok) return false;
    }
    return true;
}

// Stays off the program's stack: a ScreenSource is 8 KB.
ScreenSource source;

}  // namespace

int main(int argc, char** argv) {
    const AreaLayout* area = nullptr;
    if (argc == 6 && std::string(argv[1]) == "--area") {
        std::string which = argv[2];
        area = which == "menu" ? &MENU_AREA_LAYOUT : which == "closing" ? &CLOSING_AREA_LAYOUT : nullptr;
        if (area) {
            argv += 2;
            argc -= 2;
        }
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: dox_packscr [--area menu|closing] SYMBOL INPUT OUTPUT\n");
        return 2;
    }
    const char* symbol = argv[1];
    const char* input = argv[2];
    const char* output = argv[3];
    if (!valid_symbol(symbol)) {
        std::fprintf(stderr, "dox_packscr: '%s' is not a C++ identifier\n", symbol);
        return 2;
    }
    std::string text;
    std::string why;
    if (!read_whole_file(input, &text, &why)) {
        std::fprintf(stderr, "dox_packscr: %s\n", why.c_str());
        return 1;
    }
    ToolError err{};
    if (!screen_source_parse(text.data(), text.size(), &source, &err)) {
        std::fprintf(stderr, "%s:%d: error: %s\n", input, err.line, err.message);
        return 1;
    }
    std::vector<uint8_t> data;
    if (!screen_pack(&source, &data, &err)) {
        std::fprintf(stderr, "%s: error: packed data fails its check: %s\n", input, err.message);
        return 1;
    }
    std::string cpp = area ? screen_area_cpp(*area, data, symbol, input) : screen_source_cpp(data, symbol, input);
    if (cpp.empty()) {
        std::fprintf(stderr, "%s: error: packed screen of %zu bytes does not fit the %s\n", input, data.size(), area->name);
        return 1;
    }
    if (!write_file_atomically(output, cpp.data(), cpp.size(), &why)) {
        std::fprintf(stderr, "dox_packscr: %s\n", why.c_str());
        return 1;
    }
    return 0;
}
