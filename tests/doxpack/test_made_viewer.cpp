// Viewers made by doxpack, run in a pseudo-terminal: a licence text that we
// did not write carried through menu, pager, search and export; art that we
// did not make shown on the menu and the closing screen, checked against an
// independent renderer: ansilove draws the art file, and draws the screen
// that our viewer shows (its cells written out as a BIN file), and the two
// pictures must agree pixel for pixel over the place that the art fills.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/common/command.h"
#include "tests/common/files.h"
#include "tests/e2e/e2e_util.h"

namespace {

const std::string GPL3 = "/usr/share/common-licenses/GPL-3";
const std::string EXAMPLES = "/usr/share/doc/ansilove/examples";

int doxpack(const std::string& args, std::string* out) {
    return run_command(shell_quote(dox_bin("doxpack")) + " " + args, out);
}

// The text of a document as the viewer holds it: its lines in code page 437.
std::vector<std::string> cp437_lines(const std::string& path) {
    std::vector<std::string> lines;
    for (const auto& l : text_lines(path)) lines.push_back(to_cp437(l));
    return lines;
}

// The emulator's screen as PC cells: the character byte and the attribute.
// ansilove draws a still picture, in which a blinking cell of an ANSI file
// shows its normal colours; the BIN form leaves the blink bit out so that
// ansilove draws it the same way (it would take the bit for a bright
// background). *blinking counts the cells that blink.
std::string screen_as_bin(const VtSession& vt, int* blinking) {
    *blinking = 0;
    std::string bin;
    for (int r = 1; r <= 25; ++r) {
        for (int c = 1; c <= 80; ++c) {
            VtCell cell = vt.cell(r, c);
            std::string glyph = to_cp437(cell.text.empty() ? " " : cell.text);
            int fg = cell.fg < 0 ? 7 : cell.fg;
            int bg = cell.bg < 0 ? 0 : cell.bg;
            if (bg >= 8) {  // a full block drawn as a blank of its bright colour
                glyph = "\xdb";
                fg = bg;
                bg = 0;
            }
            bin += glyph.empty() ? ' ' : glyph[0];
            bin += static_cast<char>(fg | (bg << 4));
            *blinking += cell.blink ? 1 : 0;
        }
    }
    return bin;
}

struct Picture {
    int width = 0, height = 0;
    std::string rgb;  // 3 bytes a pixel
};

// Renders a file with ansilove (its default font, 8 pixels wide, no iCE
// colours) and reads the picture back through pngtopnm.
Picture render(const std::string& file, const std::string& options, const std::string& dir) {
    Picture p;
    std::string out;
    std::string png = dir + "/render.png";
    EXPECT_EQ(run_command("ansilove " + options + " -o " + shell_quote(png) + " " + shell_quote(file), &out), 0) << out;
    std::string ppm = dir + "/render.ppm";
    EXPECT_EQ(run_command("pngtopnm " + shell_quote(png) + " > " + shell_quote(ppm), &out), 0) << out;
    std::string data = read_file(ppm);
    // P6, width, height, 255, then the pixels.
    size_t pos = 0;
    std::vector<int> header;
    if (data.compare(0, 2, "P6") != 0) return p;
    pos = 2;
    while (header.size() < 3 && pos < data.size()) {
        while (pos < data.size() && std::isspace(static_cast<unsigned char>(data[pos]))) ++pos;
        size_t start = pos;
        while (pos < data.size() && std::isdigit(static_cast<unsigned char>(data[pos]))) ++pos;
        header.push_back(std::atoi(data.substr(start, pos - start).c_str()));
    }
    ++pos;
    if (header.size() != 3 || header[2] != 255) return p;
    p.width = header[0];
    p.height = header[1];
    p.rgb = data.substr(pos);
    if (p.rgb.size() != static_cast<size_t>(p.width) * p.height * 3) p.width = p.height = 0;
    return p;
}

struct ArtCase {
    const char* name;
    std::string art;     // the art file (made by the fixture when empty)
    const char* option;  // --closing or --menu-logo
    int crop;            // 0: none
    bool ice;
    bool blinks;  // the art has blinking cells
};

void PrintTo(const ArtCase& c, std::ostream* os) { *os << c.name; }

// libcaca's img2txt turns pictures into ANSI; the pictures are
// ImageMagick's own built-in images.
std::string img2txt(const std::string& dir, const char* picture, int rows) {
    std::string png = dir + "/picture.png", ans = dir + "/picture.ans", out;
    EXPECT_EQ(run_command(std::string("convert ") + picture + " " + shell_quote(png), &out), 0) << out;
    EXPECT_EQ(run_command("img2txt -f ansi -W 80 -H " + std::to_string(rows) + " " + shell_quote(png) + " > " + shell_quote(ans), &out), 0)
        << out;
    return ans;
}

class ArtOnScreen : public ::testing::TestWithParam<ArtCase> {
protected:
    TempDir tmp{"doxpack-art"};
    std::string dir = tmp.path();
};

TEST_P(ArtOnScreen, AgreesWithTheIndependentRenderer) {
    const ArtCase& c = GetParam();
    bool closing = std::string(c.option) == "--closing";
    const int first_row = closing ? 1 : 7;
    const int rows = closing ? 21 : 5;
    std::string art = c.art;
    if (art == "wizard:" || art == "rose:" || art == "logo:") art = img2txt(dir, c.art.c_str(), rows);

    std::string viewer = dir + "/viewer", out;
    std::string args = shell_quote(GPL3) + " " + c.option + " " + shell_quote(art);
    if (c.crop) args += " --crop " + std::to_string(c.crop);
    if (c.ice) args += " --ice";
    ASSERT_EQ(doxpack(args + " -o " + shell_quote(viewer), &out), 0) << out;

    VtSession vt;
    vt.start({viewer}, {"DOX_MOUSE=off"}, dir);
    ASSERT_TRUE(wait_menu(vt)) << vt.row_text(19);
    if (closing) {
        ASSERT_TRUE(enter_pager(vt));
        vt.send("\x1b");
        ASSERT_TRUE(vt.wait_until([&] { return vt.text(2, 2, 4) != "Quit"; }));
        vt.settle();
    } else {
        // The menu's own texts stay where they are.
        EXPECT_EQ(vt.text(15, 13, 58), "Do you want to read the documentation with our own viewer,");
        EXPECT_EQ(vt.text(18, 30, 18), "Use our own viewer");
    }
    Picture drawn = render(art, "", dir);
    ASSERT_EQ(drawn.width, 640);
    int art_rows = drawn.height / 16;
    int from = c.crop ? c.crop - 1 : 0;
    int compared = art_rows - from < rows ? art_rows - from : rows;
    ASSERT_GT(compared, 0);
    // The screen as the terminal shows it, against the art. A busy machine
    // can hold the program back between two frames longer than the quiet
    // spell that settle() waits for, so a screen caught half drawn is
    // looked at again once more output has come; a difference that stays
    // is the failure.
    std::string bin_path = dir + "/screen.bin";
    int blinking = 0;
    long differ = 0;
    int first_x = -1, first_y = -1;
    for (int attempt = 0; attempt < 10 && (attempt == 0 || differ != 0); ++attempt) {
        if (attempt > 0) vt.settle(300);
        blinking = 0;
        ASSERT_TRUE(write_file(bin_path, screen_as_bin(vt, &blinking)));
        Picture shown = render(bin_path, "-c 80", dir);
        ASSERT_EQ(shown.width, 640);
        ASSERT_EQ(shown.height, 25 * 16);
        differ = 0;
        first_x = first_y = -1;
        for (int y = 0; y < compared * 16; ++y) {
            for (int x = 0; x < 640; ++x) {
                size_t a = 3 * (static_cast<size_t>(from * 16 + y) * 640 + x);
                size_t b = 3 * (static_cast<size_t>((first_row - 1) * 16 + y) * 640 + x);
                if (drawn.rgb.compare(a, 3, shown.rgb, b, 3) != 0) {
                    if (differ++ == 0) first_x = x, first_y = y;
                }
            }
        }
    }
    EXPECT_EQ(differ, 0) << "first difference at art row " << from + first_y / 16 + 1 << " column " << first_x / 8 + 1;
    // img2txt marks cells with SGR 5, which blinks unless the art asks for
    // iCE colours; the examples of ansilove do not blink.
    if (c.blinks)
        EXPECT_GT(blinking, 100);
    else
        EXPECT_EQ(blinking, 0);
    vt.send(closing ? "x" : "\r");
    if (!closing) {
        ASSERT_TRUE(vt.wait_until([&] { return vt.text(2, 2, 4) == "Quit"; }));
        vt.send("\x1b");
        vt.settle();
        vt.send("x");
    }
    EXPECT_EQ(vt.wait_exit(5000), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Art, ArtOnScreen,
    ::testing::Values(ArtCase{"cleaner_closing", EXAMPLES + "/cleaner/cl!-al05.ans", "--closing", 3, false, false},
                      ArtCase{"cleaner_no_sauce_logo", EXAMPLES + "/cleaner/cl!-al02.ans", "--menu-logo", 2, false, false},
                      ArtCase{"burps_tall_closing", EXAMPLES + "/burps/bs-alove.ans", "--closing", 30, false, false},
                      ArtCase{"burps_ice_logo", EXAMPLES + "/burps/bs-ansilove.ans", "--menu-logo", 9, true, false},
                      ArtCase{"nail_closing", EXAMPLES + "/nail/n-silove.ans", "--closing", 10, false, false},
                      ArtCase{"img2txt_wizard_closing", "wizard:", "--closing", 0, false, true},
                      ArtCase{"img2txt_rose_logo", "rose:", "--menu-logo", 0, false, true}),
    [](const ::testing::TestParamInfo<ArtCase>& p) { return std::string(p.param.name); });

// GPL version 3 carried through the whole program: the menu, the pager on
// its first page and its last, a search with hits, and the export, which is
// the code page 437 text with CR LF line ends.
class CarriedLicence : public ::testing::Test {
protected:
    void SetUp() override {
        viewer = dir + "/gpl-viewer";
        std::string out;
        ASSERT_EQ(doxpack(shell_quote(GPL3) + " -o " + shell_quote(viewer), &out), 0) << out;
        vt.start({viewer}, {"DOX_MOUSE=off"}, dir);
        ASSERT_TRUE(wait_menu(vt));
    }
    void key(const std::string& k, int quiet = 80) {
        vt.send(k);
        vt.settle(quiet);
    }
    bool page_is(int top) {
        for (int r = 0; r < 22; ++r) {
            std::string shown = to_cp437(trimmed(vt.row_text(4 + r)));
            std::string line = top + r < static_cast<int>(doc.size()) ? doc[static_cast<size_t>(top + r)] : "";
            while (!line.empty() && line.back() == ' ') line.pop_back();
            if (shown != line) return false;
        }
        return true;
    }
    TempDir tmp{"doxpack-gpl"};
    std::string dir = tmp.path(), viewer;
    VtSession vt;
    std::vector<std::string> doc = cp437_lines(GPL3);
};

TEST_F(CarriedLicence, PagerShowsTheLicenceAndSearchFindsIt) {
    ASSERT_GT(doc.size(), 600u);
    key("\r");
    ASSERT_TRUE(vt.wait_until([&] { return vt.text(2, 2, 4) == "Quit"; }));
    vt.settle(100);
    EXPECT_TRUE(page_is(0)) << vt.row_text(4);
    key("\x1b[F", 150);  // End
    int last_top = static_cast<int>(doc.size()) - 22;
    EXPECT_TRUE(vt.wait_until([&] { return page_is(last_top); }, 3000)) << vt.row_text(4);
    key("\x1b[H", 150);  // Home
    ASSERT_TRUE(vt.wait_until([&] { return page_is(0); }, 3000));

    // The search tests one page at a time, from the page shown on, the last
    // full page last, and stops on the first that holds the word.
    const std::string word = "CONVEYING";
    const int last_line = static_cast<int>(doc.size()) - 1;
    int first = -1;
    for (int top = 0; first < 0;) {
        for (int r = 0; r < 22 && first < 0; ++r) {
            std::string up = doc[static_cast<size_t>(top + r)];
            for (auto& ch : up) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            if (up.find(word) != std::string::npos) first = top;
        }
        if (top == last_top) break;
        top = top + 2 * 22 - 1 < last_line ? top + 22 : last_top;
    }
    ASSERT_GE(first, 0);
    key("\x1bOP");
    ASSERT_EQ(vt.text(11, 25, 32), "Enter text string to search for:");
    key("conveying\r");
    key("\r", 200);
    ASSERT_TRUE(vt.wait_until([&] { return page_is(first); }, 5000)) << vt.row_text(4);
    int hits = 0;
    for (int r = 0; r < 22; ++r) {
        std::string up = doc[static_cast<size_t>(first + r)];
        for (auto& ch : up) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        for (size_t at = up.find(word); at != std::string::npos; at = up.find(word, at + 1)) {
            ++hits;
            for (size_t k = 0; k < word.size(); ++k) EXPECT_EQ(vt.cell(4 + r, static_cast<int>(at + k) + 1).bg, 4);
        }
    }
    EXPECT_GT(hits, 0);
    key("\x1b", 150);
    key("\x1b", 150);
    ASSERT_TRUE(vt.wait_until([&] { return vt.text(2, 2, 4) != "Quit"; }));
    vt.settle();
    vt.send("x");
    EXPECT_EQ(vt.wait_exit(5000), 0);
}

TEST_F(CarriedLicence, ExportIsTheCodePage437TextWithCrLf) {
    key("\x1b[B");
    key("\r", 150);
    ASSERT_TRUE(vt.wait_text(4, 1, "[ Press any key to continue ]"));
    std::string want;
    for (const auto& line : doc) want += line + "\r\n";
    std::string got = read_file(dir + "/ASCII.DOX");
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want) << "ASCII.DOX differs from the licence";
    key("\r");
    vt.settle();
    vt.send("x");
    EXPECT_EQ(vt.wait_exit(5000), 0);
}

}  // namespace

