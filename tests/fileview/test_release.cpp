// A variant built with its own release fields: the document "OTHER.DOX" and
// pictures on F2 (a file that is not there) and F10 (a name of the full 12
// characters). Covers the name fields and the answers of the function keys.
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

TEST_F(FvRelease, FunctionKeysAnswerOnTheMessageLine) {
    struct Case {
        const char* name;
        uint8_t display;
        uint8_t scan;
        const char* message;
    };
    const Case cases[] = {
        {"no VGA, no picture", 0x00, SCAN_F1, "VGA is required to view PCX files"},
        {"no VGA, a picture assigned", 0x00, SCAN_F2, "VGA is required to view PCX files"},
        {"no VGA, F10", 0x04, SCAN_F10, "VGA is required to view PCX files"},
        {"empty field", 0x08, SCAN_F1, "Function key not assigned PCX file"},
        {"empty field, F9", 0x08, SCAN_F9, "Function key not assigned PCX file"},
        {"missing file", 0x08, SCAN_F2, "MISSING.PCX not found"},
        {"missing file with a 12-character name", 0x0C, SCAN_F10, "ABCDEFGH.PCX not found"},
    };
    TempDir empty;
    WorkingDir here(empty.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headless_set_display_code(c.display);
        // A longer message before: the line is cleared first.
        fv_put_text("an earlier message that is longer than all of these ones", FV_MESSAGE_CELL, 0x0C);
        Doc doc("text\r\n\x0c");
        EXPECT_EQ(fv_handle_key(0, c.scan), 1);
        EXPECT_EQ(fvt::message_line(), c.message);
        for (int cell = 243; cell <= 316; ++cell) ASSERT_EQ(pc_text_attr(cell), 0x0C) << cell;
        EXPECT_EQ(pc_bios_get_mode(), 3);
    }
}

}  // namespace
