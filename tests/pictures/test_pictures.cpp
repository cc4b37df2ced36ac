// The pictures of F1 to F10 on the headless PC: pictures from two real
// encoders shown with their pixels and palette, the decoder's cases, the
// palette conversion, the order of the checks, files that cannot be shown,
// and the way back to the text screen.
//
// This variant has PIC.PCX on F1, MISSING.PCX on F2 and ABCDEFGH.PCX on F10;
// each test writes what it needs under those names into a fresh folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/fileview/fv_test.h"
#include "tests/pictures/pcx_samples.h"

namespace {

// The memory block's picture buffer, as fv_load_document would take it.
uint8_t* picture_block() {
    // The block is static, so one buffer serves all tests: its address stays valid in fv.block
    // after a test ends, and bytes left by an earlier picture are still in it.
    static std::vector<uint8_t> block(FV_PICTURE_BUFFER + 16);
    return block.data();
}

// Builds the expected DAC contents from the last 768 bytes of a file. The cast to uint8_t comes
// before the shift because a plain char may be signed: FFh has to become 63, where -1 shifted
// right would stay -1. The input must hold at least 768 bytes, or the subtraction wraps and substr
// throws.
std::string tail_shifted(const std::string& bytes) {
    std::string s = bytes.substr(bytes.size() - 768);
    for (char& c : s) c = static_cast<char>(static_cast<uint8_t>(c) >> 2);
    return s;
}

// What the PC showed while the picture waited for its key.
struct Shown {
    // Stays 0 when no picture was shown. The frame and the palette are then empty, so tests assert
    // on this count before they read either of them.
    int waits = 0;        // waits made in mode 13h
    uint8_t mode = 0;     // mode at the first wait
    // The whole 64 KiB of video memory, not just the 64,000 bytes that are visible, so writes
    // behind the last row are seen too.
    std::vector<uint8_t> frame;
    std::string dac;
};

// Samples are made once per suite in a shared folder, while each test works in a folder of its
// own. Tests that point fv.block at their own buffer have to set it back to picture_block() before
// that buffer is freed.
class Pictures : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sample_dir = new TempDir("samples"); }
    static void TearDownTestSuite() {
        delete sample_dir;
        sample_dir = nullptr;
        // The results go together with the folder: an entry left at true would promise a file that
        // has just been deleted.
        made.clear();
    }

    void SetUp() override {
        headless_reset();
        fv.block = picture_block();
        fv_show_header();
    }
    // Hooks capture local variables of a test or of press() by reference. This removes one that is
    // still set when a test ends early, before a later wait could call it.
    void TearDown() override { headless_set_wait_hook(nullptr); }

    // The bytes of a sample as its encoder wrote it.
    static std::string sample_bytes(const std::string& name) {
        // An encoder that failed gives an empty string, not an error, so callers check
        // sample_made() or the size first.
        return sample_made(name) ? read_file(sample_dir->file(name)) : std::string();
    }
    // Only reads the file and does not make it: sample_made() must have succeeded for this sample
    // before.
    static std::string sample_rgb(const pcx::Sample& s) {
        return pcx::read_rgb(sample_dir->file(s.name), s.encoder);
    }
    // Makes a sample the first time it is asked for; false when its encoder failed.
    static bool sample_made(const std::string& name) {
        // Failures are remembered as well as successes, so a failing encoder runs only once per
        // suite. A name that find_sample() does not know is stored as false.
        auto at = made.find(name);
        if (at == made.end()) {
            const pcx::Sample* s = pcx::find_sample(name);
            at = made.emplace(name, s && pcx::make_sample(sample_dir->path(), *s)).first;
        }
        return at->second;
    }

    // Presses the function key with `key` queued to end the picture, and
    // records what the picture showed.
    Shown press(uint8_t scan, PcKey key = pc_key(KEY_ESC)) {
        Shown shown;
        // The picture has to be copied from inside the wait: when fv_show_picture() returns, the
        // PC is back in text mode. Waits in other modes are ignored, and only the first wait in
        // mode 13h is recorded, though all of those are counted.
        headless_set_wait_hook([&](unsigned) {
            if (pc_bios_get_mode() != 0x13) return;
            if (shown.waits++ == 0) {
                shown.mode = 0x13;
                shown.frame.assign(pc_vga_frame(), pc_vga_frame() + 65536);
                shown.dac.assign(reinterpret_cast<const char*>(pc_vga_dac()), 768);
            }
        });
        // The key must be queued before the call, as fv_show_picture() itself waits for it and
        // does not return until it has come.
        headless_push_key(key.ch, key.scan);
        fv_show_picture(scan);
        headless_set_wait_hook(nullptr);
        return shown;
    }

    static TempDir* sample_dir;
    static std::map<std::string, bool> made;
    TempDir dir{"pictures"};
    // Declared after dir because it is built from dir's path. Members are destroyed in reverse
    // order, so this one goes before the folder does.
    WorkingDir here{dir.path()};
};

