// The tree's one UTF-8 decoder and encoder: what is malformed, the edges of
// each length, and every code point there and back.
#include <gtest/gtest.h>

#include <string>

#include "platform/utf8.h"

namespace {

// Table rows drive one parameterised test that decodes each byte string from offset 0 and, where
// it is well formed, also checks the length told by its lead byte alone. Two further tests feed
// the encoder's output back to the decoder and check the string helpers built for whole texts.
struct Decoding {
    const char* name;
    // A std::string keeps its own size, so the NUL row is one byte long and not empty.
    std::string bytes;
    size_t length;  // 0: malformed
    char32_t cp;
};

void PrintTo(const Decoding& d, std::ostream* os) { *os << d.name; }

const Decoding DECODINGS[] = {
    {"ASCII", "A", 1, 'A'},
    {"NUL", std::string(1, '\0'), 1, 0},
    {"first of two bytes", "\xC2\x80", 2, 0x80},
    {"last of two bytes", "\xDF\xBF", 2, 0x7FF},
    {"first of three bytes", "\xE0\xA0\x80", 3, 0x800},
    {"a box corner", "\xE2\x94\x8C", 3, 0x250C},
    {"last before the surrogates", "\xED\x9F\xBF", 3, 0xD7FF},
    {"first of four bytes", "\xF0\x90\x80\x80", 4, 0x10000},
    {"the last code point", "\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
    {"overlong slash", "\xC0\xAF", 0, 0},
    {"overlong three bytes", "\xE0\x80\xAF", 0, 0},
    {"overlong four bytes", "\xF0\x80\x80\xAF", 0, 0},
    {"a surrogate", "\xED\xA0\x80", 0, 0},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
    {"a continuation byte alone", "\x80", 0, 0},
    {"a lead byte never used", "\xF8\x88\x80\x80\x80", 0, 0},
    {"cut off", "\xE2\x94", 0, 0},
    {"an ASCII byte where a continuation belongs", "\xE2" "A\x8C", 0, 0},
};

class Utf8Decoding : public ::testing::TestWithParam<Decoding> {};

TEST_P(Utf8Decoding, LengthAndCodePoint) {
    const Decoding& d = GetParam();
    const uint8_t* p = reinterpret_cast<const uint8_t*>(d.bytes.data());
    // 0xDEAD lies among the surrogates, which no row expects, so an output left unwritten fails
    // the comparison below.
    char32_t cp = 0xDEAD;
    EXPECT_EQ(utf8_decode(p, d.bytes.size(), 0, &cp), d.length);
    // A malformed row checks only the 0: in "cut off", E2 still announces three bytes though two
    // are there.
    if (d.length) {
        EXPECT_EQ(static_cast<uint32_t>(cp), static_cast<uint32_t>(d.cp));
        EXPECT_EQ(utf8_length(p[0]), d.length);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf8Decoding, ::testing::ValuesIn(DECODINGS));

TEST(Utf8, EveryCodePointThereAndBack) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        char buf[4];
        int n = utf8_encode(c, buf);
        // ASSERT ends the loop at the first failure, before a wrong n is used as the buffer's
        // size.
        ASSERT_EQ(n, c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4) << std::hex << static_cast<uint32_t>(c);
        char32_t back = 0;
        ASSERT_EQ(utf8_decode(reinterpret_cast<const uint8_t*>(buf), static_cast<size_t>(n), 0, &back),
                  static_cast<size_t>(n))
            << std::hex << static_cast<uint32_t>(c);
        ASSERT_EQ(static_cast<uint32_t>(back), static_cast<uint32_t>(c));
    }
}

TEST(Utf8, CodePointsOfShownTextReplaceWhatIsMalformed) {
    // The literal is split because \x8C would otherwise take the b as another hex digit.
    EXPECT_EQ(utf8_code_points("a\xE2\x94\x8C" "b"), (std::u32string{U'a', 0x250C, U'b'}));
    // Each malformed byte gives its own U+FFFD: one for FF, two for the cut-off E2 94.
    EXPECT_EQ(utf8_code_points("\xFF" "a\xE2\x94"), (std::u32string{0xFFFD, U'a', 0xFFFD, 0xFFFD}));
    std::string s;
    utf8_append(&s, 0x1F600);
    EXPECT_EQ(s, "\xF0\x9F\x98\x80");
}

}  // namespace
