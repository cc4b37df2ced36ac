// A doc_area source generated at build time by dox_mkimage holds exactly the
// bytes that the producer lays out for its text (DOC_TEXT).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "embedview/doc_area.h"
#include "tools/docimage.h"
#include "tests/common/files.h"

namespace {

TEST(GeneratedDocArea, HoldsTheLaidOutBytes) {
    static_assert(sizeof doc_area == 210016);
    std::string text = read_file(DOC_TEXT);
    ASSERT_FALSE(text.empty()) << DOC_TEXT;
    std::vector<uint8_t> image;
    ToolError err{};
    ASSERT_EQ(doc_image_build(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &image, &err), 1)
        << err.message;
    std::vector<uint8_t> area;
    doc_area_fill(image, &area);
    ASSERT_EQ(area.size(), sizeof doc_area);
    for (size_t i = 0; i < area.size(); ++i) ASSERT_EQ(doc_area[i], area[i]) << "byte " << i;
    EXPECT_EQ(std::memcmp(doc_area + 210000, "STOP\0\0\0\0\0\0\0\0\0\0\0\0", 16), 0);
}

}  // namespace