TempDir* Pictures::sample_dir = nullptr;
std::map<std::string, bool> Pictures::made;

// ---------------------------------------------------- pictures of encoders
TEST_F(Pictures, EncodedPicturesShowTheirPixelsAndPalette) {
    for (const pcx::Sample& s : pcx::samples()) {
        if (std::string(s.name) == "noise.pcx") continue;  // longer than 65,535 bytes
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(sample_made(s.name)) << "the encoder failed";
        std::string file = sample_bytes(s.name);
        std::string rgb = sample_rgb(s);
        ASSERT_EQ(rgb.size(), 3u * s.width * s.height);
        ASSERT_LT(file.size(), 65535u);
        // The length 3 is given for the expected string so that the comparison covers header bytes
        // 1 to 3: version 5, run-length encoding 1 and 8 bits a pixel.
        ASSERT_EQ(file.substr(1, 3), std::string("\x05\x01\x08", 3)) << "8 bits a pixel";
        ASSERT_EQ(file[65], 1) << "one plane";
        // The palette takes the last 768 bytes, so the marker in front of it is at size - 769.
        ASSERT_EQ(static_cast<uint8_t>(file[file.size() - 769]), 12) << "a standard file ends its pixels with 12";
        ASSERT_TRUE(write_file("PIC.PCX", file));

        Shown shown = press(SCAN_F1);
        ASSERT_EQ(shown.waits, 1);
        EXPECT_EQ(fv.picture_size, file.size());
        EXPECT_EQ(shown.dac, tail_shifted(file)) << "the palette, each byte shifted right by two";
        std::string where;
        // The sample's reference holds colours, not palette indexes, so the frame is compared
        // through the DAC values recorded with it. The file's own bytes per line are passed along
        // because a PCX line may be padded beyond the picture's width.
        int bad = pcx::frame_mismatches(shown.frame.data(), reinterpret_cast<const uint8_t*>(shown.dac.data()),
                                        pcx::expected_frame(rgb, s.width, s.height, pcx::bytes_per_line(file)),
                                        &where);
        EXPECT_EQ(bad, 0) << where;
        EXPECT_EQ(pc_bios_get_mode(), 3);
    }
}