namespace {

// A built fileview given other names: it shows and loads the new document
// (GPL version 3 as a .DOX file: code page 437, CR LF, the end mark 12) and
// answers F3, now given a picture that is not there, with its name.
// An author's thanks line, in its colours, as the made viewer ends; a
// document without --closing gets the closing screen that names nothing.
TEST(MadeViewer, TheAuthorsThanksLineAndTheNeutralClosing) {
    TempDir tmp{"doxpack-thanks"};
    const std::string dir = tmp.path(), viewer = dir + "/bsd-viewer";
    std::string out;
    ASSERT_EQ(doxpack("/usr/share/common-licenses/BSD --thanks " + shell_quote("|14Thanks for reading |11the BSD licence|07.") +
                          " -o " + shell_quote(viewer),
                      &out),
              0)
        << out;
    VtSession vt;
    vt.start({viewer}, {"DOX_MOUSE=off"}, dir);
    ASSERT_TRUE(wait_menu(vt));
    vt.send("\x1b[B");
    vt.settle(80);
    vt.send("\r");
    ASSERT_TRUE(vt.wait_text(4, 1, "[ Press any key to continue ]"));
    vt.settle();
    vt.send("\r");
    bool neutral = vt.wait_until([&] {
        for (int r = 1; r <= 25; ++r)
            if (vt.row_text(r).find("End of the document") != std::string::npos) return true;
        return false;
    });
    EXPECT_TRUE(neutral) << "the closing screen that names nothing";
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(vt.row_text(r).find("DoX"), std::string::npos) << r << ": " << vt.row_text(r);
    vt.settle();
    vt.send("x");
    EXPECT_EQ(vt.wait_exit(5000), 0);
    EXPECT_EQ(vt.row_text(1), "Thanks for reading the BSD licence.");
    EXPECT_EQ(vt.cell(1, 1).fg, 14);
    EXPECT_EQ(vt.cell(1, 20).fg, 11);
    EXPECT_EQ(vt.cell(1, 35).fg, 7);
}

TEST(MadeFileview, LoadsTheDocumentAndPictureNamesItWasGiven) {
    TempDir tmp("doxpack-fv");
    const std::string& dir = tmp.path();
    std::string program = dir + "/fv", out;
    ASSERT_EQ(doxpack("--fileview " + shell_quote(dox_bin("fileview")) + " --doc-name GPL3.DOX --picture F3=GONE.PCX -o " +
                          shell_quote(program),
                      &out),
              0)
        << out;
    std::vector<std::string> doc = cp437_lines(GPL3);
    std::string dox;
    for (const auto& line : doc) dox += line + "\r\n";
    dox += '\x0c';
    ASSERT_TRUE(tmp.write("GPL3.DOX", dox));
    VtSession vt;
    vt.start({program}, {}, dir);
    ASSERT_TRUE(vt.wait_until([&] { return vt.text(2, 8, 5) == "FILE:"; })) << vt.row_text(2);
    vt.settle(100);
    EXPECT_EQ(vt.text(2, 14, 12), "GPL3.DOX    ");
    for (int r = 0; r < 15; ++r) EXPECT_EQ(to_cp437(trimmed(vt.row_text(7 + r))), trimmed(doc[static_cast<size_t>(r)])) << r;
    vt.send("\x1bOR");  // F3
    EXPECT_TRUE(vt.wait_text(4, 4, "GONE.PCX not found")) << vt.row_text(4);
    vt.send("\x1b");
    vt.wait_exit(5000);
}

}  // namespace
