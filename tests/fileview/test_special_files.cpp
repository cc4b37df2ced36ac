// Files that are not regular files never hold fileview up: a FIFO, a
// device or a folder named as the document is "not found", named as a
// picture "not a picture"; links are followed, so a link to a regular file
// works and a link to anything else is answered like the thing itself.
// This variant has the picture A.PCX on F1.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fv_test.h"

using fvt::Doc;

namespace {

enum What { REGULAR, FIFO, FOLDER, DEVICE, LINK_TO_REGULAR, LINK_TO_FIFO, LINK_TO_DEVICE, DANGLING_LINK };

// Makes `name` in the current folder as the given kind of thing; a regular
// file (or a link's regular target) holds `content`.
void make(What what, const std::string& name, const std::string& content) {
    auto put = [&](const std::string& file) {
        FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    };
    switch (what) {
        case REGULAR:
            put(name);
            break;
        case FIFO:
            ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
            break;
        case FOLDER:
            ASSERT_EQ(mkdir(name.c_str(), 0700), 0);
            break;
        case DEVICE:  // a device that never runs dry
            ASSERT_EQ(symlink("/dev/zero", name.c_str()), 0);
            break;
        case LINK_TO_REGULAR:
            put("target");
            ASSERT_EQ(symlink("target", name.c_str()), 0);
            break;
        case LINK_TO_FIFO:
            ASSERT_EQ(mkfifo("target", 0600), 0);
            ASSERT_EQ(symlink("target", name.c_str()), 0);
            break;
        case LINK_TO_DEVICE:
            ASSERT_EQ(symlink("/dev/zero", "target"), 0);
            ASSERT_EQ(symlink("target", name.c_str()), 0);
            break;
        case DANGLING_LINK:
            ASSERT_EQ(symlink("nothing-here", name.c_str()), 0);
            break;
    }
}

struct DocCase {
    const char* name;
    What what;
    bool loads;
};

TEST(FvSpecialFiles, DocumentMustBeARegularFile) {
    const std::string doc = "line one\r\nline two\r\n\x0c";
    const DocCase cases[] = {
        {"regular file", REGULAR, true},
        {"link to a regular file", LINK_TO_REGULAR, true},
        {"FIFO without a writer", FIFO, false},
        {"folder", FOLDER, false},
        {"link to a device", DEVICE, false},
        {"link to a FIFO", LINK_TO_FIFO, false},
        {"link to a link to a device", LINK_TO_DEVICE, false},
        {"dangling link", DANGLING_LINK, false},
    };
    for (const DocCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("special");
        WorkingDir here(dir.path());
        make(c.what, "TORVAST.DOX", doc);
        fvt::RunResult r = fvt::run_child(dir.path(), [] { fv_main(); });
        ASSERT_TRUE(r.ended);
        if (c.loads) {
            EXPECT_EQ(r.status, -1) << "loaded, then waited for keys";
            EXPECT_EQ(r.text, doc);
            continue;
        }
        EXPECT_EQ(r.status, 255);
        const std::string tail = std::string("TORVAST.DOX\0\0 not found\0\r\n", 26);
        ASSERT_GE(r.console.size(), tail.size());
        EXPECT_EQ(r.console.substr(r.console.size() - tail.size()), tail);
        EXPECT_FALSE(r.screen_taken);
    }
}

struct PictureCase {
    const char* name;
    What what;
    const char* message;  // null: the picture is shown
};

TEST(FvSpecialFiles, PictureMustBeARegularFile) {
    // The smallest file that is shown: header, one pixel, palette.
    const std::string picture = std::string(128, '\x0a') + '\x01' + std::string(768, '\x40');
    const PictureCase cases[] = {
        {"regular file", REGULAR, nullptr},
        {"link to a regular file", LINK_TO_REGULAR, nullptr},
        {"FIFO without a writer", FIFO, "A.PCX is not a PCX picture"},
        {"folder", FOLDER, "A.PCX is not a PCX picture"},
        {"link to a device", DEVICE, "A.PCX is not a PCX picture"},
        {"link to a FIFO", LINK_TO_FIFO, "A.PCX is not a PCX picture"},
        {"link to a link to a device", LINK_TO_DEVICE, "A.PCX is not a PCX picture"},
        {"dangling link", DANGLING_LINK, "A.PCX not found"},
    };
    static uint8_t block[FV_PICTURE_BUFFER];
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("special");
        WorkingDir here(dir.path());
        make(c.what, "A.PCX", picture);
        headless_reset();
        fv.block = block;
        fv_show_header();
        Doc doc("text\r\n\x0c");
        headless_push_text(" ");  // the key that ends a picture
        EXPECT_EQ(fv_handle_key(0, 0x3B), 1);
        EXPECT_EQ(pc_bios_get_mode(), 3);
        if (c.message) {
            EXPECT_EQ(fvt::message_line(), c.message);
            EXPECT_EQ(headless_keys_left(), 1u) << "no picture waited for a key";
        } else {
            EXPECT_EQ(fvt::message_line(), "");
            EXPECT_EQ(headless_keys_left(), 0u) << "the picture was shown until the key";
        }
    }
}

}  // namespace