TEST_F(Pictures, RunsGoOnAcrossRowEndsAndEmptyRunsWriteNothing) {
    for (const char* name : {"shapes.pcx", "bands.pcx"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(sample_made(name));
        const pcx::Sample& s = *pcx::find_sample(name);
        std::string original = sample_bytes(name);
        std::string file = pcx::repack_across_rows(original, 7);
        // Guards the test itself: without enough runs that really cross a row end, a decoder that
        // stops at each row could pass.
        ASSERT_GT(pcx::runs_across_rows(file, 320), 20);
        // An empty run whose colour byte looks like a header. A decoder that skipped only the C0h
        // would read C7h as a run of seven and shift everything after it.
        ASSERT_NE(file.find("\xC0\xC7"), std::string::npos);
        ASSERT_LT(file.size(), 65535u);
        ASSERT_TRUE(write_file("PIC.PCX", file));

        Shown shown = press(SCAN_F1);
        ASSERT_EQ(shown.waits, 1);
        std::string where;
        int bad = pcx::frame_mismatches(shown.frame.data(), reinterpret_cast<const uint8_t*>(shown.dac.data()),
                                        pcx::expected_frame(sample_rgb(s), 320, 200, 320), &where);
        EXPECT_EQ(bad, 0) << where;
    }
}

TEST_F(Pictures, LongFileIsCutAndItsLastBytesReadServeAsPalette) {
    ASSERT_TRUE(sample_made("noise.pcx"));
    const pcx::Sample& s = *pcx::find_sample("noise.pcx");
    std::string file = sample_bytes("noise.pcx");
    ASSERT_GT(file.size(), 65535u);
    std::string rgb = sample_rgb(s);
    ASSERT_EQ(rgb.size(), 3u * 320 * 200);
    ASSERT_TRUE(write_file("PIC.PCX", file));

    Shown shown = press(SCAN_F1);
    ASSERT_EQ(shown.waits, 1);
    EXPECT_EQ(fv.picture_size, 65535);
    // The last 768 bytes of the part that was read are ordinary picture data here, yet they are
    // what the DAC must hold.
    const std::string cut = file.substr(0, 65535);
    EXPECT_EQ(shown.dac, tail_shifted(cut));
    // The pixels come from bytes 128 to 64,766: each item is at most two
    // bytes, so at least that many pixels are the picture's own (seen
    // through the file's real palette, as the DAC now holds other colours).
    const std::string palette = file.substr(file.size() - 768);
    // (65535 - 768 - 128) / 2 = 32,319 pixels, well within the 64,000 of the picture, so the loop
    // stays inside both the frame and rgb.
    const size_t sure = (65535 - 768 - 128) / 2;
    int bad = 0;
    for (size_t i = 0; i < sure; ++i)
        if (palette.compare(3 * shown.frame[i], 3, rgb, 3 * i, 3) != 0) ++bad;
    EXPECT_EQ(bad, 0);
}

// ---------------------------------------------------------------- decoder
// The pixel part is decoded from a block of exactly the file's size, so a
// read beyond it shows under AddressSanitizer.
struct Span {
    // Spans are applied in their order, so a later one overwrites an earlier one, as a wrapped run
    // does in the frame. at + count must not pass 65,536, the size of the expected frame.
    uint32_t at;
    uint32_t count;
    uint8_t colour;
};

struct DecodeCase {
    const char* name;
    std::vector<uint8_t> pixels;   // the bytes between header and palette
    std::vector<uint8_t> palette;  // its first bytes (the rest are 0)
    std::vector<Span> written;     // everything written; the rest keeps 0xEE
};

// Puts the item down the given number of times, then the closing bytes once. repeat({0xFF, 0x01},
// 5, ...) gives five runs of 63, which is 315 pixels, before the bytes in then are decoded.
std::vector<uint8_t> repeat(std::vector<uint8_t> item, int times, std::vector<uint8_t> then = {}) {
    std::vector<uint8_t> v;
    for (int i = 0; i < times; ++i) v.insert(v.end(), item.begin(), item.end());
    v.insert(v.end(), then.begin(), then.end());
    return v;
}

// Runs the decoder alone, without fv_palette_to_dac(), so palette bytes that it reaches keep their
// raw values. The size must fit 16 bits, which leaves room for at most 64,639 pixel bytes.
void decode(const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& palette) {
    size_t size = 128 + pixels.size() + 768;
    // Static, so that fv.block still points at live memory after the return. The next call frees
    // the block, and the test sets fv.block back at its end.
    static std::unique_ptr<uint8_t[]> block;
    block.reset(new uint8_t[size]);
    // 5Ah is below C0h, so a decoder that started inside the header would show it as single
    // pixels.
    std::memset(block.get(), 0x5A, 128);
    std::memset(block.get() + 128 + pixels.size(), 0, 768);
    std::copy(pixels.begin(), pixels.end(), block.get() + 128);
    std::copy(palette.begin(), palette.end(), block.get() + 128 + pixels.size());
    fv.block = block.get();
    fv.picture_size = static_cast<uint16_t>(size);
    fv_decode_picture();
}

TEST_F(Pictures, DecoderCases) {
    // The long cases count in runs of 63. 1,040 of them make 65,520 pixels, and D0h adds 16 to
    // reach 65,536 exactly, so the next run starts at byte 0. DAh is a run of 26: 16 pixels fill
    // the end and 10 go on at the start. 2,100 runs make 132,300 pixels, more than twice 65,536.
    const DecodeCase cases[] = {
        {"C5h 07h: five pixels of 7", {0xC5, 0x07}, {}, {{0, 5, 7}}},
        {"C0h and any byte write nothing", {0xC0, 0x55, 0x01}, {}, {{0, 1, 1}}},
        {"the colour of C0h is used up even when it looks like a header", {0xC0, 0xC5, 0x03}, {}, {{0, 1, 3}}},
        {"00h to BFh are single pixels",
         {0x00, 0x01, 0x3F, 0x40, 0x7F, 0x80, 0xBF},
         {},
         {{0, 1, 0x00}, {1, 1, 0x01}, {2, 1, 0x3F}, {3, 1, 0x40}, {4, 1, 0x7F}, {5, 1, 0x80}, {6, 1, 0xBF}}},
        {"colours from C0h up come in runs", {0xC1, 0xFF, 0xC2, 0xC0}, {}, {{0, 1, 0xFF}, {1, 2, 0xC0}}},
        {"FFh: the longest run", {0xFF, 0x09}, {}, {{0, 63, 9}}},
        {"the marker byte is one more pixel", {0x05, 0x0C}, {}, {{0, 1, 5}, {1, 1, 12}}},
        {"a run across a row end goes on at the start of the next row",
         repeat({0xFF, 0x01}, 5, {0xC3, 0x01, 0xC5, 0x02}),
         {},
         {{0, 318, 1}, {318, 5, 2}}},
        {"no pixel bytes: the palette's first item is decoded", {}, {0xC3, 0x05}, {{0, 3, 5}}},
        {"a run header last takes the palette's first byte as colour", {0x07, 0xC4}, {0x11}, {{0, 1, 7}, {1, 4, 0x11}}},
        {"the output wraps at 64 KiB",
         repeat({0xFF, 0x03}, 1040, {0xD0, 0x04, 0xC5, 0x06}),
         {},
         {{0, 65520, 3}, {65520, 16, 4}, {0, 5, 6}}},
        {"a run that passes the end of the frame goes on at its start",
         repeat({0xFF, 0x03}, 1040, {0xDA, 0x04}),
         {},
         {{0, 65520, 3}, {65520, 16, 4}, {0, 10, 4}}},
        {"more than twice the frame keeps writing inside it",
         repeat({0xFF, 0x08}, 2100),
         {},
         {{0, 65536, 8}}},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // EEh marks bytes that nobody wrote. None of the cases uses it as a colour, so a stray or
        // a missing write shows as a difference.
        std::memset(pc_vga_frame(), 0xEE, 65536);
        decode(c.pixels, c.palette);
        std::vector<uint8_t> want(65536, 0xEE);
        for (const Span& s : c.written) std::memset(want.data() + s.at, s.colour, s.count);
        const uint8_t* frame = pc_vga_frame();
        int bad = 0;
        size_t first = 0;
        for (size_t i = 0; i < want.size(); ++i)
            if (frame[i] != want[i] && bad++ == 0) first = i;
        EXPECT_EQ(bad, 0) << "first difference at byte " << first << ": " << int(frame[first]) << " for "
                          << int(want[first]);
    }
    fv.block = picture_block();
}

TEST_F(Pictures, DecoderWritesNothingForFilesWithoutHeaderAndPalette) {
    // All of these are below 896, the 128 bytes of the header and the 768 of the palette together.
    for (uint16_t size : {0, 1, 128, 768, 895}) {
        SCOPED_TRACE(size);
        std::unique_ptr<uint8_t[]> block(new uint8_t[size + 1]);
        // Every byte is a run header, so a decoder that took even one item would write five pixels
        // of C5h into the frame.
        std::memset(block.get(), 0xC5, size + 1u);
        fv.block = block.get();
        fv.picture_size = size;
        std::memset(pc_vga_frame(), 0xEE, 65536);
        fv_decode_picture();
        fv_palette_to_dac();
        EXPECT_EQ(std::count(pc_vga_frame(), pc_vga_frame() + 65536, 0xEE), 65536);
        if (size >= 768) {
            // The conversion works in place in the block and needs only 768 bytes: at size 768 it
            // starts at byte 0, at size 895 at byte 127. C5h becomes 31h.
            EXPECT_EQ(block[size - 768], 0xC5 >> 2);  // a palette is still converted
        }
    }
    fv.block = picture_block();
}

// ---------------------------------------------------------------- palette
TEST_F(Pictures, PaletteBytesBecomeSixBitValues) {
    struct Case {
        uint8_t in, out;
    };
    const Case cases[] = {{255, 63}, {128, 32}, {3, 0}, {0, 0}, {4, 1}, {127, 31}, {252, 63}, {251, 62}};
    // 1000 - 768 = 232, so bytes 0 to 231 must stay as they were and the conversion must begin at
    // byte 232. There 255 becomes 63, while byte 231 keeps its 251.
    const uint16_t size = 1000;
    std::unique_ptr<uint8_t[]> block(new uint8_t[size]);
    for (int i = 0; i < size; ++i) block[i] = static_cast<uint8_t>(cases[i % 8].in);
    fv.block = block.get();
    fv.picture_size = size;
    fv_palette_to_dac();
    for (int i = 0; i < size; ++i) {
        uint8_t want = i < size - 768 ? cases[i % 8].in : cases[i % 8].out;
        ASSERT_EQ(block[i], want) << "byte " << i;
    }
    fv.block = picture_block();
}

TEST_F(Pictures, SetPaletteLoadsTheColourRegistersFromTheFirstColour) {
    struct Case {
        uint8_t first;
        // Counts bytes, not colours: {10, 6} loads colours 10 and 11, which are DAC bytes 30 to
        // 35, and {255, 3} fills the last register, bytes 765 to 767.
        uint16_t count;
    };
    const Case cases[] = {{0, 768}, {10, 6}, {255, 3}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.first) << "+" << c.count);
        // Clears what the case before has loaded, as every byte outside the loaded range is
        // expected to be 0.
        headless_reset();
        std::vector<uint8_t> bytes(c.count);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>((i * 7 + 1) % 64);
        fv_set_palette(c.first, c.count, bytes.data());
        const uint8_t* dac = pc_vga_dac();
        for (int i = 0; i < 768; ++i) {
            int k = i - 3 * c.first;
            uint8_t want = k >= 0 && k < c.count ? bytes[k] : 0;
            ASSERT_EQ(dac[i], want) << "DAC byte " << i;
        }
    }
}

