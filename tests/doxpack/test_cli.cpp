// doxpack as a program: licences that we did not write carried and given
// back, refusals with their messages and no output, exit statuses, and
// round trips of the document and the screens.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/common/command.h"
#include "tests/common/files.h"
#include "tools/area.h"
#include "tools/docimage.h"
#include "tools/screenpack.h"

namespace {

const std::string LICENCES = "/usr/share/common-licenses/";
const std::string EXAMPLES = "/usr/share/doc/ansilove/examples/";

class Doxpack : public ::testing::Test {
protected:
    TempDir tmp{"doxpack"};
    std::string dir = tmp.path();
    std::string out;  // standard output and error of the last run

    std::string path(const std::string& name) const { return dir + "/" + name; }
    void write(const std::string& name, const std::string& content) const { ASSERT_TRUE(tmp.write(name, content)); }
    int run(const std::string& args) { return run_command(shell_quote(DOXPACK) + " " + args, &out); }
    std::vector<std::string> files() const { return tmp.names(); }
    // The document image in a program file's doc_area.
    std::vector<std::string> carried(const std::string& program) {
        std::string file = read_file(program);
        size_t at = 0;
        std::string why;
        std::vector<std::string> lines;
        const uint8_t* p = reinterpret_cast<const uint8_t*>(file.data());
        if (!area_find(p, file.size(), DOC_AREA_LAYOUT, doc_image_size, &at, &why)) return {"<" + why + ">"};
        doc_image_lines(p + at, doc_image_size(p + at, area_capacity(DOC_AREA_LAYOUT)), &lines);
        return lines;
    }
};

// The licence text's lines in code page 437 (all of these are ASCII).
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::string cur;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

TEST_F(Doxpack, Gpl3FitsAndComesBackAsItWas) {
    std::string text = read_file(LICENCES + "GPL-3");
    ASSERT_GT(text.size(), 30000u);
    ASSERT_EQ(run(shell_quote(LICENCES + "GPL-3") + " -o " + shell_quote(path("viewer"))), 0) << out;
    EXPECT_EQ(out, "");
    struct stat st;
    ASSERT_EQ(stat(path("viewer").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & 0100, 0u) << "the viewer is executable";
    EXPECT_EQ(files(), std::vector<std::string>{"viewer"}) << "no temporary file is left";
    EXPECT_EQ(carried(path("viewer")), lines_of(text));
    EXPECT_EQ(read_file(path("viewer")).size(), read_file(EMBEDVIEW).size());

    ASSERT_EQ(run("--extract " + shell_quote(path("viewer")) + " -o " + shell_quote(path("back.txt"))), 0) << out;
    EXPECT_TRUE(read_file(path("back.txt")) == text) << "the extracted text differs";
}

// Every licence that Debian ships fits; two copies of the largest do not,
// and the refusal gives the figures.
TEST_F(Doxpack, TooLargeATextIsRefusedWithTheFigures) {
    std::string gpl = read_file(LICENCES + "GPL-3");
    write("twice.txt", gpl + gpl);
    EXPECT_EQ(run(shell_quote(path("twice.txt")) + " -o " + shell_quote(path("viewer"))), 1);
    size_t lines = lines_of(gpl).size() * 2;
    size_t bytes = 6 + (gpl.size() * 2 - lines) + lines + 4 * lines;  // characters, NULs, index
    EXPECT_NE(out.find("error: image larger than 65536 bytes (the text makes " + std::to_string(bytes) + " bytes in " +
                       std::to_string(lines) + " lines)"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find(path("twice.txt") + ":"), 0u) << "the message starts with the file, line and column: " << out;
    EXPECT_EQ(files(), std::vector<std::string>{"twice.txt"});
}

// A licence with form feeds between its sections: the form feed has no
// place in a document line.
TEST_F(Doxpack, ACharacterOutsideCodePage437IsRefusedWithItsPlace) {
    EXPECT_EQ(run(shell_quote(LICENCES + "GPL-2") + " -o " + shell_quote(path("v"))), 0) << out;
    EXPECT_EQ(run(shell_quote(LICENCES + "LGPL-2.1") + " -o " + shell_quote(path("w"))), 1);
    std::string text = read_file(LICENCES + "LGPL-2.1");
    size_t ff = text.find('\f');
    ASSERT_NE(ff, std::string::npos);
    int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(ff), '\n'));
    EXPECT_NE(out.find("LGPL-2.1:" + std::to_string(line) + ":1: error: character U+000C has no code page 437 form"),
              std::string::npos)
        << out;
    write("euro.txt", "price\n  10 \xE2\x82\xAC\n");
    EXPECT_EQ(run(shell_quote(path("euro.txt")) + " -o " + shell_quote(path("w"))), 1);
    EXPECT_NE(out.find("euro.txt:2:6: error: character U+20AC"), std::string::npos) << out;
    EXPECT_EQ(files(), (std::vector<std::string>{"euro.txt", "v"}));
}

struct Refusal {
    const char* name;
    std::string args;  // "@" stands for the scratch folder
    int status;
    const char* says;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

std::string damaged_viewer(const std::string& dir, size_t offset_in_area) {
    std::string file = read_file(EMBEDVIEW);
    size_t at = 0;
    std::string why;
    area_find(reinterpret_cast<const uint8_t*>(file.data()), file.size(), DOC_AREA_LAYOUT, doc_image_size, &at, &why);
    file[at + offset_in_area] = 'x';
    std::string p = dir + "/damaged";
    write_file(p, file);
    return p;
}

const Refusal REFUSALS[] = {
    {"not an embedview", "--from " + shell_quote(DOXPACK) + " doc.txt -o out", 1, "no doc_area found"},
    {"a file that is no program at all", "--from doc.txt doc.txt -o out", 1, "no doc_area found"},
    {"a damaged viewer", "--from damaged doc.txt -o out", 1, "its doc_area is damaged"},
    {"art too large", "doc.txt --closing " + shell_quote(EXAMPLES + "cleaner/cl!-al05.ans") + " -o out", 1,
     "the art is 80 columns by 25 rows; its place is 80 columns by 21 rows"},
    {"logo too large", "doc.txt --menu-logo " + shell_quote(EXAMPLES + "nail/n-silove.ans") + " -o out", 1,
     "the art is 80 columns by 34 rows; its place is 80 columns by 5 rows"},
    {"iCE art without --ice", "doc.txt --closing " + shell_quote(EXAMPLES + "burps/bs-ansilove.ans") + " --crop 2 -o out", 1,
     "bright backgrounds instead of blink (iCE colours)"},
    {"crop beyond the art", "doc.txt --closing " + shell_quote(EXAMPLES + "burps/bs-ansilove.ans") + " --crop 24 --ice -o out", 1,
     "--crop 24 lies beyond the art's 23 rows"},
    {"art that is broken", "doc.txt --closing broken.ans -o out", 1, "broken.ans:2:4: error: escape character"},
    {"a missing document", "nothere.txt -o out", 1, "cannot open nothere.txt"},
    {"no output named", "doc.txt", 2, "-o VIEWER is missing"},
    {"an unknown option", "doc.txt --shiny -o out", 2, "unknown option --shiny"},
    {"crop before any art", "--crop 3 doc.txt -o out", 2, "--crop follows the art"},
    {"a crop that is no row", "doc.txt --closing x.ans --crop zero -o out", 2, "--crop needs a row number"},
    {"two documents", "doc.txt doc.txt -o out", 2, "one document only"},
    {"nothing to do", "-o out", 2, "nothing to do"},
    {"help beside an unknown option", "--help --bogus", 2, "unknown option --bogus"},
    {"version beside an unknown option", "--bogus --version", 2, "unknown option --bogus"},
    {"help beside a missing value", "-h --crop", 2, "--crop needs a row number"},
    {"fileview: not a fileview", "--fileview " + shell_quote(EMBEDVIEW) + " --doc-name A.DOX -o out", 1,
     "not a fileview that doxpack can set: no fileview name area found"},
    {"fileview: a name too long", "--fileview " + shell_quote(FILEVIEW) + " --doc-name LONGERNAME.DOX -o out", 1,
     "\"LONGERNAME.DOX\" is not a DOS file name"},
    {"fileview: a picture name with a blank", "--fileview " + shell_quote(FILEVIEW) + " --picture 'F2=A B.PCX' -o out", 1,
     "\"A B.PCX\" is not a DOS file name"},
    {"fileview: F11", "--fileview " + shell_quote(FILEVIEW) + " --picture F11=A.PCX -o out", 2, "n from 1 to 10"},
    {"fileview: names without --fileview", "doc.txt --doc-name A.DOX -o out", 2, "go with --fileview"},
    {"fileview: no output", "--fileview " + shell_quote(FILEVIEW) + " --doc-name A.DOX", 2, "needs -o OUT"},
};

class DoxpackRefusal : public Doxpack, public ::testing::WithParamInterface<Refusal> {};

TEST_P(DoxpackRefusal, SaysWhyAndWritesNothing) {
    const Refusal& r = GetParam();
    write("doc.txt", "A short document.\n");
    write("broken.ans", "fine\r\nabc\x1b(x");
    damaged_viewer(dir, 5 * 30000);
    std::vector<std::string> before = files();
    std::string cmd = "cd " + shell_quote(dir) + " && " + shell_quote(DOXPACK) + " " + r.args;
    EXPECT_EQ(run_command(cmd, &out), r.status) << out;
    EXPECT_NE(out.find(r.says), std::string::npos) << out;
    if (r.status == 2) {
        // One line that says what, one that points at the help.
        const std::string tail = "\nTry 'doxpack --help' for more information.\n";
        EXPECT_EQ(out.find("doxpack: "), 0u) << out;
        EXPECT_EQ(out.find('\n'), out.size() - tail.size()) << out;
        EXPECT_EQ(out.compare(out.size() - std::min(out.size(), tail.size()), tail.size(), tail), 0) << out;
    }
    EXPECT_EQ(files(), before) << "nothing is written";
}

INSTANTIATE_TEST_SUITE_P(Cases, DoxpackRefusal, ::testing::ValuesIn(REFUSALS));

TEST_F(Doxpack, HelpAndVersionGoToStandardOutput) {
    EXPECT_EQ(run_command("(" + shell_quote(DOXPACK) + " --help 2>" + shell_quote(path("err")) + ")", &out), 0);
    EXPECT_EQ(out.find("usage: doxpack"), 0u) << out;
    EXPECT_NE(out.find("--menu-logo ART"), std::string::npos);
    EXPECT_EQ(read_file(path("err")), "");
    std::string help = out;
    EXPECT_EQ(run("-h"), 0);
    EXPECT_EQ(out, help) << "-h is --help";
    EXPECT_EQ(run_command(shell_quote(DOXPACK) + " --version", &out), 0);
    EXPECT_EQ(out.substr(0, 8), "doxpack ");
    EXPECT_GT(out.size(), 10u);
}

// A viewer made years ago: its document and screens come out, and making
// a viewer of them again gives the same program, byte for byte. Tried on
// the built embedview itself and on one with art of the textmode scene
// (blinking cells, control glyphs).
TEST_F(Doxpack, DocumentAndScreensRoundTripExactly) {
    // libcaca's img2txt marks its cells with SGR 5: a logo that blinks.
    ASSERT_EQ(run_command("convert rose: " + shell_quote(path("rose.png")) + " && img2txt -f ansi -W 80 -H 5 " +
                              shell_quote(path("rose.png")) + " > " + shell_quote(path("rose.ans")),
                          &out),
              0)
        << out;
    ASSERT_EQ(run("--closing " + shell_quote(EXAMPLES + "burps/bs-alove.ans") + " --crop 30 --menu-logo " +
                  shell_quote(path("rose.ans")) + " " + shell_quote(LICENCES + "Apache-2.0") + " -o " + shell_quote(path("art-viewer"))),
              0)
        << out;
    for (const std::string& original : {std::string(EMBEDVIEW), path("art-viewer")}) {
        SCOPED_TRACE(original);
        std::string scr = path("screens");
        ASSERT_EQ(run("--extract " + shell_quote(original) + " -o " + shell_quote(path("doc.txt"))), 0) << out;
        ASSERT_EQ(run("--extract-screens " + shell_quote(scr) + " " + shell_quote(original)), 0) << out;
        ASSERT_EQ(run("--from " + shell_quote(EMBEDVIEW) + " " + shell_quote(path("doc.txt")) + " --closing " + shell_quote(scr + "/closing.scr") +
                      " --menu-logo " + shell_quote(scr + "/menu.scr") + " --crop 7 -o " + shell_quote(path("again"))),
                  0)
            << out;
        EXPECT_TRUE(read_file(path("again")) == read_file(original)) << "the remade viewer differs";
    }
    // The extracted screens are what the art showed: the menu keeps its
    // texts and blinks, the closing screen has the art's control glyphs
    // (byte 18 of bs-alove.ans, shown as U+2195).
    std::string menu = read_file(path("screens/menu.scr"));
    EXPECT_NE(menu.find("Use our own viewer"), std::string::npos);
    EXPECT_NE(menu.find(" blink\n"), std::string::npos);
    EXPECT_NE(read_file(path("screens/closing.scr")).find("\xE2\x86\x95"), std::string::npos);
}

TEST_F(Doxpack, WrapAndCodePage437) {
    std::string long_line = "A line that goes on for quite a while, well past the eightieth column of the screen, "
                            "and then some.";
    write("long.txt", long_line + "\n");
    EXPECT_EQ(run(shell_quote(path("long.txt")) + " -o " + shell_quote(path("v"))), 1);
    EXPECT_NE(out.find("long.txt:1:81: error: line longer than 80 characters"), std::string::npos) << out;
    ASSERT_EQ(run("--wrap " + shell_quote(path("long.txt")) + " -o " + shell_quote(path("v"))), 0) << out;
    EXPECT_EQ(carried(path("v")), (std::vector<std::string>{
                                       "A line that goes on for quite a while, well past the eightieth column of the",
                                       "screen, and then some."}));

    write("box.437", "\xC9\xCD\xBB\r\n\xC8\xCD\xBC\r\n");
    ASSERT_EQ(run("--cp437 " + shell_quote(path("box.437")) + " -o " + shell_quote(path("b"))), 0) << out;
    EXPECT_EQ(carried(path("b")), (std::vector<std::string>{"\xC9\xCD\xBB", "\xC8\xCD\xBC"}));
    ASSERT_EQ(run("--extract " + shell_quote(path("b"))), 0) << out;
    EXPECT_EQ(out, "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\n\xE2\x95\x9A\xE2\x95\x90\xE2\x95\x9D\n");
    ASSERT_EQ(run("--extract " + shell_quote(path("b")) + " --cp437"), 0) << out;
    EXPECT_EQ(out, "\xC9\xCD\xBB\n\xC8\xCD\xBC\n");
}

}  // namespace
