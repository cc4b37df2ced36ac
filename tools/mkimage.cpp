// dox_mkimage INPUT OUTPUT
//
// Turns the document text INPUT into the C++ source OUTPUT that defines
// embedview's doc_area. INPUT is UTF-8 (a byte order mark at the start is
// skipped), lines end with LF or CR LF, tabs stop every 8 columns, and every
// character must have a code page 437 form. A text that cannot make a valid
// image (a character outside code page 437, a NUL, a line over 80 characters,
// an image over 65,536 bytes) is refused with "INPUT:LINE:COLUMN: error:
// ..." on standard error and exit status 1; OUTPUT is then left as it was.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/docimage.h"
#include "tools/outfile.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: dox_mkimage INPUT OUTPUT\n");
        return 2;
    }
    const char* input = argv[1];
    const char* output = argv[2];
    std::string text;
    std::string why;
    if (!read_whole_file(input, &text, &why)) {
        std::fprintf(stderr, "dox_mkimage: %s\n", why.c_str());
        return 1;
    }
    std::vector<uint8_t> image;
    ToolError err{};
    if (!doc_image_build(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &image, &err)) {
        std::fprintf(stderr, "%s:%d:%d: error: %s\n", input, err.line, err.column, err.message);
        return 1;
    }
    std::string source = doc_area_source(image, input);
    if (!write_file_atomically(output, source.data(), source.size(), &why)) {
        std::fprintf(stderr, "dox_mkimage: %s\n", why.c_str());
        return 1;
    }
    return 0;
}
