// The reader of named files: kinds told by content, text made into CR LF
// lines with one end mark, UTF-8 into code page 437, DOS short names, the
// loading of files and their failures, and the code page 437 table itself
// against an independent one.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "platform/cp437.h"
#include "platform/utf8.h"
#include "tests/common/command.h"
#include "tests/common/files.h"
#include "tools/textmode.h"

namespace {

// A SAUCE record (with the Ctrl-Z before it) for data of that type.
std::string sauce(uint8_t data_type, uint8_t file_type, uint16_t tinfo1 = 0, uint8_t flags = 0,
                  const std::string& title = "", const std::string& author = "") {
    // The record is always 128 bytes. Each replace below swaps equal lengths, so the fixed offsets
    // hold as long as the title has at most 35 bytes and the author at most 20.
    std::string s(128, '\0');
    s.replace(0, 7, "SAUCE00");
    // Title and author are blank-padded to their full field width first, then overwritten from the
    // left, so a reader has to strip trailing blanks to get the name back.
    s.replace(7, 35, std::string(35, ' '));
    s.replace(7, title.size(), title);
    s.replace(42, 20, std::string(20, ' '));
    s.replace(42, author.size(), author);
    s[94] = static_cast<char>(data_type);
    s[95] = static_cast<char>(file_type);
    // The 16-bit value is stored low byte first: a width of 80 becomes 0x50 0x00.
    s[96] = static_cast<char>(tinfo1 & 0xFF);
    s[97] = static_cast<char>(tinfo1 >> 8);
    s[105] = static_cast<char>(flags);
    return "\x1a" + s;
}

// Gives a view into the string, not a copy, so the string must outlive the pointer and must not be
// changed while it is in use.
const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(Textmode, KindsToldByContent) {
    struct Case {
        const char* what;
        const char* name;
        std::string data;
        TextmodeKind kind;
    };
    // The length is given explicitly because the data holds zero bytes, at which a plain literal
    // would be cut short.
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    // The literal is split after \x7f because E is a hex digit and would otherwise be read as part
    // of the escape.
    std::string elf("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0", 16);
    // This sample holds no zero byte and only three control bytes besides the line feed among 204,
    // so it must be refused for its header and not for the reasons tested further down the table.
    std::string pcx("\x0a\x05\x01\x08", 4);
    pcx += std::string(200, 'x');
    // 80 pairs of character and attribute make 160 bytes, exactly one row of 80 cells.
    std::string bin_pairs;
    for (int i = 0; i < 80; ++i) bin_pairs += std::string("A\x1f", 2);
    // Several entries set one sign against another: the same UTF-8 bytes change kind once a SAUCE
    // record follows, and a .bin name counts only with a length that fits whole rows. Entries
    // containing zero bytes carry an explicit length.
    const Case cases[] = {
        {"empty", "x", "", TEXTMODE_TEXT},
        {"ASCII", "x.txt", "hello\nworld\n", TEXTMODE_TEXT},
        {"code page 437 box characters", "x.nfo", "\xc9\xcd\xbb\r\n\xc8\xcd\xbc\r\n", TEXTMODE_TEXT},
        {"UTF-8", "x.txt", "Bj\xc3\xb6rn\n", TEXTMODE_UTF8},
        {"UTF-8 with a SAUCE record is code page 437", "x", "Bj\xc3\xb6rn\n" + sauce(1, 0), TEXTMODE_TEXT},
        {"ANSI by its sequences", "x.txt", "\x1b[1;31mred\x1b[0m\r\n", TEXTMODE_ANSI},
        {"ANSI by SAUCE", "x.txt", "plain" + sauce(1, 1), TEXTMODE_ANSI},
        {"BIN by SAUCE", "x", "A\x07" + sauce(5, 40), TEXTMODE_BIN},
        {"BIN by rows of 160 bytes and its extension", "art.BIN", bin_pairs, TEXTMODE_BIN},
        {"a .bin name does not make text of other lengths BIN", "a.bin", "hello\n", TEXTMODE_TEXT},
        {"XBin by its magic, whatever the name", "x.ans", std::string("XBIN\x1a\x01\0\x01\0\x10\0", 11),
         TEXTMODE_XBIN},
        {"PNG", "logo.ans", png, TEXTMODE_NONE},
        {"ELF", "prog", elf, TEXTMODE_NONE},
        {"PCX", "a.pcx", pcx, TEXTMODE_NONE},
        {"a zero byte", "x.txt", std::string("ab\0cd", 5), TEXTMODE_NONE},
        {"many control bytes", "x", std::string(40, '\x01') + std::string(60, 'a'), TEXTMODE_NONE},
        {"a few glyph bytes are text", "x", "\x03 love\n" + std::string(60, 'a'), TEXTMODE_TEXT},
        {"SAUCE of a bitmap", "x", "data" + sauce(2, 0), TEXTMODE_NONE},
        {"the bytes after the DOS end of file are not looked at", "x", std::string("text\x1a\0\0\x01", 8),
         TEXTMODE_TEXT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textmode_detect(c.name, bytes(c.data), c.data.size()), c.kind) << c.what;
}

// The bytes that tell a kind, at every place in a longer plain text (the
// content is looked at 16 bytes at a time): at the edges of those blocks,
// a UTF-8 sequence across one, the DOS end of file just before one.
TEST(Textmode, KindsToldAnywhereInALongerText) {
    const struct {
        const char* what;
        std::string telling;
        TextmodeKind kind;
    } cases[] = {
        {"UTF-8", "Bj\xc3\xb6rn \xe2\x94\x82 \xf0\x9f\x98\x80", TEXTMODE_UTF8},
        {"a code page 437 byte", "Bj\x94rn", TEXTMODE_TEXT},
        {"UTF-8, then a byte that is none", "\xc3\xb6 \xb6", TEXTMODE_TEXT},
        {"ANSI", "\x1b[1;31m", TEXTMODE_ANSI},
        {"a zero byte", std::string(1, '\0'), TEXTMODE_NONE},
        {"a zero byte after the DOS end of file", std::string("\x1a\0", 2), TEXTMODE_TEXT},
        {"a glyph byte", "\x03", TEXTMODE_TEXT},
    };
    // Every telling sequence is tried at each of the offsets 0 to 47, which covers three whole
    // blocks of 16. With the UTF-8 case at 13, for example, the byte C3 is the last of the first
    // block (15) and B6 the first of the second (16).
    for (const auto& c : cases) {
        for (size_t at = 0; at < 48; ++at) {
            // The text is rebuilt for each offset, since the insertion below changes it.
            std::string text(64, 'a');
            // Line feeds land at 7, 30 and 53, at a different place within each block, so that the
            // filler looks like ordinary lines.
            for (size_t i = 7; i < text.size(); i += 23) text[i] = '\n';
            text.insert(at, c.telling);
            EXPECT_EQ(textmode_detect("x", bytes(text), text.size()), c.kind) << c.what << " at " << at;
        }
    }
}

// Runs one input through textmode_read and returns the text as a string, so a table row can
// compare it directly. A refusal comes back as "refused: " and the message, which then shows up in
// the failed comparison; the count behind stand_ins is left untouched in that case.
std::string converted(const std::string& in, size_t* stand_ins = nullptr) {
    TextmodeDoc doc;
    ToolError err{};
    // The name has no extension, so the content alone decides how the input is read.
    if (!textmode_read("x", bytes(in), in.size(), &doc, &err)) return std::string("refused: ") + err.message;
    if (stand_ins) *stand_ins = doc.stand_ins;
    // Copied by length, so zero bytes would survive, and before doc goes out of scope.
    return std::string(reinterpret_cast<const char*>(doc.text), doc.text_len);
}

TEST(Textmode, TextBecomesCrLfLinesWithOneEndMark) {
    struct Case {
        const char* what;
        std::string in;
        std::string out;
    };
    const std::string x81(81, 'x');
    // Tabs fill up to the next multiple of 8: after "ab" that is six blanks, after "1234567" one.
    // A tab after 80 characters starts the next line and gives eight blanks there. A line end
    // directly after a form feed belongs to it, so "ab", form feed, CR LF, "cd" gives two lines
    // with no empty one between.
    const Case cases[] = {
        {"empty", "", "\x0c"},
        {"LF lines", "ab\ncd\n", "ab\r\ncd\r\n\x0c"},
        {"CR LF lines as they are", "ab\r\ncd\r\n", "ab\r\ncd\r\n\x0c"},
        {"no line end at the end", "ab\ncd", "ab\r\ncd\x0c"},
        {"a lone CR ends a line", "ab\rcd", "ab\r\ncd\x0c"},
        {"empty lines kept", "a\n\n\nb", "a\r\n\r\n\r\nb\x0c"},
        {"the DOS end of file ends the text", "ab\r\n\x1a" "after", "ab\r\n\x0c"},
        {"a form feed is a page break, not the end", "ab\x0c" "cd", "ab\r\ncd\x0c"},
        {"a form feed on a line of its own", "ab\n\x0c\ncd\n", "ab\r\n\r\ncd\r\n\x0c"},
        {"form feed and CR LF", "ab\x0c\r\ncd", "ab\r\ncd\x0c"},
        {"tabs every 8 columns", "\tx\nab\tc\n1234567\t8", "        x\r\nab      c\r\n1234567 8\x0c"},
        {"a tab at column 8 goes to 16", "12345678\tx", "12345678        x\x0c"},
        {"a line of 80 stays one line", std::string(80, 'y') + "\n", std::string(80, 'y') + "\r\n\x0c"},
        {"a line of 81 goes on in the next", x81, std::string(80, 'x') + "\r\nx\x0c"},
        {"a tab at the end of a full line", std::string(80, 'z') + "\tq",
         std::string(80, 'z') + "\r\n        q\x0c"},
        {"code page 437 bytes and glyph bytes as they are", "\xc9\xcd\x03\x7f", "\xc9\xcd\x03\x7f\x0c"},
        {"a form feed that ends the text adds no page", "ab\r\n\x0c", "ab\r\n\x0c"},
        {"nor one right before the DOS end of file", "ab\x0c\x1a", "ab\x0c"},
        {"lines to convert among lines to copy", "one\ntwo\tx\nthree\rfour\nfive\n",
         "one\r\ntwo     x\r\nthree\r\nfour\r\nfive\r\n\x0c"},
        {"the DOS end of file inside a later line", "one\ntw\x1ao\nthree\n", "one\r\ntw\x0c"},
    };
    for (const Case& c : cases) EXPECT_EQ(converted(c.in), c.out) << c.what;
}

TEST(Textmode, TextAlreadyInTheDocumentsForm) {
    struct Case {
        std::string text;
        bool as_it_is;
    };
    // The end mark is optional for this check, but bare LF, lone CR, tabs, a form feed inside the
    // text, the DOS end of file and lines over 80 characters each rule the form out.
    const Case cases[] = {
        {"ab\r\ncd\r\n", true},   {"ab\r\ncd\r\n\x0c", true}, {"", true},
        {"ab\ncd\n", false},       {"ab\r\n\tcd\r\n", false},   {"ab\rcd", false},
        {"ab\x0c\r\ncd", false},    {"ab\x1a", false},            {std::string(80, 'x') + "\r\n", true},
        {std::string(81, 'x') + "\r\n", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(textmode_in_dox_form(bytes(c.text), c.text.size()), c.as_it_is) << c.text;
        // What is in the form is what the conversion gives.
        if (c.as_it_is) {
            std::string want = c.text;
            // The conversion always ends with the mark, so it is added to inputs that lack it. The
            // test for empty has to come first, because back() on an empty string is undefined.
            if (want.empty() || want.back() != '\x0c') want.push_back('\x0c');
            EXPECT_EQ(converted(c.text), want);
        }
    }
}

// A text larger than the reader's pieces of 64 MiB, read in pieces, is the
// text that the conversion of it whole gives: lines cut by a piece's end,
// tabs, form feeds, lone CRs and long lines among them.
TEST(Textmode, LargeTextReadInPiecesAsWhole) {
    TempDir dir("large");
    std::string text;
    // 70 MiB is more than one piece of 64 MiB, so the text has at least one cut between pieces.
    text.reserve(70u << 20);
    uint64_t n = 0;
    while (text.size() < (70u << 20)) {
        char line[200];
        // The running number makes each line different, so a line lost, doubled or moved at a cut
        // changes the comparison. The result is 22 characters and fits the buffer easily.
        int len = std::snprintf(line, sizeof line, "%09llu line of text", static_cast<unsigned long long>(n));
        text.append(line, static_cast<size_t>(len));
        switch (n % 97) {
        case 3: text += "\tand a tab"; break;
        // 22 and 150 characters make 172, which the conversion has to spread over three lines of
        // 80, 80 and 12.
        case 7: text += std::string(150, 'w'); break;
        case 11: text += "\x0c"; break;
        case 13: text += "\rlone"; break;
        default: break;
        }
        text += n % 5 == 0 ? "\r\n" : "\n";
        ++n;
    }
    ASSERT_TRUE(dir.write("big.txt", text));
    EXPECT_EQ(textmode_peek_large(dir.file("big.txt").c_str()), TEXTMODE_LARGE_TEXT);
    TextmodeDoc pieces, whole;
    ToolError err{};
    ASSERT_EQ(textmode_read_large_text(dir.file("big.txt").c_str(), UINT64_MAX, &pieces, &err), 1) << err.message;
    ASSERT_TRUE(textmode_read("big.txt", bytes(text), text.size(), &whole, &err)) << err.message;
    // The lengths must agree before the bytes are compared, because memcmp reads whole.text_len
    // bytes from both buffers.
    ASSERT_EQ(pieces.text_len, whole.text_len);
    EXPECT_EQ(std::memcmp(pieces.text, whole.text, whole.text_len), 0);
    // A limit of 1000 bytes is far too small for this text, and the answer is -1 instead of 1. The
    // call reuses pieces, so the comparison with whole has to be done before it.
    EXPECT_EQ(textmode_read_large_text(dir.file("big.txt").c_str(), 1000, &pieces, &err), -1);
    // In the document's form already: shown as it is.
    ASSERT_TRUE(dir.write("dox.txt", std::string(whole.text, whole.text + whole.text_len)));
    // The converted text, end mark included, is itself in the document's form, so the peek must
    // tell it apart from the raw text above.
    EXPECT_EQ(textmode_peek_large(dir.file("dox.txt").c_str()), TEXTMODE_LARGE_DOX_FORM);
}

TEST(Textmode, Utf8IntoCodePage437WithStandIns) {
    size_t stand_ins = 0;
    // ö is 0x94, ☺ 0x01, ╬ 0xCE, € and 日 have no form.
    EXPECT_EQ(converted("\xef\xbb\xbf" "Bj\xc3\xb6rn \xe2\x98\xba \xe2\x95\xac \xe2\x82\xac\xe6\x97\xa5\n", &stand_ins),
              "Bj\x94rn \x01 \xce ??\r\n\x0c");
    // The euro sign and the kanji count one each, though they take three bytes apiece. The byte
    // order mark at the start leaves nothing in the text and is not counted.
    EXPECT_EQ(stand_ins, 2u);
    // Each character counts as one column.
    std::string wide;
    // 81 characters in 162 bytes: counting bytes would break the line after 40 characters,
    // counting characters breaks it after 80.
    for (int i = 0; i < 81; ++i) wide += "\xc3\xa9";  // é
    // The same variable still holds 2 from the first conversion, so the check for 0 below also
    // shows that the count is written anew.
    EXPECT_EQ(converted(wide, &stand_ins), std::string(80, '\x82') + "\r\n\x82\x0c");
    EXPECT_EQ(stand_ins, 0u);
}

TEST(Textmode, NotATextmodeFileIsRefused) {
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    EXPECT_EQ(converted(png), "refused: not a textmode file");
}

TEST(Textmode, SauceTitleAndAuthor) {
    // One drawn character is enough here: the record gives data type 1 and file type 1 for ANSI,
    // and 80 as the width.
    std::string art = "\x1b[31mX" + sauce(1, 1, 80, 0, "Burning Rose", "someone");
    TextmodeDoc doc;
    ToolError err{};
    ASSERT_TRUE(textmode_read("a.ans", bytes(art), art.size(), &doc, &err)) << err.message;
    EXPECT_EQ(doc.kind, TEXTMODE_ANSI);
    // The record holds this name padded to 35 bytes; the blanks must be gone.
    EXPECT_EQ(doc.title, "Burning Rose");
    EXPECT_EQ(doc.author, "someone");
    // Width and height are asserted, not just expected, so that the cells below are not indexed in
    // a picture of the wrong size.
    ASSERT_EQ(doc.width, 80);
    ASSERT_EQ(doc.height, 1);
    // Cells are stored as pairs, the character at an even index and its attribute right after it.
    EXPECT_EQ(doc.cells[0], 'X');
    EXPECT_EQ(doc.cells[1], 0x04);  // red on black
}

TEST(Textmode, Utf8ArtIsDecodedIntoCells) {
    // Two half blocks and a full block as character art tools write them.
    std::string art = "\x1b[0;31;44m\xe2\x96\x80\xe2\x96\x84\x1b[0m\xe2\x96\x88\n";
    TextmodeDoc doc;
    ToolError err{};
    ASSERT_TRUE(textmode_read("a.txt", bytes(art), art.size(), &doc, &err)) << err.message;
    // The escape sequences decide the kind, although the name ends in .txt and the characters are
    // UTF-8.
    EXPECT_EQ(doc.kind, TEXTMODE_ANSI);
    ASSERT_GE(doc.width, 3);
    EXPECT_EQ(doc.cells[0], 0xDF);
    // The background is in the high four bits and the foreground in the low: blue (1) and red (4)
    // give 0x14.
    EXPECT_EQ(doc.cells[1], 0x14);
    EXPECT_EQ(doc.cells[2], 0xDC);
    EXPECT_EQ(doc.cells[4], 0xDB);
    // The reset before the third character brings the attribute back to grey on black.
    EXPECT_EQ(doc.cells[5], 0x07);
}

// The attribute of the first cell that the sequences draw an X with.
int first_attr(const std::string& sequences, int* ice = nullptr) {
    std::string art = sequences + "X\r\n";
    TextmodeDoc doc;
    ToolError err{};
    // -1 stands for a refusal as well as for a picture without a single cell; no attribute byte
    // can equal it. The cells are looked at only after a successful read.
    if (!textmode_read("a.ans", bytes(art), art.size(), &doc, &err) || doc.cells.size() < 2) return -1;
    if (ice) *ice = doc.ice;
    return doc.cells[1];
}

TEST(Textmode, ColoursOfTodaysSequences) {
    struct Case {
        const char* sequences;
        int attr;
        int ice;
    };
    // Bit 7 of the attribute is blink when ice is 0 and a bright background when it is 1: 0x8A is
    // blinking bright green on black, 0x8F steady white on dark grey. The nearest colour can be a
    // close call: 0x80 is 42 away from 0xAA and 43 from 0x55, so the grey 808080 becomes 0x07.
    const Case cases[] = {
        {"\x1b[31;44m", 0x14, 0},          // ANSI.SYS: red on blue
        {"\x1b[1;5;32m", 0x8A, 0},         // bold green, blinking
        {"\x1b[91m", 0x0C, 0},             // bright red
        {"\x1b[97;100m", 0x8F, 1},         // white on dark grey: a bright background
        {"\x1b[38;5;2m", 0x02, 0},         // the 5 of 38;5 is no blink
        {"\x1b[38;5;9m", 0x0C, 0},         // the 16 colours of the 256
        {"\x1b[38;5;21m", 0x01, 0},        // 0000FF: nearest is blue
        {"\x1b[38;5;226m", 0x0E, 0},       // FFFF00: yellow
        {"\x1b[38;5;244m", 0x07, 0},       // grey 808080: nearer AAAAAA than 555555
        {"\x1b[38;5;240m", 0x08, 0},       // grey 585858: dark grey
        {"\x1b[48;5;231m", 0xF7, 1},       // a white background
        {"\x1b[38;2;170;85;0m", 0x06, 0},  // brown, exactly
        {"\x1b[38;2;250;250;80;48;2;0;0;160m", 0x1E, 0},
        {"\x1b[48;2;0;0;1;1m", 0x08 | 0x07, 0},  // the colour's numbers end before the 1 (bold)
        {"\x1b[38;5m", 0x07, 0},           // cut short: nothing set
    };
    for (const Case& c : cases) {
        // Starts at a value no row expects, because first_attr leaves it alone when the read
        // fails.
        int ice = -1;
        // Adding 1 skips the escape byte, so a failure prints "[31;44m" as text and does not
        // recolour the terminal.
        EXPECT_EQ(first_attr(c.sequences, &ice), c.attr) << c.sequences + 1;
        EXPECT_EQ(ice, c.ice) << c.sequences + 1;
    }
}

// A picture made character art by the system's converter in its two forms:
// code page 437 with ANSI.SYS colours (bright backgrounds as blink), and
// UTF-8 with today's sequences (90-97, 100-107 beside them). Both must give
// the same cells.
TEST(Textmode, CharacterArtOfAPictureInBothForms) {
    TempDir dir("img2txt");
    const std::string png = dir.file("rose.png");
    std::string out;
    // rose: is a picture built into ImageMagick, so no input file is needed, and the ! forces
    // exactly 160 by 100 whatever its proportions. The commands stop at the first failure, leaving
    // its output for the skip message.
    if (run_command("convert rose: -resize 160x100! " + shell_quote(png), &out) != 0 ||
        run_command("img2txt -W 60 -H 20 -f ansi " + shell_quote(png) + " > " + shell_quote(dir.file("a.ans")), &out) != 0 ||
        run_command("img2txt -W 60 -H 20 -f utf8 " + shell_quote(png) + " > " + shell_quote(dir.file("u.txt")), &out) != 0)
        GTEST_SKIP() << "ImageMagick or img2txt is missing: " << out;
    std::string a = dir.read("a.ans"), u = dir.read("u.txt");
    // If both files were the same, equal cells would prove nothing about the two forms.
    ASSERT_NE(a, u);
    TextmodeDoc da, du;
    ToolError err{};
    ASSERT_TRUE(textmode_read("a.ans", bytes(a), a.size(), &da, &err)) << err.message;
    ASSERT_TRUE(textmode_read("u.txt", bytes(u), u.size(), &du, &err)) << err.message;
    EXPECT_EQ(da.kind, TEXTMODE_ANSI);
    EXPECT_EQ(du.kind, TEXTMODE_ANSI);
    EXPECT_EQ(da.height, 20);
    ASSERT_EQ(du.height, da.height);
    // The loop below takes its bound from da but also indexes du, so the sizes must match first.
    ASSERT_EQ(du.width, da.width);
    int bright_backgrounds = 0, colours = 0;
    // Steps by whole cells of two bytes, hence i / 2 as the cell number in the messages.
    for (size_t i = 0; i < da.cells.size(); i += 2) {
        ASSERT_EQ(du.cells[i], da.cells[i]) << "cell " << i / 2;
        ASSERT_EQ(du.cells[i + 1], da.cells[i + 1]) << "cell " << i / 2;
        if (da.cells[i + 1] & 0x80) ++bright_backgrounds;
        // Counts cells whose background colour is not black, leaving out bit 7, which is counted
        // separately above.
        if ((da.cells[i + 1] & 0x70) != 0) ++colours;
    }
    // The two counts guard against a picture that came out blank or plain, where the cells would
    // agree trivially. 60 by 20 gives 1200 cells, so 100 is a low bar.
    EXPECT_GT(colours, 100) << "a coloured picture";
    EXPECT_GT(bright_backgrounds, 0);
    EXPECT_TRUE(du.ice) << "100-107 say what bit 7 means";
}

TEST(Textmode, BinAndXBinWidths) {
    // BIN of 40 columns by SAUCE (file type = width / 2), two rows.
    std::string bin;
    // 80 cells of two bytes are 160 bytes; at 40 columns a row takes 80 bytes, which gives the two
    // rows expected below.
    for (int i = 0; i < 80; ++i) bin += std::string(1, static_cast<char>('a' + i % 26)) + "\x1e";
    bin += sauce(5, 20);
    TextmodeDoc b;
    ToolError err{};
    ASSERT_TRUE(textmode_read("x", bytes(bin), bin.size(), &b, &err)) << err.message;
    EXPECT_EQ(b.kind, TEXTMODE_BIN);
    EXPECT_EQ(b.width, 40);
    EXPECT_EQ(b.height, 2);
    // Index 80 is the first cell of the second row. It was written as number 40, and 40 % 26 is
    // 14, so it holds an 'o'; a wrong width would put another letter or row here.
    EXPECT_EQ(b.cells[2 * 40], 'a' + 40 % 26);
    EXPECT_EQ(b.cells[2 * 40 + 1], 0x1E);
    // XBin of 3 by 2 cells, uncompressed, with bright backgrounds.
    std::string xb("XBIN\x1a\x03\x00\x02\x00\x10\x08", 11);
    // Six cells of two bytes follow the 11-byte header. The literal is broken after each attribute
    // because the next letter is a hex digit and would be drawn into the escape.
    xb += std::string("a\x9f" "b\x1f" "c\x2f" "d\x3f" "e\x4f" "f\x5f", 12);
    TextmodeDoc x;
    ASSERT_TRUE(textmode_read("x.xb", bytes(xb), xb.size(), &x, &err)) << err.message;
    EXPECT_EQ(x.kind, TEXTMODE_XBIN);
    EXPECT_EQ(x.width, 3);
    EXPECT_EQ(x.height, 2);
    // Comes from the last header byte, 0x08, the XBin flag that turns blinking off in favour of
    // bright backgrounds.
    EXPECT_TRUE(x.ice);
    EXPECT_EQ(x.cells[0], 'a');
    EXPECT_EQ(x.cells[1], 0x9F);
    // Cell 5 is the last one, row 1 and column 2 (1 * 3 + 2).
    EXPECT_EQ(x.cells[2 * 5], 'f');
}

TEST(Textmode, DosShortNames) {
    struct Case {
        const char* path;
        const char* shown;
    };
    // A name that fits 8.3 is only put in capitals. One that loses or changes a character is cut
    // to six and gets ~1, even when it is short: "a b.nfo" drops its blank and becomes AB~1.NFO.
    // Only the last dot starts the extension, and the two bytes of ö become a single underscore.
    const Case cases[] = {
        {"TORVAST.DOX", "TORVAST.DOX"},
        {"readme.txt", "README.TXT"},
        {"/usr/share/common-licenses/GPL-3", "GPL-3"},
        {"docs/longnamefile.txt", "LONGNA~1.TXT"},
        {"archive.tar.gz", "ARCHIV~1.GZ"},
        {"a b.nfo", "AB~1.NFO"},
        {"page.html", "PAGE~1.HTM"},
        {".profile", "PROFIL~1"},
        {"Bj\xc3\xb6rn.txt", "BJ_RN~1.TXT"},
        {"ABCDEFGH.XYZ", "ABCDEFGH.XYZ"},
        {"a+b.ans", "A_B~1.ANS"},
        {"dir/", "DIR"},
    };
    for (const Case& c : cases) {
        std::string shown = textmode_short_name(c.path);
        EXPECT_EQ(shown, c.shown) << c.path;
        // Eight characters, the dot and three more are the most a short name can take.
        EXPECT_LE(shown.size(), 12u) << c.path;
    }
}

TEST(Textmode, LoadingSaysWhatFailed) {
    TempDir dir("textmode");
    ASSERT_TRUE(dir.write("doc.txt", "hello\n"));
    // Nothing ever writes to this FIFO, so a loader that simply opened it for reading would wait
    // forever.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    uint8_t* data = nullptr;
    size_t size = 0;
    ToolError err{};
    // The result tells three outcomes apart: 1 for loaded, 0 for a file that cannot be read, with
    // the reason in err, and -1 for one larger than the limit.
    ASSERT_EQ(textmode_load_file(dir.file("doc.txt").c_str(), 1000, &data, &size, &err), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "hello\n");
    // The loaded buffer belongs to the caller and is released with free.
    std::free(data);
    // The file has 6 bytes, one more than the limit.
    EXPECT_EQ(textmode_load_file(dir.file("doc.txt").c_str(), 5, &data, &size, &err), -1) << "larger than the room";
    struct Case {
        std::string path;
        const char* message;
    };
    const Case cases[] = {
        {dir.file("missing"), "No such file or directory"},
        {dir.path(), "is a folder, not a file"},
        {dir.file("fifo"), "is a FIFO, not a file (a pipe is read with -)"},
        {"/dev/null", "is a device, not a file"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(textmode_load_file(c.path.c_str(), 1000, &data, &size, &err), 0) << c.path;
        EXPECT_STREQ(err.message, c.message) << c.path;
    }
    // Root may read a file whatever its permission bits say, so the refusal can be tested only as
    // another user. It comes last because doc.txt is unreadable afterwards.
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(dir.file("doc.txt").c_str(), 0), 0);
        EXPECT_EQ(textmode_load_file(dir.file("doc.txt").c_str(), 1000, &data, &size, &err), 0);
        EXPECT_STREQ(err.message, "Permission denied");
    }
}

// ------------------------------------------------------ the table itself
// The glyphs of the control bytes 0x01-0x1F and of 0x7F, written out.
const char32_t kControlGlyphs[32] = {
    0,      0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// Decodes one UTF-8 character of s from *i (U+FFFD for a malformed one).
char32_t next_utf8(const std::string& s, size_t* i) {
    char32_t c = 0xFFFD;
    // A length of 0 means malformed input; the position then moves on by one byte, so a caller's
    // loop always gets ahead.
    size_t n = utf8_decode(reinterpret_cast<const uint8_t*>(s.data()), s.size(), *i, &c);
    *i += n ? n : 1;
    return n ? c : 0xFFFD;
}

TEST(Cp437Table, AgreesWithTheSystemsConverter) {
    TempDir dir("cp437");
    // The control bytes and 0x7F are left out because a converter passes them through as control
    // characters, not as glyphs. They are compared with values written out in this test instead.
    std::string printable;
    for (int b = 0x20; b <= 0xFF; ++b)
        if (b != 0x7F) printable.push_back(static_cast<char>(b));
    ASSERT_TRUE(dir.write("in", printable));
    std::string cmd = "iconv -f CP437 -t UTF-8 '" + dir.file("in") + "' > '" + dir.file("out") + "'";
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "iconv cannot convert from CP437 here";
    std::string utf8 = dir.read("out");
    size_t at = 0;
    // The loop variable is unsigned because it indexes the table: as a signed char, bytes from
    // 0x80 up would become negative.
    for (unsigned char b : printable) {
        // Checked before each decoding, so that output cut short ends the test and is not read
        // past its end.
        ASSERT_LT(at, utf8.size()) << "iconv gave fewer characters";
        char32_t want = next_utf8(utf8, &at);
        EXPECT_EQ(static_cast<uint32_t>(cp437_unicode[b]), static_cast<uint32_t>(want)) << "byte " << int(b);
    }
    // Leftover bytes would mean that the converter gave more than one character for some byte.
    EXPECT_EQ(at, utf8.size());
    // Byte 0 has no glyph, so the comparison starts at 1.
    for (int b = 1; b < 32; ++b)
        EXPECT_EQ(static_cast<uint32_t>(cp437_unicode[b]), static_cast<uint32_t>(kControlGlyphs[b])) << "byte " << b;
    EXPECT_EQ(static_cast<uint32_t>(cp437_unicode[0x7F]), 0x2302u);
}

TEST(Cp437Table, BothDirectionsAndNoCodePointTwice) {
    std::set<char32_t> seen;
    for (int b = 1; b < 256; ++b) {
        char32_t c = cp437_unicode[b];
        // insert reports false for a code point already seen. Two bytes sharing one would leave
        // the way back ambiguous, and the check below could not hold for both.
        EXPECT_TRUE(seen.insert(c).second) << "byte " << b << " shares U+" << std::hex << uint32_t(c);
        // The control bytes' glyphs give the bytes back; the bytes below 32
        // themselves are no glyphs.
        EXPECT_EQ(cp437_from_unicode(c), b) << "byte " << b;
    }
    // Byte 1 is shown as U+263A, and only that code point leads back to it; the control character
    // U+0001 itself has no byte.
    EXPECT_EQ(cp437_from_unicode(U'\x01'), -1);
    EXPECT_EQ(cp437_from_unicode(U'\u20AC'), -1);  // no euro sign
}

}  // namespace
