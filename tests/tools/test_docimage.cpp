// The image producer as a library: text to DocumentImage, refusals, limits
// and the layout of doc_area.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/docimage.h"
#include "tests/common/files.h"

using namespace std::string_literals;

namespace {

// Checks the text-to-image producer, the layout of doc_area around an image, and the search for
// such an area inside a larger file. Most tests pass a text through build(), then either compare
// raw bytes or walk the index with read_lines(). Two tables drive the parameterized tests, one for
// accepted texts and one for refused ones. The area tests go a step further: doc_area_fill() lays
// out the image, with_area() places the result in filler bytes, and area_find() has to locate it.
// The last test applies the same steps to the manual in the source tree.
uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Reads the lines back the way embedview does: header, 16-bit offsets.
std::vector<std::string> read_lines(const uint8_t* image) {
    // Only the low 16 bits of the 4-byte index offset are read. That is enough because an image
    // holds at most 65,536 bytes, so each offset in it fits.
    uint16_t index = static_cast<uint16_t>(image[0] | (image[1] << 8));
    int count = static_cast<int16_t>(image[4] | (image[5] << 8));
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        uint16_t at = static_cast<uint16_t>(image[index + 4 * i] | (image[index + 4 * i + 1] << 8));
        // The string is built from a char pointer, so it ends at the NUL stored after the line. An
        // empty line is a lone NUL and comes back as "".
        lines.emplace_back(reinterpret_cast<const char*>(image + at));
    }
    return lines;
}

// The length comes from text.size(), not from a terminator, so a text with a NUL inside reaches
// the producer whole.
bool build(const std::string& text, std::vector<uint8_t>* image, ToolError* err) {
    return doc_image_build(reinterpret_cast<const uint8_t*>(text.data()), text.size(), image, err) == 1;
}

TEST(DocImage, LayoutOfASmallImage) {
    std::vector<uint8_t> image;
    ToolError err{};
    ASSERT_TRUE(build("ab\n\ncd\n", &image, &err));
    const std::vector<uint8_t> want = {
        13, 0, 0, 0,        // index_offset: 6 + 3 + 1 + 3
        3, 0,               // line_count
        'a', 'b', 0,        // line 0 at 6
        0,                  // line 1 at 9
        'c', 'd', 0,        // line 2 at 10
        6, 0, 0, 0, 9, 0, 0, 0, 10, 0, 0, 0,
    };
    EXPECT_EQ(image, want);
}

// The text is UTF-8, while the expected lines are code page 437 bytes with tabs already expanded
// and line ends removed.
struct Conversion {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
};

