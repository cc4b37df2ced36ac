// doxpack's readers: ANSI, SAUCE, BIN and XBin art, the art placed into a
// screen, authored screens packed and read back, and the document options.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/ansi.h"
#include "tools/art.h"
#include "tools/docimage.h"
#include "tools/screenpack.h"

namespace {

// Goes by the string's length, so zero bytes inside the data are kept.
std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A SAUCE record (no comments) for data type, file type, width, flags.
std::string sauce(int data_type, int file_type, int width, int flags) {
    // The record is 128 bytes: data type at 94, file type at 95, width at 96 and 97 with the low
    // byte first, flags at 105. Width 40 is stored as 28 00. The fields not set here stay zero,
    // among them the file size at 90 and the comment count at 104, which the comment test sets
    // itself.
    std::string s(128, '\0');
    s.replace(0, 7, "SAUCE00");
    s[94] = static_cast<char>(data_type);
    s[95] = static_cast<char>(file_type);
    s[96] = static_cast<char>(width & 0xFF);
    s[97] = static_cast<char>(width >> 8);
    s[105] = static_cast<char>(flags);
    return s;
}

// Only the cells a case lists are compared, so each case names those that its rule decides.
// Attribute 0x9C is foreground 12, background 1 and blink.
struct CellWant {
    int row, col;  // 0-based
    uint8_t ch;
    uint8_t attr;  // fg | bg << 4 | blink << 7
};

struct AnsiCase {
    const char* name;
    std::string data;
    int width, height;
    std::vector<CellWant> cells;
};

// GoogleTest finds this function through the type's namespace and shows the case's name instead of
// the raw bytes of the struct.
void PrintTo(const AnsiCase& c, std::ostream* os) { *os << c.name; }

// Has to stand above ANSI_CASES, which uses it while being built: objects of one source file are
// initialized in the order they are defined.
const std::string A80(80, 'A');

// ANSI numbers colours red 1, green 2, blue 4, the PC blue 1, green 2, red 4: so 31 with bold is 4
// + 8 = 0x0C, and 44 is background 1. The height reaches to the lowest row with a character, so
// cursor moves alone add none: "save and restore" has one row although a line feed was read. A
// full row has already moved the cursor down, so the CR LF after 80 characters leaves row 1 blank.
// A literal is split after \x1a where the next letter would be read as a hex digit.
const AnsiCase ANSI_CASES[] = {
    {"text and CR LF", "AB\r\nC", 80, 2, {{0, 0, 'A', 0x07}, {0, 1, 'B', 0x07}, {1, 0, 'C', 0x07}, {1, 1, ' ', 0x07}}},
    {"a line feed alone starts the next row", "AB\nC", 80, 2, {{1, 0, 'C', 0x07}}},
    {"a full row wraps before CR LF", A80 + "\r\nB", 80, 3, {{0, 79, 'A', 0x07}, {2, 0, 'B', 0x07}, {1, 0, ' ', 0x07}}},
    {"bold red, then blue background blinking", "\x1b[1;31mX\x1b[44;5mY\x1b[0mZ", 80, 1,
     {{0, 0, 'X', 0x0C}, {0, 1, 'Y', 0x9C}, {0, 2, 'Z', 0x07}}},
    {"the ANSI colour numbers become the PC's", "\x1b[30;41mA\x1b[32;43mB\x1b[34;45mC\x1b[36;47mD\x1b[m\x1b[33mE", 80, 1,
     {{0, 0, 'A', 0x40}, {0, 1, 'B', 0x62}, {0, 2, 'C', 0x51}, {0, 3, 'D', 0x73}, {0, 4, 'E', 0x06}}},
    {"reverse swaps the colours", "\x1b[32;44;7mR\x1b[27mN", 80, 1, {{0, 0, 'R', 0x21}, {0, 1, 'N', 0x12}}},
    {"bold stays across colour changes until 22", "\x1b[1m\x1b[34mA\x1b[22mB", 80, 1, {{0, 0, 'A', 0x09}, {0, 1, 'B', 0x01}}},
    {"cursor forward", "\x1b[5CX", 80, 1, {{0, 5, 'X', 0x07}, {0, 4, ' ', 0x07}}},
    {"cursor forward past the edge goes on in the next row", "X\x1b[99CJ", 80, 2, {{1, 0, 'J', 0x07}}},
    {"cursor position, row then column", "A\x1b[3;7HB\x1b[HC", 80, 3, {{0, 0, 'C', 0x07}, {2, 6, 'B', 0x07}}},
    {"up and back stop at the edges", "\x1b[5AX\x1b[9DY", 80, 1, {{0, 0, 'Y', 0x07}}},
    {"down keeps the column", "A\x1b[2BC", 80, 3, {{2, 1, 'C', 0x07}}},
    {"save and restore", "AB\x1b[sCD\r\n\x1b[uE", 80, 1, {{0, 2, 'E', 0x07}, {0, 3, 'D', 0x07}}},
    {"tab to the next multiple of 8", "ab\tX", 80, 1, {{0, 8, 'X', 0x07}}},
    {"control bytes are glyphs", "\x01\x07\x19", 80, 1, {{0, 0, 1, 0x07}, {0, 1, 7, 0x07}, {0, 2, 25, 0x07}}},
    {"Ctrl-Z ends the text", "A\x1a" "B\r\nC", 80, 1, {{0, 0, 'A', 0x07}, {0, 1, ' ', 0x07}}},
    {"clear screen starts again at the top", "ABC\r\nDEF\x1b[2JG", 80, 1, {{0, 0, 'G', 0x07}, {0, 1, ' ', 0x07}}},
    {"erase to the end of the row", "ABCDEF\x1b[1;3H\x1b[KZ", 80, 1, {{0, 1, 'B', 0x07}, {0, 2, 'Z', 0x07}, {0, 3, ' ', 0x07}}},
    {"private modes change nothing", "\x1b[?7hA", 80, 1, {{0, 0, 'A', 0x07}}},
    {"SAUCE width 40 wraps at 40", std::string(41, 'w') + "\x1a" + sauce(1, 1, 40, 0), 40, 2, {{1, 0, 'w', 0x07}}},
};

class AnsiReading : public ::testing::TestWithParam<AnsiCase> {};

// Reads the whole data into a picture, then checks its size and the listed cells.
TEST_P(AnsiReading, GivesTheCells) {
    const AnsiCase& c = GetParam();
    ArtPicture art;
    ToolError err{};
    std::vector<uint8_t> data = bytes(c.data);
    ASSERT_EQ(art_read_ansi(data.data(), data.size(), &art, &err), 1) << err.message;
    EXPECT_EQ(art.width, c.width);
    EXPECT_EQ(art.height, c.height);
    // Asserted rather than expected, because the lookups below index into cells and must not run
    // past its end.
    ASSERT_EQ(art.cells.size(), static_cast<size_t>(art.width) * art.height);
    for (const CellWant& w : c.cells) {
        const ScreenCell& got = art.cells[static_cast<size_t>(w.row) * art.width + w.col];
        EXPECT_EQ(got.ch, w.ch) << "row " << w.row << " col " << w.col;
        // Puts the three fields together as an attribute byte, so one comparison covers them: 12 |
        // 1 << 4 | 1 << 7 is 0x9C.
        EXPECT_EQ(got.fg | (got.bg << 4) | (got.blink << 7), w.attr) << "row " << w.row << " col " << w.col;
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, AnsiReading, ::testing::ValuesIn(ANSI_CASES));

// The sequence reader alone: what it yields for the bytes, written as
// "c:X" (a character), "CR", "LF", "HT", and "ESC[" marker params final
// with empty parameters as "-", each with its line and column.
std::string token_text(const AnsiToken& t) {
    std::string s;
    switch (t.kind) {
    case AnsiKind::Char: s = std::string("c:") + static_cast<char>(t.ch); break;
    case AnsiKind::CarriageReturn: s = "CR"; break;
    case AnsiKind::LineFeed: s = "LF"; break;
    case AnsiKind::Tab: s = "HT"; break;
    case AnsiKind::Sequence:
        s = "ESC[";
        // A marker of 0 means that the sequence has none.
        if (t.marker) s += static_cast<char>(t.marker);
        // A negative value marks a parameter left empty. For ESC[1;;31m the count is 3 and the
        // values are 1, negative and 31, which gives "1;-;31"; a count of 0 writes nothing between
        // the bracket and the final letter.
        for (int k = 0; k < t.count; ++k) s += (k ? ";" : "") + (t.params[k] < 0 ? std::string("-") : std::to_string(t.params[k]));
        s += static_cast<char>(t.final);
        break;
    }
    return s + "@" + std::to_string(t.line) + ":" + std::to_string(t.column);
}

// The tokens are those read before the data ends or the fault comes. The fault is the full text
// "line:column message", compared as a whole.
struct ReaderCase {
    const char* name;
    std::string data;
    std::vector<std::string> tokens;
    const char* fault;  // nullptr: the data ends cleanly
};

void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

// Lines and columns are 1-based and columns count input bytes: ESC[1;;31m takes 8 bytes, so the X
// after it is at column 9, and a tab counts as one. CR and LF still belong to the line they end.
// Numbers are capped at 9999, and of 18 parameters the first 16 are kept while the sequence is
// still read to its final letter. A broken sequence is reported where its escape character stands,
// not where the reader noticed.
const ReaderCase READER_CASES[] = {
    {"characters and line ends", "ab\r\nc\td", {"c:a@1:1", "c:b@1:2", "CR@1:3", "LF@1:4", "c:c@2:1", "HT@2:2", "c:d@2:3"}, nullptr},
    {"parameters, empty ones kept", "\x1b[1;;31mX", {"ESC[1;-;31m@1:1", "c:X@1:9"}, nullptr},
    {"no parameters at all", "\x1b[m", {"ESC[m@1:1"}, nullptr},
    {"a trailing empty parameter", "\x1b[5;H", {"ESC[5;-H@1:1"}, nullptr},
    {"a private marker", "\x1b[?7h", {"ESC[?7h@1:1"}, nullptr},
    {"a huge number is capped", "\x1b[123456789C", {"ESC[9999C@1:1"}, nullptr},
    {"more parameters than kept", "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18m",
     {"ESC[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16m@1:1"}, nullptr},
    {"the five of a 24-bit colour", "\x1b[38;2;255;128;0m", {"ESC[38;2;255;128;0m@1:1"}, nullptr},
    {"Ctrl-Z ends the text", "a\x1a" "b", {"c:a@1:1"}, nullptr},
    {"control bytes are characters", "\x01\x7f", {"c:\x01@1:1", "c:\x7f@1:2"}, nullptr},
    {"escape without a bracket", "a\r\n\x1b" "x", {"c:a@1:1", "CR@1:2", "LF@1:3"}, "2:1 escape character not followed by '['"},
    {"a sequence cut off", "\x1b[12", {}, "1:1 escape sequence without its final letter"},
    {"a byte that ends no sequence", "\x1b[1\x01m", {}, "1:1 escape sequence without its final letter"},
};

class AnsiSequenceReader : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(AnsiSequenceReader, YieldsTheTokens) {
    const ReaderCase& c = GetParam();
    std::vector<uint8_t> data = bytes(c.data);
    AnsiReader reader;
    ansi_reader_start(&reader, data.data(), data.size());
    AnsiToken t;
    ToolError err{};
    std::vector<std::string> got;
    // 1 for a token, 0 at the end of the text, -1 at a fault. It is declared outside the loop
    // because the checks after it tell the last two apart.
    int r;
    while ((r = ansi_read(&reader, &t, &err)) == 1) got.push_back(token_text(t));
    // Compared in faulty cases too: the tokens in front of the fault have to come out first.
    EXPECT_EQ(got, c.tokens);
    if (c.fault) {
        ASSERT_EQ(r, -1);
        EXPECT_EQ(std::to_string(err.line) + ":" + std::to_string(err.column) + " " + err.message, c.fault);
    } else {
        EXPECT_EQ(r, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AnsiSequenceReader, ::testing::ValuesIn(READER_CASES));

// The screen alone, fed tokens by hand: the pen and the cursor.
TEST(AnsiScreenState, PenAndCursorFromTokens) {
    AnsiScreen s;
    // A screen 10 columns wide, so that ten characters fill a row.
    ansi_screen_start(&s, 10);
    ToolError err{};
    AnsiToken sgr;
    sgr.kind = AnsiKind::Sequence;
    sgr.final = 'm';
    // The three parameters of ESC[1;34;41m.
    sgr.count = 3;
    sgr.params[0] = 1;
    sgr.params[1] = 34;
    sgr.params[2] = 41;
    ASSERT_EQ(ansi_screen_apply(&s, sgr, &err), 1);
    // Blue is PC colour 1, bold adds 8, and red as background is 4: 0x49.
    EXPECT_EQ(ansi_pen_attribute(s.pen), 0x49) << "bold blue on red";
    AnsiToken x;
    x.kind = AnsiKind::Char;
    x.ch = 'x';
    // The tenth character moves the cursor to row 1, but rows stays 1 because nothing is written
    // there yet.
    for (int k = 0; k < 10; ++k) ASSERT_EQ(ansi_screen_apply(&s, x, &err), 1);
    EXPECT_EQ(s.row, 1) << "the last column takes the cursor to the next row";
    EXPECT_EQ(s.col, 0);
    EXPECT_EQ(s.rows, 1);
    // Only the first parameter counts now; 34 and 41 are still in the array but lie beyond count.
    sgr.count = 1;
    sgr.params[0] = 7;
    ASSERT_EQ(ansi_screen_apply(&s, sgr, &err), 1);
    // The pen still holds bold, blue and red from before. The colours are swapped first and bold
    // then brightens the new foreground: 4 + 8 = 12 on 1, which is 0x1C.
    EXPECT_EQ(ansi_pen_attribute(s.pen), 0x1C) << "reverse: red (bright with bold) on blue";
}

// The position is 1-based; says is a part of the message, not all of it.
struct AnsiFault {
    const char* name;
    std::string data;
    int line, column;
    const char* says;
};

void PrintTo(const AnsiFault& c, std::ostream* os) { *os << c.name; }

const AnsiFault ANSI_FAULTS[] = {
    {"escape without a bracket", "ok\r\nab\x1bX", 2, 3, "not followed by '['"},
    {"sequence cut off", "abc\x1b[12;", 1, 4, "final letter"},
    {"taller than the rows read", "\x1b[3999B\r\nX", 2, 1, "taller than 4000"},
};

class AnsiRefusal : public ::testing::TestWithParam<AnsiFault> {};

TEST_P(AnsiRefusal, NamesLineAndColumn) {
    const AnsiFault& c = GetParam();
    ArtPicture art;
    // Starts out zeroed, so a refusal that set no position would fail the checks on line and
    // column.
    ToolError err{};
    std::vector<uint8_t> data = bytes(c.data);
    EXPECT_EQ(art_read_ansi(data.data(), data.size(), &art, &err), 0);
    EXPECT_EQ(err.line, c.line) << err.message;
    EXPECT_EQ(err.column, c.column) << err.message;
    EXPECT_NE(std::string(err.message).find(c.says), std::string::npos) << err.message;
}

INSTANTIATE_TEST_SUITE_P(Faults, AnsiRefusal, ::testing::ValuesIn(ANSI_FAULTS));

TEST(Sauce, RecordCommentsAndTheCtrlZBeforeThemAreNotData) {
    // A comment block is "COMNT" and then 64 bytes for each line, here two.
    std::string comments = "COMNT" + std::string(64, 'c') + std::string(64, 'd');
    std::string rec = sauce(1, 1, 80, 1);
    // Byte 104 counts the comment lines. The reader needs it to know how far in front of the
    // record the block begins: 5 + 2 * 64 = 133 bytes.
    rec[104] = 2;
    std::vector<uint8_t> data = bytes("hi\x1a" + comments + rec);
    Sauce s;
    sauce_read(data.data(), data.size(), &s);
    EXPECT_EQ(s.present, 1);
    // Only "hi" is left; the Ctrl-Z, the comments and the record are all taken off.
    EXPECT_EQ(s.data_size, 2u);
    EXPECT_EQ(s.tinfo1, 80);
    EXPECT_EQ(s.flags & 1, 1);
    ArtPicture art;
    ToolError err{};
    ASSERT_EQ(art_read_ansi(data.data(), data.size(), &art, &err), 1) << err.message;
    // Bit 0 of the record's flags asks for bright backgrounds and arrives in the picture as ice.
    EXPECT_EQ(art.ice, 1);
    EXPECT_EQ(art.height, 1);

    std::vector<uint8_t> plain = bytes("no record here");
    // The same Sauce is used again, so the reader also has to clear what the first record left in
    // it.
    sauce_read(plain.data(), plain.size(), &s);
    EXPECT_EQ(s.present, 0);
    EXPECT_EQ(s.data_size, plain.size());
}

TEST(Bin, PairsRowByRowWithTheSauceWidth) {
    // Width 4 (file type 2), 8 cells: two rows.
    std::string pairs = "a\x01" "b\x12" "c\x23" "d\x34" "e\x45" "f\xC6" "g\x07" "h\x07";
    // For data type 5 the file type holds half the width, so 2 means 4 columns and the width
    // argument is left at 0. 16 bytes in rows of 8 make the two rows.
    std::vector<uint8_t> data = bytes(pairs + "\x1a" + sauce(5, 2, 0, 1));
    ArtPicture art;
    ToolError err{};
    ASSERT_EQ(art_read(("x.bin"), data.data(), data.size(), &art, &err), 1) << err.message;
    EXPECT_STREQ(art.format, "BIN");
    EXPECT_EQ(art.width, 4);
    EXPECT_EQ(art.height, 2);
    EXPECT_EQ(art.ice, 1);
    // The last cell of the first row; its attribute 0x34 is background 3, foreground 4.
    EXPECT_EQ(art.cells[3].ch, 'd');
    EXPECT_EQ(art.cells[3].bg, 3);
    EXPECT_EQ(art.cells[5].ch, 'f');
    EXPECT_EQ(art.cells[5].fg, 6);
    EXPECT_EQ(art.cells[5].bg, 4);
    // Attribute 0xC6 is bit 7, background 4 and foreground 6. Bit 7 is stored as blink even though
    // ice is set; what it means is left to whoever uses the picture.
    EXPECT_EQ(art.cells[5].blink, 1);
    EXPECT_EQ(art.cells[6].ch, 'g');

    // Without a record: 160 bytes a row.
    std::string row(160, '\0');
    for (int i = 0; i < 80; ++i) row[2 * i] = 'r', row[2 * i + 1] = 0x1F;
    std::vector<uint8_t> two = bytes(row + row);
    ASSERT_EQ(art_read_bin(two.data(), two.size(), &art, &err), 1) << err.message;
    EXPECT_EQ(art.width, 80);
    EXPECT_EQ(art.height, 2);
    // art still held ice = 1 from the first read, so this also shows that a read without a record
    // resets it.
    EXPECT_EQ(art.ice, 0);
}

// A BIN is whole rows of character and attribute pairs.
TEST(Bin, PartRowsAndEmptyFilesAreRefused) {
    // The row length comes from the record where there is one: file type 2 gives 4 columns or 8
    // bytes, and 6 bytes do not fill that. Without one it is 160 bytes, which 170 exceeds by a
    // part row and 159 does not reach. Data that is empty once the record is taken off counts as
    // an empty file.
    const struct {
        std::string data;
        const char* says;
    } cases[] = {
        {"", "an empty BIN file"},
        {std::string(170, 'x'), "a BIN file of 170 bytes is not a whole number of 160-byte rows"},
        {std::string(159, 'x'), "a BIN file of 159 bytes is not a whole number of 160-byte rows"},
        {"a\x01" "b\x12" "c\x23\x1a" + sauce(5, 2, 0, 0), "a BIN file of 6 bytes is not a whole number of 8-byte rows"},
        {"\x1a" + sauce(5, 40, 0, 0), "an empty BIN file"},
    };
    for (const auto& c : cases) {
        ArtPicture art;
        ToolError err{};
        std::vector<uint8_t> data = bytes(c.data);
        EXPECT_EQ(art_read("x.bin", data.data(), data.size(), &art, &err), 0) << c.says;
        EXPECT_NE(std::string(err.message).find(c.says), std::string::npos) << err.message;
    }
}

// Builds the 11 bytes in front of the data: the signature with its Ctrl-Z, width and height with
// the low byte first, the font height 16, and the flags. Of these, 0x01 announces a palette, 0x02
// a font, 0x04 compressed data and 0x08 bright backgrounds instead of blink.
std::string xbin_header(int width, int height, int flags) {
    std::string h = "XBIN\x1a";
    h += static_cast<char>(width), h += static_cast<char>(width >> 8);
    h += static_cast<char>(height), h += static_cast<char>(height >> 8);
    h += static_cast<char>(16);
    h += static_cast<char>(flags);
    return h;
}

TEST(XBin, PlainAndCompressedGiveTheSameCells) {
    // 3 x 2: "ab c" style cells in two rows.
    std::string plain = "a\x1f" "b\x1f" "c\x2e" "d\x2e" "d\x2e" "d\x2e";
    std::vector<uint8_t> raw = bytes(xbin_header(3, 2, 0) + plain);
    // Compressed: two plain cells (kind 0, count 2), a char run "c"? no:
    // kind 2 (one attribute, chars c d), kind 3 (d 0x2e twice).
    std::string runs = std::string("\x01") + "a\x1f" "b\x1f" + std::string("\x81\x2e") + "cd" + std::string("\xC1") + "d\x2e";
    // The top two bits of a run's first byte are its kind, the low six its count less one. 0x01 is
    // two plain cells, 0x81 two characters sharing attribute 0x2E, and 0xC1 the cell d 0x2E twice:
    // 2 + 2 + 2 = 6 cells. The second run goes from the end of row 0 into row 1, so a run does not
    // have to stop at a row's edge.
    std::vector<uint8_t> packed = bytes(xbin_header(3, 2, 0x04) + runs);
    ArtPicture a, b;
    ToolError err{};
    ASSERT_EQ(art_read(("x.xb"), raw.data(), raw.size(), &a, &err), 1) << err.message;
    // The name x.any tells nothing about the format, so XBin has to be recognised by its content.
    ASSERT_EQ(art_read(("x.any"), packed.data(), packed.size(), &b, &err), 1) << err.message;
    EXPECT_STREQ(a.format, "XBin");
    ASSERT_EQ(a.cells.size(), 6u);
    ASSERT_EQ(b.cells.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(a.cells[i].ch, static_cast<uint8_t>(plain[2 * i])) << i;
        EXPECT_EQ(b.cells[i].ch, a.cells[i].ch) << i;
        EXPECT_EQ(b.cells[i].fg, a.cells[i].fg) << i;
        EXPECT_EQ(b.cells[i].bg, a.cells[i].bg) << i;
    }
    // Kind 1: one character, an attribute each.
    std::vector<uint8_t> chars = bytes(xbin_header(2, 1, 0x04 | 0x08) + std::string("\x41") + "z\x01\x02");
    // 0x41 is kind 1 with a count of 2: the character z once, followed by the attributes 1 and 2.
    ASSERT_EQ(art_read_xbin(chars.data(), chars.size(), &a, &err), 1) << err.message;
    EXPECT_EQ(a.ice, 1);
    EXPECT_EQ(a.cells[0].ch, 'z');
    EXPECT_EQ(a.cells[1].ch, 'z');
    EXPECT_EQ(a.cells[1].fg, 2);
}

// The VGA text colours as an XBin palette: 16 RGB triples of 0-63, the
// dark ones at 2/3 of full, brown with half its green, the bright ones with
// a third added.
std::string vga_palette() {
    std::string p;
    for (int i = 0; i < 16; ++i) {
        // Bit 3 of the index lifts both levels by 21, from 0 and 42 to 21 and 63; bits 2, 1 and 0
        // choose the high level for red, green and blue. Index 12 gives 63, 21, 21, and index 6
        // would give 42, 42, 0 without the line for brown.
        int lo = i & 8 ? 21 : 0, hi = i & 8 ? 63 : 42;
        int r = i & 4 ? hi : lo, g = i & 2 ? hi : lo, b = i & 1 ? hi : lo;
        if (i == 6) g = 21;
        p += static_cast<char>(r), p += static_cast<char>(g), p += static_cast<char>(b);
    }
    return p;
}

TEST(XBin, TheDefaultPaletteIsTaken) {
    // The 48 palette bytes stand between the header and the cells, so correct cells also show that
    // they were skipped.
    std::vector<uint8_t> data = bytes(xbin_header(2, 1, 0x01) + vga_palette() + "a\x1e" "b\x4f");
    ArtPicture art;
    ToolError err{};
    ASSERT_EQ(art_read_xbin(data.data(), data.size(), &art, &err), 1) << err.message;
    ASSERT_EQ(art.cells.size(), 2u);
    EXPECT_EQ(art.cells[0].ch, 'a');
    EXPECT_EQ(art.cells[0].fg, 14);
    EXPECT_EQ(art.cells[1].ch, 'b');
    EXPECT_EQ(art.cells[1].bg, 4);
    std::string other = vga_palette();
    // Byte 19 is the green of colour 6. One changed value is enough to make the palette the file's
    // own, which is refused.
    other[3 * 6 + 1] = 42;  // brown as a dark yellow
    data = bytes(xbin_header(2, 1, 0x01) + other + "a\x1e" "b\x4f");
    EXPECT_EQ(art_read_xbin(data.data(), data.size(), &art, &err), 0);
    EXPECT_NE(std::string(err.message).find("own palette"), std::string::npos) << err.message;
}

TEST(XBin, OwnPaletteFontOrShortDataIsRefused) {
    // The font is 256 characters of 16 bytes. The plain 2 x 2 picture needs 4 cells of 2 bytes but
    // has one cell. In the compressed one, 0x02 announces three plain cells, 6 bytes, and only 2
    // follow. The last entry stops before the signature's Ctrl-Z.
    const struct {
        std::string data;
        const char* says;
    } bad[] = {
        {xbin_header(1, 1, 0x01) + std::string(48, '\0') + "a\x07", "palette"},
        {xbin_header(1, 1, 0x02) + std::string(4096, '\0') + "a\x07", "font"},
        {xbin_header(2, 2, 0) + "a\x07", "need 8"},
        {xbin_header(2, 2, 0x04) + std::string("\x02") + "ab", "ends"},
        {"XBIN", "signature"},
    };
    for (const auto& b : bad) {
        ArtPicture art;
        ToolError err{};
        std::vector<uint8_t> data = bytes(b.data);
        EXPECT_EQ(art_read_xbin(data.data(), data.size(), &art, &err), 0) << b.says;
        EXPECT_NE(std::string(err.message).find(b.says), std::string::npos) << err.message;
    }
}

// Shared by several tests below; those that depend on its starting content clear it first.
ScreenSource screen;  // kept off the stack

// Uses EXPECT because ASSERT returns without a value and so cannot stand in a function that
// returns a picture.
ArtPicture ansi(const std::string& text) {
    ArtPicture art;
    ToolError err{};
    std::vector<uint8_t> data = bytes(text);
    EXPECT_EQ(art_read_ansi(data.data(), data.size(), &art, &err), 1) << err.message;
    return art;
}

TEST(ArtPlace, RowsReplacedTrailingBlanksOnBlackLeftOut) {
    std::memset(&screen, 0, sizeof screen);
    screen.end_foreground = -1;
    screen.row_length[6] = 3;  // something old in the place
    for (int c = 0; c < 3; ++c) screen.cells[6 * 80 + c] = ScreenCell{1, 'o', 7, 0, 0};
    // Three rows of art: two blanks and an x on blue followed by three blanks on black, then an
    // empty row, then a blinking b.
    ArtPicture art = ansi("\x1b[44m  x\x1b[40m   \r\n\r\n\x1b[5;31mb\x1b[0m");
    ToolError err{};
    // The place is row 7, counted from 1, and 5 rows high, which is indexes 6 to 10 of the screen.
    // The art fills the first three of them and the last two stay empty.
    ASSERT_EQ(art_place(art, 7, 5, 0, 0, &screen, &err), 1) << err.message;
    EXPECT_EQ(screen.row_length[6], 3) << "the blanks on black after x are not written";
    // No foreground can be seen in a blank, so it is stored as FG_ANY and the old 'o' cell leaves
    // no colour behind.
    EXPECT_EQ(screen.cells[6 * 80 + 0].fg, FG_ANY) << "a blank keeps only its background";
    EXPECT_EQ(screen.cells[6 * 80 + 0].bg, 1);
    EXPECT_EQ(screen.cells[6 * 80 + 2].ch, 'x');
    EXPECT_EQ(screen.row_length[7], 0);
    EXPECT_EQ(screen.row_length[8], 1);
    EXPECT_EQ(screen.cells[8 * 80].blink, 1);
    EXPECT_EQ(screen.row_length[9], 0);
    EXPECT_EQ(screen.row_length[10], 0);
}

TEST(ArtPlace, RefusalsGiveTheSizesAndTheReason) {
    std::string tall;
    for (int i = 0; i < 7; ++i) tall += "row\r\n";
    ArtPicture seven = ansi(tall);
    // Without a record the reader would wrap at 80, so the record has to give the width of 81.
    ArtPicture wide = ansi(std::string(81, 'w') + "\x1a" + sauce(1, 1, 81, 0));
    // Blink on blue under the record's ice flag, so bit 7 stands for a bright background here.
    ArtPicture ice = ansi("\x1b[5;44mX\x1a" + sauce(1, 1, 80, 1));
    const struct {
        const ArtPicture* art;
        int crop, ice_ok;
        const char* says;
    } bad[] = {
        {&seven, 0, 0, "the art is 80 columns by 7 rows; its place is 80 columns by 5 rows"},
        {&wide, 0, 0, "the art is 81 columns by 1 rows"},
        {&seven, 8, 0, "--crop 8 lies beyond the art's 7 rows"},
        {&ice, 0, 0, "bright backgrounds instead of blink (iCE colours)"},
    };
    for (const auto& b : bad) {
        ToolError err{};
        EXPECT_EQ(art_place(*b.art, 7, 5, b.crop, b.ice_ok, &screen, &err), 0) << b.says;
        EXPECT_NE(std::string(err.message).find(b.says), std::string::npos) << err.message;
    }
    ToolError err{};
    // Leaving out 3 of the 7 rows leaves 4, which fit into the 5 of the place.
    ASSERT_EQ(art_place(seven, 7, 5, 3, 0, &screen, &err), 1) << err.message;
    ASSERT_EQ(art_place(ice, 7, 5, 0, 1, &screen, &err), 1) << err.message;
    EXPECT_EQ(screen.cells[6 * 80].bg, 1);
    EXPECT_EQ(screen.cells[6 * 80].blink, 0) << "--ice shows the bright background as its dark half";
}

// An author's screen (blinking cells, control glyphs, many colours) packs,
// decodes to a source, prints as text and parses back to the same bytes.
TEST(AuthoredScreen, PackedReadBackPrintedAndParsedToTheSameBytes) {
    std::string art;
    // 128 cells go through the 16 foregrounds on each of the 8 backgrounds, with blink on every
    // third and glyph 1 on every fifth. Cell 27 is ESC[0;1;33;41;5m and 'b'. The leading 0 keeps
    // bold and blink from carrying over to the next cell.
    for (int i = 0; i < 16 * 8; ++i) {
        art += "\x1b[0;" + std::string(i % 16 >= 8 ? "1;" : "") + std::to_string(30 + i % 8) + ";" +
               std::to_string(40 + i / 16) + (i % 3 == 0 ? ";5m" : "m") + static_cast<char>(i % 5 == 0 ? 1 : 'a' + i % 26);
    }
    std::memset(&screen, 0, sizeof screen);
    screen.end_foreground = 0;
    ToolError aerr{};
    ASSERT_EQ(art_place(ansi(art), 1, 21, 0, 0, &screen, &aerr), 1) << aerr.message;
    screen.authored = 1;
    std::vector<uint8_t> packed;
    ToolError err{};
    ASSERT_EQ(screen_pack(&screen, &packed, &err), 1) << err.message;
    bool has_blink = false, has_low_run = false;
    // Looks for code 27, the blink, and for code 26, which is followed by a count and a character,
    // with glyph 1 as that character. Without both, the round trip below would not test them.
    for (size_t i = 0; i < packed.size(); ++i) {
        has_blink = has_blink || packed[i] == 27;
        has_low_run = has_low_run || (packed[i] == 26 && i + 2 < packed.size() && packed[i + 2] == 1);
    }
    EXPECT_TRUE(has_blink);
    EXPECT_TRUE(has_low_run);

    // Static for the same reason as screen: to keep them off the stack.
    static ScreenSource back, parsed;
    ASSERT_EQ(screen_source_from_packed(packed.data(), packed.size(), &back, &err), 1) << err.message;
    std::string text = screen_source_text(&back, "round trip");
    ASSERT_EQ(screen_source_parse(text.data(), text.size(), &parsed, &err, SCREEN_AUTHORED), 1)
        << "line " << err.line << ": " << err.message << "\n" << text;
    std::vector<uint8_t> again;
    ASSERT_EQ(screen_pack(&parsed, &again, &err), 1) << err.message;
    // Compares the packed bytes, so anything the printed text lost that packing keeps would show
    // here.
    EXPECT_EQ(again, packed);

    // The programs' own screens keep to the stored rules.
    EXPECT_EQ(screen_source_parse(text.data(), text.size(), &parsed, &err, SCREEN_STORED), 0);
}

TEST(AuthoredScreen, DataThatNoSourceCanHoldIsRefused) {
    ToolError err{};
    static ScreenSource out;
    // Code 24 ends a row, and 26, 0, 'b' is a run of a single b, as the count is stored less one.
    // With the 24 added below there are 25 row ends, one for each row of the screen.
    std::vector<uint8_t> data = {15, 16, 'a', 24, 26, 0, 'b'};
    for (int i = 0; i < 24; ++i) data.push_back(24);
    ASSERT_EQ(screen_source_from_packed(data.data(), data.size(), &out, &err), 1) << err.message;
    EXPECT_EQ(out.row_length[0], 1);
    EXPECT_EQ(out.row_length[1], 1);
    // The same beginning with only one row end instead of 25.
    std::vector<uint8_t> short_rows = {15, 16, 'a', 24};
    EXPECT_EQ(screen_source_from_packed(short_rows.data(), short_rows.size(), &out, &err), 0);
    EXPECT_NE(std::string(err.message).find("25th code 24"), std::string::npos) << err.message;
    // Row 25 with 81 cells: the last one lies in the hidden rows.
    std::vector<uint8_t> spill = {15, 16};
    // 24 row ends lead to row 25. The run's count of 80 then means 81 cells, one more than the row
    // holds.
    for (int i = 0; i < 24; ++i) spill.push_back(24);
    spill.insert(spill.end(), {26, 80, 'x', 24});
    EXPECT_EQ(screen_source_from_packed(spill.data(), spill.size(), &out, &err), 0);
    EXPECT_NE(std::string(err.message).find("row 26 column 1 lies beyond the screen"), std::string::npos) << err.message;
}

struct WrapCase {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
};

// Shows the case's name in test output instead of the struct's bytes.
void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }

// Stands above WRAPS because the table uses it while being built.
const std::string W76(76, 'w');

// 76 letters and " abc" make exactly 80, so the blank at column 81 is the break and "defg" moves
// down. Blanks at a break belong to neither line, and three of them after 80 letters make no line
// of their own, while the blanks ending a short line such as "two  " stay. 170 letters without a
// blank are cut into 80, 80 and 10.
const WrapCase WRAPS[] = {
    {"short lines stay", "one\ntwo  \n", {"one", "two  "}},
    {"at the last blank within 80", W76 + " abc defg\n", {W76 + " abc", "defg"}},
    {"a blank right at column 81", std::string(80, 'x') + " next\n", {std::string(80, 'x'), "next"}},
    {"no blank: cut at 80", std::string(170, 'y'), {std::string(80, 'y'), std::string(80, 'y'), std::string(10, 'y')}},
    {"blanks at the break are dropped", W76 + " ab     cd\n", {W76 + " ab", "cd"}},
    {"a line that ends at a break", std::string(80, 'z') + "   \nnext\n", {std::string(80, 'z'), "next"}},
};

class DocWrap : public ::testing::TestWithParam<WrapCase> {};

TEST_P(DocWrap, BreaksAtWords) {
    const WrapCase& c = GetParam();
    std::vector<uint8_t> image;
    ToolError err{};
    DocImageOptions options;
    options.wrap = true;
    std::vector<uint8_t> text = bytes(c.text);
    ASSERT_EQ(doc_image_build(text.data(), text.size(), &image, &err, options), 1) << err.message;
    std::vector<std::string> lines;
    // Reads the lines back out of the built image, so building and reading are checked together.
    ASSERT_EQ(doc_image_lines(image.data(), image.size(), &lines), 1);
    EXPECT_EQ(lines, c.lines);
    // Without wrapping, a text with a line over 80 characters is refused.
    size_t longest = 0, len = 0;
    // Finds the longest line of the input itself, so that the table does not have to say which
    // cases fail without wrapping. The texts are ASCII, where a byte is a character.
    for (char ch : c.text) {
        len = ch == '\n' ? 0 : len + 1;
        longest = len > longest ? len : longest;
    }
    // Called without options, so this also shows that wrapping is off by default: the 170 letters
    // are refused, the two short lines accepted.
    EXPECT_EQ(doc_image_build(text.data(), text.size(), &image, &err), longest > 80 ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Texts, DocWrap, ::testing::ValuesIn(WRAPS));

TEST(DocCp437, BytesAreTakenAsTheyAre) {
    // Box-drawing bytes, a CR LF, a control glyph with a tab, and the three bytes that would be a
    // byte order mark in UTF-8, here in a last line without a line feed.
    std::vector<uint8_t> text = {0xC9, 0xCD, 0xBB, '\r', '\n', 0x01, '\t', 'x', '\n', 0xEF, 0xBB, 0xBF};
    std::vector<uint8_t> image;
    ToolError err{};
    DocImageOptions options;
    options.cp437 = true;
    ASSERT_EQ(doc_image_build(text.data(), text.size(), &image, &err, options), 1) << err.message;
    std::vector<std::string> lines;
    ASSERT_EQ(doc_image_lines(image.data(), image.size(), &lines), 1);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "\xC9\xCD\xBB");
    // The glyph takes column 1 and the tab fills up to column 8 with 7 blanks, so x is at column
    // 9.
    EXPECT_EQ(lines[1], std::string("\x01       x"));
    EXPECT_EQ(lines[2], "\xEF\xBB\xBF") << "no byte order mark in code page 437";
    // As UTF-8 the same bytes are refused at line 1, column 1.
    EXPECT_EQ(doc_image_build(text.data(), text.size(), &image, &err), 0);
    // 0xC9 opens a two-byte UTF-8 character and 0xCD cannot continue it, so the very first byte is
    // at fault.
    EXPECT_EQ(err.line, 1);
    EXPECT_EQ(err.column, 1);
}

TEST(DocLimit, RefusalGivesTheSizeOfTheWholeText) {
    std::string t;
    for (int i = 0; i < 1000; ++i) t += std::string(75, 'k') + "\n";
    std::vector<uint8_t> text = bytes(t);
    std::vector<uint8_t> image;
    ToolError err{};
    ASSERT_EQ(doc_image_build(text.data(), text.size(), &image, &err), 0);
    // 6 + 1000 * (75 + 1 + 4) bytes.
    EXPECT_NE(std::string(err.message).find("the text makes 80006 bytes in 1000 lines"), std::string::npos) << err.message;
    EXPECT_EQ(err.line, 820);
}

TEST(DocImageLines, DamagedImagesAreRefused) {
    std::vector<uint8_t> text = bytes("ab\ncd\n");
    std::vector<uint8_t> image;
    ToolError err{};
    ASSERT_EQ(doc_image_build(text.data(), text.size(), &image, &err), 1);
    std::vector<std::string> lines;
    // The undamaged image has to be readable first; otherwise the refusals below would prove
    // nothing.
    ASSERT_EQ(doc_image_lines(image.data(), image.size(), &lines), 1);
    const struct {
        size_t at;
        uint8_t value;
    } damage[] = {{0, 99}, {4, 3}, {8, 'x'}, {image.size() - 4, 7}};
    for (const auto& d : damage) {
        // A fresh copy for each case, so exactly one byte differs from the good image and the
        // damages do not add up.
        std::vector<uint8_t> bad = image;
        bad[d.at] = d.value;
        EXPECT_EQ(doc_image_lines(bad.data(), bad.size(), &lines), 0) << "byte " << d.at;
        // A size of 0 is how doc_image_size() reports an image it does not accept.
        EXPECT_EQ(doc_image_size(bad.data(), bad.size()), 0u) << "byte " << d.at;
    }
    EXPECT_EQ(doc_image_size(image.data(), image.size()), image.size());
}

}  // namespace