// ---------------------------------------------------- keys that show nothing
TEST_F(Pictures, NoVgaComesFirstThenTheEmptyFieldThenTheMissingFile) {
    ASSERT_TRUE(sample_made("pattern.pcx"));
    ASSERT_TRUE(write_file("PIC.PCX", sample_bytes("pattern.pcx")));
    struct Case {
        const char* name;
        uint8_t display;
        uint8_t scan;
        const char* message;
    };
    // The cases without VGA also have an empty field or a missing file, so their message proves
    // that the display is checked first. Codes 07h, 08h, 0Bh and 0Ch pass that check; 00h, 04h and
    // 06h do not.
    const Case cases[] = {
        {"no VGA with a picture there", 0x00, SCAN_F1, "VGA is required to view PCX files"},
        {"no VGA with an empty field", 0x00, SCAN_F3, "VGA is required to view PCX files"},
        {"no VGA with a missing file", 0x06, SCAN_F2, "VGA is required to view PCX files"},
        {"no VGA with a name of 12 characters", 0x04, SCAN_F10, "VGA is required to view PCX files"},
        {"empty field", 0x08, SCAN_F3, "Function key not assigned PCX file"},
        {"empty field, F9", 0x0C, SCAN_F9, "Function key not assigned PCX file"},
        {"missing file", 0x07, SCAN_F2, "MISSING.PCX not found"},
        {"missing file with a name of 12 characters", 0x0B, SCAN_F10, "ABCDEFGH.PCX not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headless_set_display_code(c.display);
        // Longer than the messages expected below, so any part of it that is not erased would show
        // up in message_line().
        fv_put_text("an earlier message, longer than the ones that follow it", FV_MESSAGE_CELL, 0x0C);
        // A value that no file here would give: if it is still there afterwards, the key was
        // refused before any reading.
        fv.picture_size = 4321;
        std::memset(pc_vga_frame(), 0xEE, 65536);
        unsigned waits = headless_present_count();
        EXPECT_EQ(fv_handle_key(0, c.scan), 1) << "the key is taken";
        EXPECT_EQ(fvt::message_line(), c.message);
        // Cell 240 starts the fourth row of 80 columns, so these 74 cells are the message line
        // without three cells at each edge. The colour must cover them all, not just the letters.
        for (int cell = 243; cell <= 316; ++cell) ASSERT_EQ(pc_text_attr(cell), 0x0C) << cell;
        EXPECT_EQ(pc_bios_get_mode(), 3);
        EXPECT_EQ(headless_present_count(), waits) << "no key is waited for";
        EXPECT_EQ(fv.picture_size, 4321) << "nothing is read";
        EXPECT_EQ(pc_vga_frame()[0], 0xEE);
    }
}

TEST_F(Pictures, FilesThatCannotBeReadOrAreTooShortAreNotShown) {
    const std::string real = sample_bytes("pattern.pcx");
    // Also stops the test when the encoder failed, as sample_bytes() is then empty, and makes sure
    // that a cut to 895 bytes really shortens the file.
    ASSERT_GT(real.size(), 896u);
    struct Case {
        const char* name;
        uint8_t scan;
        int size;          // bytes of the real file kept; -1: a read that fails
        const char* message;
    };
    const Case cases[] = {
        {"empty file", SCAN_F1, 0, "PIC.PCX is not a PCX picture"},
        {"one byte", SCAN_F1, 1, "PIC.PCX is not a PCX picture"},
        {"header alone", SCAN_F1, 128, "PIC.PCX is not a PCX picture"},
        {"one byte short of header and palette", SCAN_F1, 895, "PIC.PCX is not a PCX picture"},
        {"a name of 12 characters", SCAN_F10, 895, "ABCDEFGH.PCX is not a PCX picture"},
        {"a read that fails after the open", SCAN_F1, -1, "PIC.PCX is not a PCX picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* file = c.scan == SCAN_F1 ? "PIC.PCX" : "ABCDEFGH.PCX";
        // symlink() fails when the name exists, so the file of the case before has to be gone
        // first.
        std::remove(file);
        if (c.size >= 0) {
            ASSERT_TRUE(write_file(file, real.substr(0, static_cast<size_t>(c.size))));
        } else {  // opens for reading, but reading at its start fails
            // The offset in this file is an address of the process itself, and nothing is mapped
            // at address 0, so the open succeeds and the first read returns an error.
            ASSERT_EQ(symlink("/proc/self/mem", file), 0);
        }
        fv_put_text("an earlier message", FV_MESSAGE_CELL, 0x0C);
        std::memset(pc_vga_frame(), 0xEE, 65536);
        unsigned waits = headless_present_count();
        fv_show_picture(c.scan);
        EXPECT_EQ(fvt::message_line(), c.message);
        EXPECT_EQ(pc_bios_get_mode(), 3);
        EXPECT_EQ(headless_present_count(), waits);
        EXPECT_EQ(pc_vga_frame()[0], 0xEE);
        std::remove(file);
    }
}

// The palette is converted before the pixels are decoded, so an item that
// reaches into it sees its 6-bit values.
TEST_F(Pictures, ItemsReachingIntoThePaletteSeeItConverted) {
    struct Case {
        const char* name;
        std::string pixels;
        std::vector<uint8_t> frame;  // the first bytes; the rest stay 0
    };
    // 200 >> 2 is 50. In the second case 07h is one pixel, then C4h asks for four and finds its
    // colour in the first palette byte; decoding before the conversion would give 200 instead of
    // 50.
    const Case cases[] = {
        {"header and palette alone: the palette's first byte is one pixel", "", {200 >> 2}},
        {"a run header last takes the palette's first byte as colour", "\x07\xC4", {7, 50, 50, 50, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With no pixel bytes this makes 128 + 768 = 896 bytes, the smallest file that is shown.
        std::string file = std::string(128, '\x0A') + c.pixels + std::string(768, '\0');
        file[128 + c.pixels.size()] = static_cast<char>(200);  // red of colour 0
        ASSERT_TRUE(write_file("PIC.PCX", file));
        Shown shown = press(SCAN_F1);
        ASSERT_EQ(shown.waits, 1);
        // The whole frame is compared, so whatever the picture does not write must be 0 when it is
        // shown.
        std::vector<uint8_t> want(65536, 0);
        std::copy(c.frame.begin(), c.frame.end(), want.begin());
        EXPECT_TRUE(shown.frame == want);
        EXPECT_EQ(static_cast<uint8_t>(shown.dac[0]), 50);
    }
}

// ------------------------------------------------------ back to the text
TEST_F(Pictures, AnyKeyEndsThePictureAndTheTextScreenComesBack) {
    ASSERT_TRUE(sample_made("pattern.pcx"));
    ASSERT_TRUE(write_file("PIC.PCX", sample_bytes("pattern.pcx")));
    const std::string text = fvt::numbered_lines(60);
    struct Case {
        const char* name;
        PcKey key;
    };
    const Case cases[] = {
        {"Esc", pc_key(KEY_ESC)},
        {"a letter of the key table", pc_key('S')},
        {"Down, an extended key", pc_ext(SCAN_DOWN)},
        {"F1 again", pc_ext(SCAN_F1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headless_reset();
        fv_show_header();
        fvt::Doc doc(text);
        fv.doc_pos = fvt::line_start(text, 9);
        fv_draw_text();
        // Taken before the earlier message is put on the screen, so the comparison at the end also
        // requires that the picture has wiped the message line.
        const std::vector<uint8_t> before = fvt::screen_copy();
        fv_put_text("an earlier message", FV_MESSAGE_CELL, 0x0C);

        int picture_waits = 0;
        headless_set_wait_hook([&](unsigned) { picture_waits += pc_bios_get_mode() == 0x13; });
        // F1 opens the picture and the second key should only close it. If that key were also
        // passed on, F1 would open a second picture and raise picture_waits to 2, and Down could
        // move doc_pos.
        headless_push_ext(SCAN_F1);
        headless_push_key(c.key.ch, c.key.scan);
        HeadlessStop stop{};
        // With both keys used up, the loop's next request for a key ends it by throwing
        // HeadlessStop with out_of_keys set. An exit of the program arrives as the same type but
        // without that flag, which is how an Esc that was passed on is told apart.
        try {
            fv_key_loop();
        } catch (const HeadlessStop& s) {
            stop = s;
        }
        // Must come off before picture_waits goes out of scope, as the hook holds a reference to
        // it.
        headless_set_wait_hook(nullptr);
        EXPECT_TRUE(stop.out_of_keys) << "the key was passed on (exit status " << stop.status << ")";
        EXPECT_EQ(picture_waits, 1);
        EXPECT_EQ(pc_bios_get_mode(), 3);
        EXPECT_FALSE(pc_cursor_visible());
        EXPECT_EQ(fv.doc_pos, fvt::line_start(text, 9));
        EXPECT_EQ(fvt::message_line(), "");
        EXPECT_TRUE(fvt::screen_copy() == before) << "header, name, message line and text area as before";
    }
}

}  // namespace
