// Fuzz target: the image producer's text conversion. A refusal names a
// place inside the text. Whatever it accepts
// must be a valid image (at most 65,536 bytes, lines of at most 80
// characters without NULs, a consistent index), and converting the lines
// back to UTF-8 and building again must give the same image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "tools/docimage.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image;
    ToolError err{};
    if (!doc_image_build(data, size, &image, &err)) {
        // Every refusal of a line is reported, also past column 80, so a
        // column is only bounded by the line: a tab counts up to 8.
        check(err.line >= 1 && err.column >= 1 && static_cast<size_t>(err.column) <= 8 * size + 1);
        return 0;
    }
    check(image.size() >= 6 && image.size() <= DOC_IMAGE_LIMIT);
    size_t index = image[0] | (image[1] << 8) | (image[2] << 16) | (static_cast<size_t>(image[3]) << 24);
    size_t count = image[4] | (image[5] << 8);
    check(index + 4 * count == image.size());
    std::string again;
    size_t expect_at = 6;
    for (size_t i = 0; i < count; ++i) {
        size_t at = image[index + 4 * i] | (image[index + 4 * i + 1] << 8);
        check(image[index + 4 * i + 2] == 0 && image[index + 4 * i + 3] == 0);
        check(at == expect_at);
        size_t len = 0;
        while (image[at + len] != 0) {
            char utf8[4];
            int n = cp437_to_utf8(image[at + len], utf8);
            again.append(utf8, n);
            ++len;
        }
        check(len <= DOC_LINE_LIMIT);
        again += '\n';
        expect_at = at + len + 1;
    }
    check(expect_at == index);
    std::vector<uint8_t> image2;
    check(doc_image_build(reinterpret_cast<const uint8_t*>(again.data()), again.size(), &image2, &err) == 1);
    check(image2 == image);
    return 0;
}
