// A variant built with its own release fields: the document "OTHER.DOX" and
// pictures on F2 (a file that is not there) and F10 (a name of the full 12
// characters). Covers the name fields and the display codes that count as
// VGA; what the function keys answer is tested with the pictures
// (tests/pictures).
#include <gtest/gtest.h>

#include "fv_test.h"

using fvt::Doc;

namespace {

class FvRelease : public ::testing::Test {
protected:
    void SetUp() override {
        headless_reset();
        fv_show_header();
    }
};

TEST_F(FvRelease, NameFieldsHoldTheConfiguredNames) {
    EXPECT_EQ(std::string(fv_doc_name, 14), std::string("OTHER.DOX\0\0\0\0$", 14));
    EXPECT_EQ(std::string(fv_picture_names[1], 13), std::string("MISSING.PCX\0\0", 13));
    EXPECT_EQ(std::string(fv_picture_names[9], 13), std::string("ABCDEFGH.PCX\0", 13));
    for (int k : {0, 2, 3, 4, 5, 6, 7, 8}) EXPECT_EQ(std::string(fv_picture_names[k], 13), std::string(13, '\0'));
    EXPECT_EQ(fvt::row_text(2, 14, 25), "OTHER.DOX   ");
}

TEST_F(FvRelease, MissingDocumentNamesTheConfiguredFile) {
    TempDir dir;
    fvt::RunResult r = fvt::run_child(dir.path(), [] { fv_main(); });
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.status, 255);
    const std::string tail = std::string("OTHER.DOX\0\0\0\0 not found\0\r\n", 26);
    ASSERT_GE(r.console.size(), tail.size());
    EXPECT_EQ(r.console.substr(r.console.size() - tail.size()), tail);
}

TEST_F(FvRelease, DisplayCodesThatCanShowPictures) {
    struct Case {
        uint8_t code;
        int vga;
    };
    const Case cases[] = {{0x07, 1}, {0x08, 1}, {0x0B, 1}, {0x0C, 1}, {0x00, 0}, {0x01, 0},
                          {0x02, 0}, {0x04, 0}, {0x05, 0}, {0x06, 0}, {0x0A, 0}, {0xFF, 0}};
    for (const Case& c : cases) {
        headless_set_display_code(c.code);
        EXPECT_EQ(fv_vga_present(), c.vga) << int(c.code);
    }
}

}  // namespace
