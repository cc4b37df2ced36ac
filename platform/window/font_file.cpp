// Reading the PC font from a console font file, gzip-compressed or plain
// (zlib reads both). Apart from vga.cpp, whose drawing needs no zlib.
#include <zlib.h>

#include <vector>

#include "platform/window/vga.h"

bool vga_font_load(const char* path, VgaFont* font, std::string* error) {
    gzFile f = gzopen(path, "rb");  // reads plain files as they are
    if (!f) {
        if (error) *error = "cannot open the font";
        return false;
    }
    std::vector<uint8_t> data;
    uint8_t buf[8192];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) {
        data.insert(data.end(), buf, buf + n);
        if (data.size() > (1u << 20)) break;  // no console font is that large
    }
    bool read_ok = n >= 0;
    gzclose(f);
    if (!read_ok) {
        if (error) *error = "cannot read the font";
        return false;
    }
    return vga_font_parse(data.data(), data.size(), font, error);
}