// A tab fills up to the next multiple of 8 columns: after seven characters it gives one blank,
// after eight it gives eight, and after 72 it ends exactly at the limit of 80. The literal "a\x7F"
// "b" is in two pieces because b is a hex digit and would otherwise be read as part of the escape.
const Conversion CONVERSIONS[] = {
    {"empty text", "", {}},
    {"one empty line", "\n", {""}},
    {"last line without a line end", "a\nb", {"a", "b"}},
    {"CR LF line ends", "one\r\ntwo\r\n\r\n", {"one", "two", ""}},
    {"mixed line ends", "a\r\nb\nc", {"a", "b", "c"}},
    {"tab at column 1", "\tx", {"        x"}},
    {"tab after seven", "1234567\tx", {"1234567 x"}},
    {"tab after eight", "12345678\tx", {"12345678        x"}},
    {"two tabs", "a\t\tb", {"a               b"}},
    {"tab up to column 80", std::string(72, 'x') + "\t", {std::string(80, 'x').replace(72, 8, 8, ' ')}},
    {"80 characters", std::string(80, 'y'), {std::string(80, 'y')}},
    {"box drawing", "\xE2\x94\x82\xE2\x94\x90\xE2\x94\x94\xE2\x94\x80\xE2\x94\x98\xE2\x94\x8C",
     {"\xB3\xBF\xC0\xC4\xD9\xDA"}},
    {"accented letters and the house", "\xC3\xA9\xC3\xBC\xE2\x8C\x82", {"\x82\x81\x7F"}},
    {"byte order mark skipped", "\xEF\xBB\xBFhi", {"hi"}},
    {"blocks and shades", "\xE2\x96\x88\xE2\x96\x91", {"\xDB\xB0"}},
    {"a form feed alone between lines is an empty line", "page 1\n\f\npage 2\n", {"page 1", "", "page 2"}},
    {"a form feed alone with CR LF, and at the end", "a\r\n\f\r\n\f", {"a", "", ""}},
    {"glyphs of other control bytes are kept", "\xE2\x98\xBA\xE2\x99\xA5\xE2\x96\xBC", {"\x01\x03\x1F"}},
    {"U+007F is the byte 0x7F, as in code page 437 input", "a\x7F" "b", {"a\x7F" "b"}},
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of a dump of the struct. It has to stay in the namespace of the type.
void PrintTo(const Conversion& c, std::ostream* os) { *os << c.name; }

class DocImageConversion : public ::testing::TestWithParam<Conversion> {};

TEST_P(DocImageConversion, GivesTheLines) {
    const Conversion& c = GetParam();
    std::vector<uint8_t> image;
    ToolError err{};
    ASSERT_TRUE(build(c.text, &image, &err)) << err.line << ":" << err.column << ": " << err.message;
    EXPECT_EQ(read_lines(image.data()), c.lines);
    // The index follows the last line directly.
    size_t body = 0;
    for (const auto& l : c.lines) body += l.size() + 1;
    // The header takes 6 bytes and each line its length plus a NUL. For "a", "b", "c" the index is
    // at 6 + 6 = 12 and the image ends at 12 + 12 = 24. An empty text gives 6 for both.
    EXPECT_EQ(u32(image, 0), 6 + body);
    EXPECT_EQ(image.size(), 6 + body + 4 * c.lines.size());
}

INSTANTIATE_TEST_SUITE_P(Texts, DocImageConversion, ::testing::ValuesIn(CONVERSIONS));

// Line and column both count from 1; `says` is a part of the message, not all of it.
struct Refusal {
    const char* name;
    std::string text;
    int line;
    int column;
    const char* says;
};

// The column is the place on the expanded line, not a byte offset: after two tabs the next
// character is at 17. A malformed UTF-8 sequence is reported where it begins. An overlong line is
// reported at column 81 with its full expanded length: 80 characters, a tab that fills up to 88,
// and "ab" give 90. The s suffix on the NUL case keeps the bytes behind the NUL.
const Refusal REFUSALS[] = {
    {"no code page 437 form", "ok\nprice 3\xE2\x82\xAC\n", 2, 8, "U+20AC"},
    {"control character", "a\x07", 1, 2, "U+0007"},
    {"NUL", "line\n\nab\0cd"s, 3, 3, "NUL"},
    {"81 characters", "short\n" + std::string(81, 'z'), 2, 81, "longer than 80"},
    {"tab at column 81", std::string(80, 'x') + "\t", 1, 81, "longer than 80"},
    {"column after a tab", "\t\t\xE2\x82\xAC", 1, 17, "U+20AC"},
    {"lone carriage return", "a\rb", 1, 2, "carriage return"},
    {"invalid lead byte", "ab\xFF", 1, 3, "invalid UTF-8"},
    {"cut-off sequence", "x\n\xE2\x94", 2, 1, "invalid UTF-8"},
    {"overlong form", "\xC0\x80", 1, 1, "invalid UTF-8"},
    {"surrogate", "\xED\xA0\x80", 1, 1, "invalid UTF-8"},
    {"81 characters, with the length", std::string(97, 'z'), 1, 81, "line longer than 80 characters (97)"},
    {"a tab past column 80, with the length", std::string(80, 'x') + "\tab", 1, 81, "line longer than 80 characters (90)"},
    {"the arrow is the end-of-file byte", "go \xE2\x86\x92 on", 1, 4,
     "character U+2192 (\xE2\x86\x92) is byte 0x1A of code page 437, the DOS end-of-file mark"},
    {"the glyph of a line feed", "\xE2\x97\x99", 1, 1, "byte 0x0A of code page 437, a line feed"},
    {"the glyph of a carriage return", "x\xE2\x99\xAA", 1, 2, "byte 0x0D of code page 437, a carriage return"},
    {"the glyph of a tab", "\xE2\x97\x8B", 1, 1, "byte 0x09 of code page 437, a tab"},
    {"the glyph of a form feed", "\xE2\x99\x80", 1, 1, "byte 0x0C of code page 437, a form feed"},
    {"the glyph of escape", "\xE2\x86\x90", 1, 1, "byte 0x1B of code page 437, an escape"},
    {"a form feed inside a line", "ab\fcd", 1, 3, "a form feed inside a line"},
    {"a form feed before text", "\ftitle", 1, 1, "a form feed inside a line"},
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class DocImageRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(DocImageRefusal, NamesLineAndColumn) {
    const Refusal& r = GetParam();
    // The output starts with known bytes, so a refusal that cleared it or wrote part of an image
    // would show.
    std::vector<uint8_t> image = {1, 2, 3};
    ToolError err{};
    EXPECT_FALSE(build(r.text, &image, &err));
    EXPECT_EQ(err.line, r.line);
    EXPECT_EQ(err.column, r.column);
    EXPECT_NE(std::string(err.message).find(r.says), std::string::npos) << err.message;
    EXPECT_EQ(image, (std::vector<uint8_t>{1, 2, 3})) << "a refused text leaves the output alone";
}

INSTANTIATE_TEST_SUITE_P(Texts, DocImageRefusal, ::testing::ValuesIn(REFUSALS));

// Both input modes take the same bytes the same way: a form feed alone on
// its line, 0x7F, the glyphs kept; the end-of-file byte and escape refused.
TEST(DocImageModes, CodePage437AgreesWithUtf8) {
    // Each pair is one text in both input forms. U+2302 and U+007F both become the byte 0x7F, so
    // two UTF-8 forms share one code page 437 form.
    const struct {
        std::string utf8, cp437;
        bool taken;
    } cases[] = {
        {"a\n\f\nb", "a\n\f\nb", true},
        {"\x7F", "\x7F", true},
        {"\xE2\x8C\x82", "\x7F", true},
        {"\xE2\x98\xBA", "\x01", true},
        {"\xE2\x86\x92", "\x1A", false},
        {"\xE2\x86\x90", "\x1B", false},
        {"a\fb", "a\fb", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cp437);
        std::vector<uint8_t> from_utf8, from_cp437;
        DocImageReport a, b;
        DocImageOptions cp;
        cp.cp437 = true;
        const uint8_t* u = reinterpret_cast<const uint8_t*>(c.utf8.data());
        const uint8_t* k = reinterpret_cast<const uint8_t*>(c.cp437.data());
        EXPECT_EQ(doc_image_build(u, c.utf8.size(), &from_utf8, &a) == 1, c.taken);
        EXPECT_EQ(doc_image_build(k, c.cp437.size(), &from_cp437, &b, cp) == 1, c.taken);
        // This also holds for refused pairs: a refusal leaves the output alone, so both vectors
        // are still empty.
        EXPECT_EQ(from_utf8, from_cp437);
        EXPECT_EQ(a.form_feeds, b.form_feeds);
    }
}

// Every refusal of a text at once, in its order, up to the limit; then how
// many more.
TEST(DocImageReportAll, EveryRefusalUpToTheLimit) {
    std::string text = "fine\n" + std::string(85, 'L') + "\nprice 3\xE2\x82\xAC and \xE2\x86\x92\n\f\n";
    std::vector<uint8_t> image;
    DocImageReport report;
    ASSERT_EQ(doc_image_build(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &image, &report), 0);
    ASSERT_EQ(report.faults.size(), 3u);
    EXPECT_EQ(report.more, 0);
    EXPECT_EQ(report.faults[0].line, 2);
    EXPECT_NE(std::string(report.faults[0].message).find("(85)"), std::string::npos) << report.faults[0].message;
    EXPECT_EQ(report.faults[1].line, 3);
    EXPECT_EQ(report.faults[1].column, 8);
    EXPECT_EQ(report.faults[2].line, 3);
    EXPECT_EQ(report.faults[2].column, 14);
    EXPECT_EQ(report.form_feeds, 1);

    std::string many;
    // Each line has exactly one fault, so the first DOC_FAULTS_SHOWN lines fill the list and seven
    // are only counted. The report from the first text is used again, so its old faults and counts
    // must not add to the new ones.
    for (int i = 0; i < DOC_FAULTS_SHOWN + 7; ++i) many += "euro \xE2\x82\xAC\n";
    ASSERT_EQ(doc_image_build(reinterpret_cast<const uint8_t*>(many.data()), many.size(), &image, &report), 0);
    EXPECT_EQ(report.faults.size(), static_cast<size_t>(DOC_FAULTS_SHOWN));
    EXPECT_EQ(report.more, 7);
    EXPECT_EQ(report.faults.back().line, DOC_FAULTS_SHOWN);
}

// 819 lines of 75 characters cost 819 * 80 bytes; with the header and a last
// line of `last` characters the image is 65,531 + last bytes.
std::string text_of_size_65531_plus(int last) {
    std::string t;
    // The letter changes from line to line, so an index entry that points to a neighbouring line
    // gives a wrong text when read back.
    for (int i = 0; i < 819; ++i) t += std::string(75, static_cast<char>('A' + i % 26)) + "\n";
    return t + std::string(last, 'e') + "\n";
}

TEST(DocImageLimit, ExactlyFullWindowIsValid) {
    std::vector<uint8_t> image;
    ToolError err{};
    ASSERT_TRUE(build(text_of_size_65531_plus(5), &image, &err)) << err.message;
    EXPECT_EQ(image.size(), 65536u);
    EXPECT_EQ(image[4] | (image[5] << 8), 820);
    // The last index entry ends the window; every line reads back.
    std::vector<std::string> lines = read_lines(image.data());
    ASSERT_EQ(lines.size(), 820u);
    EXPECT_EQ(lines[819], "eeeee");
    EXPECT_EQ(lines[818], std::string(75, static_cast<char>('A' + 818 % 26)));
}

// With six characters in the last line the image would need 65,537 bytes. The fault is placed at
// the sixth character, the first one that no longer fits.
TEST(DocImageLimit, OneByteMoreIsRefused) {
    std::vector<uint8_t> image;
    ToolError err{};
    EXPECT_FALSE(build(text_of_size_65531_plus(6), &image, &err));
    EXPECT_EQ(err.line, 820);
    EXPECT_EQ(err.column, 6);
    EXPECT_NE(std::string(err.message).find("65536"), std::string::npos) << err.message;
    EXPECT_TRUE(image.empty());
}

TEST(DocArea, LayoutAroundASmallImage) {
    std::vector<uint8_t> image;
    ToolError err{};
    ASSERT_TRUE(build("hello\n", &image, &err));
    std::vector<uint8_t> area;
    doc_area_fill(image, &area);
    ASSERT_EQ(area.size(), 210016u);
    std::vector<uint8_t> want(210016, 0);
    std::copy(image.begin(), image.end(), want.begin());
    // Block n starts at (n - 1) * 30000, so '2' is at 30000 and '7' at 180000. The first block has
    // no digit because the image starts there. All bytes not set here must be zero, including the
    // twelve after STOP.
    for (int block = 2; block <= 7; ++block) want[(block - 1) * 30000] = static_cast<uint8_t>('0' + block);
    want[210000] = 'S';
    want[210001] = 'T';
    want[210002] = 'O';
    want[210003] = 'P';
    EXPECT_EQ(area, want);
}

TEST(DocArea, ImageOf30001BytesCoversTheDigit2) {
    // 374 lines of 75 characters (80 bytes each with the NUL and the index
    // entry) and one of 70: 6 + 29,920 + 75 = 30,001.
    std::string t;
    for (int i = 0; i < 374; ++i) t += std::string(75, static_cast<char>('a' + i % 26)) + "\n";
    t += std::string(70, 'u') + "\n";
    std::vector<uint8_t> image;
    ToolError err{};
    ASSERT_TRUE(build(t, &image, &err));
    ASSERT_EQ(image.size(), 30001u);
    std::vector<uint8_t> area;
    doc_area_fill(image, &area);
    // The image's last byte is the top byte of the last index entry. That line starts at 6 + 374 *
    // 76 = 28,430, so the byte is 0, and it must win over the digit at the same place.
    EXPECT_EQ(area[30000], image[30000]);
    EXPECT_NE(area[30000], '2');
    EXPECT_EQ(area[60000], '3');
    std::vector<std::string> lines = read_lines(area.data());
    ASSERT_EQ(lines.size(), 375u);
    EXPECT_EQ(lines[374], std::string(70, 'u'));
    EXPECT_EQ(lines[0], std::string(75, 'a'));
}

// Program files made of filler bytes around areas: what area_find makes of
// each. The filler is text-like, with no zero bytes, as a program's
// constants are.
std::vector<uint8_t> filler(size_t size, uint32_t seed) {
    std::vector<uint8_t> b(size);
    for (uint8_t& c : b) {
        // The sequence depends only on the seed, and unsigned overflow is well defined, so each
        // run gets the same file. The result lies between 32 and 126 and therefore is never zero.
        seed = seed * 1103515245u + 12345u;
        c = static_cast<uint8_t>(' ' + (seed >> 16) % 95);
    }
    return b;
}

std::vector<uint8_t> small_area() {
    std::vector<uint8_t> image;
    ToolError err{};
    // EXPECT is used because ASSERT macros need a function that returns void.
    EXPECT_TRUE(build("hello\n", &image, &err));
    std::vector<uint8_t> area;
    doc_area_fill(image, &area);
    return area;
}

// The file is taken by value, so the caller's copy stays unchanged. There is no bounds check: `at`
// plus the area's size must not exceed the file's size.
std::vector<uint8_t> with_area(std::vector<uint8_t> file, size_t at, const std::vector<uint8_t>& area) {
    std::copy(area.begin(), area.end(), file.begin() + static_cast<long>(at));
    return file;
}

// The marker as a constant among other data, with the digit of the last
// block in its place by chance, and optionally more of them.
std::vector<uint8_t> marker_in_data(int digits) {
    std::vector<uint8_t> file = filler(300000, 7);
    const size_t at = 250000;
    std::memcpy(&file[at], "STOP\0\0\0\0\0\0\0\0\0\0\0\0", 16);
    const size_t start = at - 210000;
    // `start` is where an area with this marker would begin, here 40000. The digits go in from the
    // last block backwards: one digit puts '7' at 220000, and three add '6' at 190000 and '5' at
    // 160000.
    for (int block = 6; block > 6 - digits; --block) file[start + block * 30000] = static_cast<uint8_t>('1' + block);
    return file;
}

// `offset` is compared only when `found` is 1, and `says` only when it is 0.
struct AreaCase {
    const char* name;
    std::vector<uint8_t> file;
    int found;
    size_t offset;
    const char* says;
};

TEST(AreaFind, TellsAreasFromDataThatHoldsTheMarker) {
    const std::vector<uint8_t> area = small_area();
    std::vector<uint8_t> damaged = with_area(filler(400000, 3), 100000, area);
    damaged[100000 + 150000] = 'x';  // the digit of block 6
    std::vector<uint8_t> overwritten = with_area(filler(400000, 3), 100000, area);
    // Offset 80000 is far behind the 16-byte image and lies between the digits at 60000 and 90000,
    // so the layout has a zero there.
    overwritten[100000 + 80000] = 'x';  // a zero behind the content
    // The cases cover an area at an odd offset, at the very start and with no room to spare. Where
    // an area lies beside the marker in data, it ends at 210016, so the stray marker at 250000
    // survives and must not count as a second area.
    const AreaCase cases[] = {
        {"one area", with_area(filler(400000, 1), 123457, area), 1, 123457, ""},
        {"the area at the very start", with_area(filler(220000, 2), 0, area), 1, 0, ""},
        {"a damaged digit", damaged, 0, 0, "its doc_area is damaged"},
        {"a byte behind the content", overwritten, 0, 0, "its doc_area is damaged"},
        {"two areas", with_area(with_area(filler(500000, 4), 10, area), 250000, area), 0, 0,
         "2 places hold a doc_area; expected exactly one"},
        {"no marker", filler(300000, 5), 0, 0, "no doc_area found"},
        {"the marker in data, one digit by chance", marker_in_data(1), 0, 0, "no doc_area found"},
        {"the marker in data, three digits by chance", marker_in_data(3), 0, 0, "no doc_area found"},
        {"an area beside the marker in data", with_area(marker_in_data(2), 0, area), 1, 0, ""},
        {"a file that is the area alone", with_area(filler(210016, 6), 0, area), 1, 0, ""},
    };
    for (const AreaCase& c : cases) {
        // No case expects 99, so a found area whose offset was not stored would show.
        size_t offset = 99;
        std::string err;
        EXPECT_EQ(area_find(c.file.data(), c.file.size(), DOC_AREA_LAYOUT, doc_image_size, &offset, &err), c.found)
            << c.name << ": " << err;
        if (c.found) {
            EXPECT_EQ(offset, c.offset) << c.name;
        } else {
            // A result of 0 means that the message starts with the expected text, not just that it
            // contains it.
            EXPECT_EQ(err.find(c.says), 0u) << c.name << ": " << err;
        }
    }
}

// The carried manual keeps the figures that the viewer's tests rely on.
TEST(CarriedManual, Figures) {
    std::string text = read_file(std::string(DOX_TREE) + "/embedview/manual.txt");
    ASSERT_FALSE(text.empty());
    std::vector<uint8_t> image;
    ToolError err{};
    ASSERT_TRUE(build(text, &image, &err)) << err.line << ":" << err.column << ": " << err.message;
    // The figures depend on each other: 238 entries of 4 bytes after offset 11,190 give 12,142. A
    // change to the manual's text usually moves several of them.
    EXPECT_EQ(image[4] | (image[5] << 8), 238);
    EXPECT_EQ(u32(image, 0), 11190u);
    EXPECT_EQ(image.size(), 12142u);
    EXPECT_EQ(text.find('\t'), std::string::npos);
    std::vector<std::string> lines = read_lines(image.data());
    size_t export_size = 0;
    const std::string box = "\xB3\xBF\xC0\xC4\xD9\xDA";
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 79u) << "line " << i + 1;
        for (char c : lines[i]) {
            // Where char is signed, bytes from 0x80 are negative and fail the range test, so the
            // search in `box` decides about them.
            bool ok = (c >= 32 && c < 127) || box.find(c) != std::string::npos;
            EXPECT_TRUE(ok) << "line " << i + 1 << " holds byte " << (c & 0xFF);
        }
        // Two bytes per line end are counted here, against one NUL in the image: 11,190 - 6 + 238
        // = 11,422.
        export_size += lines[i].size() + 2;
    }
    EXPECT_EQ(export_size, 11422u);
}

}  // namespace
