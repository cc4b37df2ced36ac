// doxpack as a program: licences that we did not write carried and given
// back, refusals with their messages and no output, exit statuses, and
// round trips of the document and the screens.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Both folders end in a slash because the tests append bare file names to them. The tests read
// what is installed on the machine, so they depend on its licence texts and on the ansilove
// examples.
const std::string LICENCES = "/usr/share/common-licenses/";
const std::string EXAMPLES = "/usr/share/doc/ansilove/examples/";

// The fixture gives each test a scratch folder of its own. A test writes inputs there, runs the
// real program through the shell, and then looks at the exit status, `out` and the names left in
// the folder.
class Doxpack : public ::testing::Test {
protected:
    // Must stay above `dir`: members are initialised in the order of their declaration, and `dir`
    // is set from tmp.path().
    TempDir tmp{"doxpack"};
    std::string dir = tmp.path();
    std::string out;  // standard output and error of the last run

    std::string path(const std::string& name) const { return dir + "/" + name; }
    // ASSERT_TRUE in a helper returns from the helper only. A failed write marks the test as
    // failed, but the test body goes on.
    void write(const std::string& name, const std::string& content) const { ASSERT_TRUE(tmp.write(name, content)); }
    // `args` goes to the shell as it stands. Callers must quote their paths themselves, and in
    // return they can add pipes and redirections. `out` is replaced by the next run, so a test
    // that still needs the text copies it first.
    int run(const std::string& args) { return run_command(shell_quote(DOXPACK) + " " + args, &out); }
    std::vector<std::string> files() const { return tmp.names(); }
    // The document image in a program file's doc_area.
    std::vector<std::string> carried(const std::string& program) {
        std::string file = read_file(program);
        size_t at = 0;
        std::string why;
        std::vector<std::string> lines;
        const uint8_t* p = reinterpret_cast<const uint8_t*>(file.data());
        // On failure the reason comes back as a single line in angle brackets. A comparison with
        // the expected lines then fails and shows why the area was not found.
        if (!area_find(p, file.size(), DOC_AREA_LAYOUT, doc_image_size, &at, &why)) return {"<" + why + ">"};
        // The size is worked out again with the area's capacity as its limit, and only that many
        // bytes are handed on to be split into lines.
        doc_image_lines(p + at, doc_image_size(p + at, area_capacity(DOC_AREA_LAYOUT)), &lines);
        return lines;
    }
};

// The licence text's lines in code page 437 (all of these are ASCII).
std::vector<std::string> lines_of(const std::string& text) {
    // A newline ends a line and does not start another: "a\n\nb\n" gives "a", "" and "b", with no
    // empty line at the end. Carriage returns are not removed.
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
    // Keeps a last line that has no newline after it.
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

TEST_F(Doxpack, Gpl3FitsAndComesBackAsItWas) {
    std::string text = read_file(LICENCES + "GPL-3");
    // Guards the test itself: with a missing or cut licence the comparisons below would have
    // little or nothing to compare.
    ASSERT_GT(text.size(), 30000u);
    ASSERT_EQ(run(shell_quote(LICENCES + "GPL-3") + " -o " + shell_quote(path("viewer"))), 0) << out;
    EXPECT_EQ(out, "");
    struct stat st;
    ASSERT_EQ(stat(path("viewer").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & 0100, 0u) << "the viewer is executable";
    // Compares the names in the whole folder, so a stray file of whatever name makes this fail.
    EXPECT_EQ(files(), std::vector<std::string>{"viewer"}) << "no temporary file is left";
    EXPECT_EQ(carried(path("viewer")), lines_of(text));
    // The document is placed in the area that the program already has, so the viewer must not grow
    // or shrink.
    EXPECT_EQ(read_file(path("viewer")).size(), read_file(EMBEDVIEW).size());

    ASSERT_EQ(run("--extract " + shell_quote(path("viewer")) + " -o " + shell_quote(path("back.txt"))), 0) << out;
    // EXPECT_TRUE on the comparison, not EXPECT_EQ, so that a failure does not print two whole
    // licences.
    EXPECT_TRUE(read_file(path("back.txt")) == text) << "the extracted text differs";
}

// Every licence that Debian ships fits; two copies of the largest do not,
// and the refusal gives the figures.
TEST_F(Doxpack, TooLargeATextIsRefusedWithTheFigures) {
    std::string gpl = read_file(LICENCES + "GPL-3");
    // The licence ends with a newline, so the second copy starts on a line of its own and the line
    // count doubles exactly. Without that newline two lines would join and the figures below would
    // be off by one line.
    write("twice.txt", gpl + gpl);
    EXPECT_EQ(run(shell_quote(path("twice.txt")) + " -o " + shell_quote(path("viewer"))), 1);
    size_t lines = lines_of(gpl).size() * 2;
    // The newlines are taken out and one NUL a line is put in, then 4 index bytes a line are
    // added. By the same sum "ab\nc\n", which has 5 bytes in 2 lines, makes 6 + 3 + 2 + 8 = 19
    // bytes.
    size_t bytes = 6 + (gpl.size() * 2 - lines) + lines + 4 * lines;  // characters, NULs, index
    EXPECT_NE(out.find("error: image larger than 65536 bytes (the text makes " + std::to_string(bytes) + " bytes in " +
                       std::to_string(lines) + " lines)"),
              std::string::npos)
        << out;
    // A find that gives 0 means that `out` begins with this text, which is stricter than
    // containing it.
    EXPECT_EQ(out.find(path("twice.txt") + ":"), 0u) << "the message starts with the file, line and column: " << out;
    EXPECT_EQ(files(), std::vector<std::string>{"twice.txt"});
}

// Every licence that the system ships, as it is: the form feeds between
// sections of the older GNU licences become empty lines (with a note), and
// two of those have a line of 82 characters, which is refused with its
// length until --wrap is given. Those that pass come back from --extract
// as they went in, the form feeds as empty lines.
TEST_F(Doxpack, EveryLicenceOfTheSystem) {
    // Counts the licences really tried, so that an empty or missing folder cannot pass as success
    // at the end.
    int tried = 0;
    for (const std::string& name : folder_names(LICENCES)) {
        std::string file = LICENCES + name;
        std::string text = read_file(file);
        if (text.empty()) continue;
        SCOPED_TRACE(name);
        ++tried;
        int form_feeds = 0;
        std::string back;
        for (const std::string& line : lines_of(text)) {
            // Only a line that holds a form feed and nothing else is counted. One inside a line of
            // text stays in the expected text as it is.
            form_feeds += line == "\f";
            std::string shown;  // tabs as the blanks up to the next multiple of 8
            for (char c : line) {
                // The width to fill depends on what is already in `shown`: after 3 characters a
                // tab adds 5 blanks, and after 8 characters it adds 8 more, up to 16.
                if (c == '\t') shown.append(8 - shown.size() % 8, ' ');
                else shown += c;
            }
            // `back` is the text expected from --extract. It gets a newline after the last line
            // too, whether or not the licence file ends with one.
            back += (line == "\f" ? "" : shown) + "\n";
        }
        bool long_line = false;
        for (const std::string& line : lines_of(text)) long_line = long_line || line.size() > 80;
        // The same output name serves for every licence, so from the second one on the run also
        // shows that an existing viewer may be replaced.
        int status = run(shell_quote(file) + " -o " + shell_quote(path("v")));
        if (long_line) {
            EXPECT_EQ(status, 1) << out;
            // The text stops after the first digit of the length, so 82 matches, as does another
            // length that begins with 8.
            EXPECT_NE(out.find("error: line longer than 80 characters (8"), std::string::npos) << out;
            // With --wrap only success is checked. The lines are broken anew, so the text could
            // not come back as it was, and the round trip below is left out.
            ASSERT_EQ(run("--wrap " + shell_quote(file) + " -o " + shell_quote(path("v"))), 0) << out;
            continue;
        }
        ASSERT_EQ(status, 0) << out;
        // The whole output is compared, so the note must be the only thing said, and a licence
        // without form feeds must pass in silence.
        if (form_feeds > 0)
            EXPECT_EQ(out, file + ": note: " + std::to_string(form_feeds) + " form feeds between lines taken as empty lines\n");
        else
            EXPECT_EQ(out, "");
        ASSERT_EQ(run("--extract " + shell_quote(path("v")) + " -o " + shell_quote(path("back.txt"))), 0) << out;
        EXPECT_TRUE(read_file(path("back.txt")) == back) << "the extracted text differs";
    }
    EXPECT_GE(tried, 10) << "the system's licences are missing";
}

// A refused character or line is named with its file, line and column, and
// every one of them is reported at once, up to a limit.
TEST_F(Doxpack, EveryRefusalOfADocumentAtOnce) {
    // Lines and columns count from 1. "  10 " is 5 characters, so the euro sign stands at 2:6. The
    // 90 x's are reported at column 81, the first one too many. "go " puts the arrow at 4:4.
    write("euro.txt", "price\n  10 \xE2\x82\xAC\n" + std::string(90, 'x') + "\ngo \xE2\x86\x92 on\n");
    EXPECT_EQ(run(shell_quote(path("euro.txt")) + " -o " + shell_quote(path("w"))), 1);
    const std::string f = path("euro.txt");
    EXPECT_EQ(out, f + ":2:6: error: character U+20AC has no code page 437 form\n" +
                       f + ":3:81: error: line longer than 80 characters (90)\n" +
                       f + ":4:4: error: character U+2192 (\xE2\x86\x92) is byte 0x1A of code page 437, the DOS end-of-file "
                           "mark, which the export and printing would carry as a control byte\n");
    std::string many;
    // 25 refused characters, one a line. The program names the first 20 and sums up the other 5,
    // which makes the 21 output lines checked below.
    for (int i = 0; i < 25; ++i) many += "\xE2\x97\x99\n";
    write("many.txt", many);
    EXPECT_EQ(run(shell_quote(path("many.txt")) + " -o " + shell_quote(path("w"))), 1);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 21) << out;
    EXPECT_NE(out.find(path("many.txt") + ":20:1: error: character U+25D9"), std::string::npos) << out;
    EXPECT_NE(out.find(path("many.txt") + ": and 5 more\n"), std::string::npos) << out;
    // The literal is split after \x1a because a hex escape takes in all hex digits that follow:
    // "\x1ab" would be read as one escape and not as the byte 0x1A and a "b".
    write("raw.437", "a\x1a" "b\r\nc\x1b\r\n");
    EXPECT_EQ(run("--cp437 " + shell_quote(path("raw.437")) + " -o " + shell_quote(path("w"))), 1);
    EXPECT_NE(out.find("raw.437:1:2: error: byte 0x1A (shown as \xE2\x86\x92) is the DOS end-of-file mark"), std::string::npos) << out;
    EXPECT_NE(out.find("raw.437:2:2: error: byte 0x1B (shown as \xE2\x86\x90) is an escape"), std::string::npos) << out;
    // None of the three refused runs may have left the output "w" behind.
    EXPECT_EQ(files(), (std::vector<std::string>{"euro.txt", "many.txt", "raw.437"}));
}

// One refused command line. The test that runs these prepares the same set of files for each, so a
// new entry can use any of them by its bare name.
struct Refusal {
    const char* name;
    // Placed after the program's name in a shell line that has first changed into the scratch
    // folder. A name such as doc.txt is therefore found there, and messages show it just as it was
    // typed. Blanks and special characters need shell quotes.
    std::string args;  // "@" stands for the scratch folder
    // 2 is for a command line that makes no sense, 1 for files, art or text that are refused. With
    // 2 the test also checks the form of the message and its pointer to the help.
    int status;
    // A part of the expected message, looked for anywhere in the output.
    const char* says;
};

// GoogleTest finds this by the argument's type and uses it to print the parameter. Without it a
// failure would show the bytes of the struct instead of the case's name.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

// Writes a copy of the built viewer with one byte changed, counted from the start of its doc_area.
// The copy is named "damaged", the name that the table of refusals uses.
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

// This table must stay below EXAMPLES: objects of one file are initialised from top to bottom, and
// entries here join EXAMPLES to their arguments. Where a message gives a position, it can be
// counted from the arguments: in 'price: 3 €' the euro sign is character 10, and in 'a|b' the bar
// is character 2. The entries with --help or --version beside a mistake fix that the mistake wins.
const Refusal REFUSALS[] = {
    {"not an embedview", "--from " + shell_quote(DOXPACK) + " doc.txt -o out", 1, "no doc_area found"},
    {"a file that is no program at all", "--from doc.txt doc.txt -o out", 1, "no doc_area found"},
    {"a damaged viewer", "--from damaged doc.txt -o out", 1, "its doc_area is damaged"},
    {"art too large", "doc.txt --closing " + shell_quote(EXAMPLES + "cleaner/cl!-al05.ans") + " -o out", 1,
     "the art is 80 columns by 25 rows; its place is 80 columns by 21 rows"},
    {"logo too large", "doc.txt --menu-logo " + shell_quote(EXAMPLES + "nail/n-silove.ans") + " -o out", 1,
     "the art is 80 columns by 34 rows; its place is 80 columns by 5 rows"},
    {"iCE art with a bright background, without --ice", "doc.txt --closing ice.ans -o out", 1,
     "bright backgrounds instead of blink (iCE colours)"},
    {"crop beyond the art", "doc.txt --closing " + shell_quote(EXAMPLES + "burps/bs-ansilove.ans") + " --crop 24 --ice -o out", 1,
     "--crop 24 lies beyond the art's 23 rows"},
    {"art that is broken", "doc.txt --closing broken.ans -o out", 1, "broken.ans:2:4: error: escape character"},
    {"a picture given as art", "doc.txt --closing logo.png -o out", 1, "logo.png: error: not a textmode file"},
    {"a missing document", "nothere.txt -o out", 1, "cannot open nothere.txt"},
    {"no output named", "doc.txt", 2, "-o VIEWER is missing"},
    {"an unknown option", "doc.txt --shiny -o out", 2, "unknown option --shiny"},
    {"crop before any art", "--crop 3 doc.txt -o out", 2, "--crop follows the art"},
    {"a crop that is no row", "doc.txt --closing x.ans --crop zero -o out", 2, "--crop needs a row number"},
    {"two documents", "doc.txt doc.txt -o out", 2, "one document only"},
    {"nothing to do", "-o out", 2, "nothing to do"},
    {"the output is the document", "doc.txt -o doc.txt", 1, "will not write doc.txt: it is the input doc.txt"},
    {"the output is the document by a hard link", "doc.txt -o hard.txt", 1, "it is the input doc.txt (the same file)"},
    {"the output is the document by a symbolic link", "doc.txt -o soft.txt", 1, "it is the input doc.txt (the same file)"},
    {"the output is the art", "doc.txt --closing art.ans -o art.ans", 1, "it is the input art.ans"},
    {"the output is the base viewer", "--from viewer doc.txt -o viewer", 1, "it is the input viewer"},
    {"a viewer replaced by its own text", "--extract viewer -o viewer", 1, "it is the input viewer"},
    {"a fileview replaced by itself", "--fileview fv --doc-name A.DOX -o fv", 1, "it is the input fv"},
    {"a folder as the output", "doc.txt -o sub", 1, "cannot write sub: it is a folder"},
    {"a symbolic link to nothing", "doc.txt -o dangling", 1, "cannot write dangling: a symbolic link to nothing"},
    {"a viewer without end", "--extract /dev/zero", 1, "/dev/zero is larger than 32 MiB, more than a built viewer can be"},
    {"a document without end", "/dev/zero -o out", 1, "/dev/zero is larger than 1 MiB, more than a document can be"},
    {"art without end", "doc.txt --closing /dev/zero -o out", 1, "/dev/zero is larger than 2 MiB, more than art can be"},
    {"art too large to read", "doc.txt --menu-logo big.ans -o out", 1, "big.ans is larger than 2 MiB"},
    {"a base viewer without end", "--from /dev/zero doc.txt -o out", 1, "larger than 32 MiB"},
    {"a BIN of part of a row", "doc.txt --closing part.bin -o out", 1, "a BIN file of 170 bytes is not a whole number of 160-byte rows"},
    {"an empty BIN", "doc.txt --closing empty.bin -o out", 1, "an empty BIN file"},
    {"a screen source of 24 rows", "doc.txt --closing short.scr -o out", 1, "the chars block has 24 rows here; 25 are needed"},
    {"--closing with --fileview", "--fileview fv --closing art.ans -o out", 2, "--closing does nothing with --fileview"},
    {"--menu-logo with --extract", "--extract viewer --menu-logo art.ans", 2, "--menu-logo does nothing with --extract"},
    {"--wrap with --extract", "--extract viewer --wrap", 2, "--wrap does nothing with --extract"},
    {"--ice with --extract", "--extract viewer --ice", 2, "--ice does nothing with --extract"},
    {"-o with --extract-screens", "--extract-screens d viewer -o out", 2, "-o does nothing with --extract-screens"},
    {"--cp437 with --fileview", "--fileview fv --cp437 --doc-name A.DOX -o out", 2, "--cp437 does nothing with --fileview"},
    {"--ice without art", "doc.txt --ice -o out", 2, "--ice does nothing without --closing or --menu-logo"},
    {"--wrap without a document", "--from viewer --closing art.ans --wrap -o out", 2, "--wrap does nothing without a document"},
    {"a repeated --closing", "doc.txt --closing art.ans --closing art.ans -o out", 2, "--closing is given twice"},
    {"a repeated --crop", "doc.txt --closing art.ans --crop 2 --crop 3 -o out", 2, "--crop is given twice for the same art"},
    {"a repeated -o", "doc.txt -o out -o out2", 2, "-o is given twice"},
    {"a repeated --from", "--from viewer --from viewer doc.txt -o out", 2, "--from is given twice"},
    {"--thanks with --fileview", "--fileview fv --thanks hi -o out", 2, "--thanks does nothing with --fileview"},
    {"--thanks with --extract", "--extract viewer --thanks hi", 2, "--thanks does nothing with --extract"},
    {"--thanks of two rows", "--thanks " + std::string(81, 'w') + " -o out", 1, "the line shows 81 characters; one row holds 80"},
    {"--thanks with a character outside code page 437", "--thanks 'price: 3 \xE2\x82\xAC' -o out", 1,
     "character U+20AC at character 10 has no code page 437 form"},
    {"--thanks with the end-of-file glyph", "--thanks 'go \xE2\x86\x92' -o out", 1, "is a control byte in code page 437"},
    {"--thanks with a bar that is no colour code", "--thanks 'a|b' -o out", 1, "'|' at character 2 begins a colour code"},
    {"--thanks with a colour beyond 16", "--thanks '|17x' -o out", 1, "two digits from 00 to 16"},
    {"a repeated --thanks", "--thanks a --thanks b -o out", 2, "--thanks is given twice"},
    {"a repeated picture key", "--fileview fv --picture F1=A.PCX --picture F1=B.PCX -o out", 2, "--picture F1 is given twice"},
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

// Doxpack is a plain test fixture, so the parameter comes in through the second base, which
// provides GetParam().
class DoxpackRefusal : public Doxpack, public ::testing::WithParamInterface<Refusal> {};

TEST_P(DoxpackRefusal, SaysWhyAndWritesNothing) {
    const Refusal& r = GetParam();
    write("doc.txt", "A short document.\n");
    // ESC is the fourth character of the second line, which gives the 2:4 in the expected message.
    write("broken.ans", "fine\r\nabc\x1b(x");
    // The length is given because the data holds NUL bytes: built from the literal alone, the
    // string would end at the first of them.
    write("logo.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0", 29));
    write("art.ans", "\x1b[1;33mart\r\n");
    write("viewer", read_file(EMBEDVIEW));
    write("fv", read_file(FILEVIEW));
    // A row is 80 cells of 2 bytes, 160 bytes, so 170 bytes are one row and 10 bytes over.
    write("part.bin", std::string(170, 'x'));
    std::string sauce(128, '\0');  // character data, ANSI, 80 columns, iCE colours
    sauce.replace(0, 7, "SAUCE00");
    // Offsets within the SAUCE record: data type at 94, file type at 95, the low byte of the width
    // at 96 and the flags at 105. The high byte of the width stays zero, which leaves 80.
    sauce[94] = 1, sauce[95] = 1, sauce[96] = 80, sauce[105] = 1;
    // The record is the last 128 bytes of the file, after the end-of-file byte that closes the
    // art. Its iCE flag turns SGR 5 on a blue background into a bright background, which the run
    // must refuse without --ice.
    write("ice.ans", "\x1b[5;44mX\x1b[0m\x1a" + sauce);
    write("empty.bin", "");
    std::string scr = read_file(std::string(DOX_TREE) + "/embedview/screens/closing.scr");
    size_t row = scr.find("\n||\n");  // one of the empty rows at the end of its chars block
    ASSERT_NE(row, std::string::npos);
    // Removes the newline and the two bars but leaves the newline after them, so the rows around
    // the gap stay apart and the block is exactly one row short: 24 instead of 25.
    write("short.scr", scr.erase(row, 3));
    // doc.txt must exist before the hard link to it can be made. The 3 MiB of big.ans are over the
    // 2 MiB that art may have.
    ASSERT_EQ(run_command("cd " + shell_quote(dir) + " && ln doc.txt hard.txt && ln -s doc.txt soft.txt && "
                          "ln -s nowhere dangling && mkdir sub && truncate -s 3M big.ans", &out), 0) << out;
    damaged_viewer(dir, 5 * 30000);
    // Taken after the last input is made. A file added to the setup below this line would count as
    // written by the program.
    std::vector<std::string> before = files();
    std::string cmd = "cd " + shell_quote(dir) + " && " + shell_quote(DOXPACK) + " " + r.args;
    EXPECT_EQ(run_command(cmd, &out), r.status) << out;
    EXPECT_NE(out.find(r.says), std::string::npos) << out;
    if (r.status == 2) {
        // One line that says what, one that points at the help.
        const std::string tail = "\nTry 'doxpack --help' for more information.\n";
        EXPECT_EQ(out.find("doxpack: "), 0u) << out;
        // The first newline must be the one that begins the tail, so the message before it is a
        // single line.
        EXPECT_EQ(out.find('\n'), out.size() - tail.size()) << out;
        // The min() keeps the start position from wrapping round when the output is shorter than
        // the tail. The comparison then starts at 0 and fails in the normal way, instead of
        // throwing.
        EXPECT_EQ(out.compare(out.size() - std::min(out.size(), tail.size()), tail.size(), tail), 0) << out;
    }
    EXPECT_EQ(files(), before) << "nothing is written";
    // The list of names cannot show a file that was overwritten in place, so the contents of the
    // document and the viewer are compared as well.
    EXPECT_EQ(read_file(path("doc.txt")), "A short document.\n");
    EXPECT_TRUE(read_file(path("viewer")) == read_file(EMBEDVIEW)) << "an input is left alone";
}

// Makes one test of each table entry, numbered by its place in the table. An entry put in the
// middle shifts the numbers of those after it.
INSTANTIATE_TEST_SUITE_P(Cases, DoxpackRefusal, ::testing::ValuesIn(REFUSALS));

// What is not a regular file is written to, never replaced: a device, a
// FIFO, standard output by its name. A symbolic link to a regular file is
// followed, as cp follows it, and the run says so.
TEST_F(Doxpack, OutputsThatAreNoRegularFiles) {
    write("doc.txt", "A short document.\n");
    ASSERT_EQ(run(shell_quote(path("doc.txt")) + " -o " + shell_quote(path("viewer"))), 0) << out;
    struct stat st;
    ASSERT_EQ(run(shell_quote(path("doc.txt")) + " -o /dev/null"), 0) << out;
    // A program that writes a new file and renames it over the output would leave a regular file
    // here when run by root.
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "/dev/null is still the device";

    // The shell gives the status of the last command of a pipeline, here cat. It is the comparison
    // of the text that shows whether doxpack did its work.
    EXPECT_EQ(run("--extract " + shell_quote(path("viewer")) + " -o /dev/stdout | cat"), 0);
    EXPECT_EQ(out, "A short document.\n");
    // Standard output that appends to a file: appended to, not replaced.
    write("log.txt", "before\n");
    EXPECT_EQ(run("--extract " + shell_quote(path("viewer")) + " -o /dev/stdout >> " + shell_quote(path("log.txt"))), 0) << out;
    // Standard output went to the log, so whatever is in `out` now could only be a message.
    EXPECT_EQ(out, "");
    EXPECT_EQ(read_file(path("log.txt")), "before\nA short document.\n");
    // Standard output that is the viewer itself.
    EXPECT_EQ(run("--extract " + shell_quote(path("viewer")) + " -o /dev/stdout 1<> " + shell_quote(path("viewer"))), 1);
    // The redirection 1<> opens the viewer for reading and writing without emptying it. With a
    // plain > the shell itself would have cut it to nothing before doxpack started.
    EXPECT_NE(out.find("will not write /dev/stdout: it is the input"), std::string::npos) << out;
    EXPECT_TRUE(read_file(path("viewer")).size() > 1000000) << "the viewer is still there";

    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    // The reader must be started first and in the background: opening a FIFO for writing waits
    // until someone opens it for reading.
    EXPECT_EQ(run_command("(cat " + shell_quote(path("fifo")) + " > " + shell_quote(path("got")) + " &) ; " + shell_quote(DOXPACK) +
                              " --extract " + shell_quote(path("viewer")) + " -o " + shell_quote(path("fifo")),
                          &out),
              0)
        << out;
    // cat may still be copying when doxpack has ended, so the test looks every 10 ms, for 5
    // seconds at most.
    for (int i = 0; i < 500 && read_file(path("got")).empty(); ++i) usleep(10000);
    EXPECT_EQ(read_file(path("got")), "A short document.\n");
    // lstat, here and for the link below, looks at the name itself and does not follow a symbolic
    // link.
    ASSERT_EQ(lstat(path("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is still a FIFO";

    write("real.txt", "old");
    // The target is relative to the link's own folder, and the message is expected to give it as a
    // full path in that folder.
    ASSERT_EQ(symlink("real.txt", path("link").c_str()), 0);
    ASSERT_EQ(run("--extract " + shell_quote(path("viewer")) + " -o " + shell_quote(path("link"))), 0) << out;
    EXPECT_EQ(out, "doxpack: " + path("link") + " is a symbolic link; written: " + path("real.txt") + "\n");
    ASSERT_EQ(lstat(path("link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    EXPECT_EQ(read_file(path("real.txt")), "A short document.\n");
}

// Output names up to the longest a folder takes; no temporary file is left,
// also when the run is ended by SIGTERM at any moment.
TEST_F(Doxpack, LongNamesAndNoTemporaryFileLeft) {
    write("doc.txt", "A short document.\n");
    // 255 bytes is the usual limit for one file name. A temporary name made by adding to the
    // output's name would break it early: 250 characters and a suffix of 6 make 256.
    for (size_t length : {246u, 250u, 255u}) {
        std::string name(length, 'n');
        ASSERT_EQ(run(shell_quote(path("doc.txt")) + " -o " + shell_quote(path(name))), 0) << length << ": " << out;
        EXPECT_EQ(files(), (std::vector<std::string>{"doc.txt", name}));
        // Cleared away so that the next length again finds only doc.txt and its own output in the
        // folder.
        std::remove(path(name).c_str());
    }
    std::string gpl = shell_quote(LICENCES + "GPL-3");
    for (int i = 0; i < 40; ++i) {
        // SIGTERM after 0 to 39 ms: before, while or after the viewer is written.
        run(shell_quote(DOXPACK) + " " + gpl + " -o " + shell_quote(path("v.bin")) + " & p=$!; sleep 0." +
            (i < 10 ? "00" : "0") + std::to_string(i) + "; kill -TERM $p; wait $p");
        std::vector<std::string> names = files();
        names.erase(std::remove(names.begin(), names.end(), "v.bin"), names.end());
        ASSERT_EQ(names, std::vector<std::string>{"doc.txt"}) << "after " << i << " ms";
        if (!read_file(path("v.bin")).empty()) {
            EXPECT_EQ(read_file(path("v.bin")).size(), read_file(EMBEDVIEW).size());
        }
    }
}

// A folder that cannot be written: the message names the output.
TEST_F(Doxpack, AFolderThatCannotBeWrittenNamesTheOutput) {
    write("doc.txt", "A short document.\n");
    // /sys refuses new files even to root; a folder without write permission
    // does so for other users.
    EXPECT_EQ(run(shell_quote(path("doc.txt")) + " -o /sys/doxpack-viewer"), 1);
    // Only the start of the message is checked, since the system's reason for refusing a file in
    // /sys is left open.
    EXPECT_EQ(out.find("doxpack: cannot write /sys/doxpack-viewer: "), 0u) << out;
    // Root is not held back by permission bits, so this part would fail for root.
    if (geteuid() != 0) {
        ASSERT_EQ(mkdir(path("ro").c_str(), 0555), 0);
        EXPECT_EQ(run(shell_quote(path("doc.txt")) + " -o " + shell_quote(path("ro/v"))), 1);
        EXPECT_EQ(out, "doxpack: cannot write " + path("ro/v") + ": Permission denied\n");
    }
}

// --from VIEWER with art and no document keeps the viewer's document; a new
// document without --closing gets the closing screen that names nothing.
TEST_F(Doxpack, ArtAloneKeepsTheDocumentAndADocumentGetsANeutralClosing) {
    ASSERT_EQ(run(shell_quote(LICENCES + "BSD") + " -o " + shell_quote(path("bsd"))), 0) << out;
    ASSERT_EQ(run("--extract-screens " + shell_quote(path("s1")) + " " + shell_quote(path("bsd"))), 0) << out;
    std::string closing = read_file(path("s1/closing.scr"));
    EXPECT_NE(closing.find("End of the document"), std::string::npos) << closing;
    EXPECT_EQ(closing.find("DoX"), std::string::npos) << closing;
    // The counterpart of the check above: the text "DoX" does stand in the built viewer's own
    // screen, so its absence from the new one means that the screen was replaced.
    ASSERT_EQ(run("--extract-screens " + shell_quote(path("s0")) + " " + shell_quote(EMBEDVIEW)), 0) << out;
    EXPECT_NE(read_file(path("s0/closing.scr")).find("DoX"), std::string::npos) << "the built viewer's own closing screen";

    ASSERT_EQ(run("--from " + shell_quote(path("bsd")) + " --closing " + shell_quote(EXAMPLES + "burps/bs-ansilove.ans") +
                  " --crop 2 -o " + shell_quote(path("bsd-art"))),
              0)
        << out;
    EXPECT_EQ(out, "") << "iCE colours without a bright background need no --ice";
    // The art went in through --from without a document being named, so the lines carried must be
    // those of the base viewer.
    EXPECT_EQ(carried(path("bsd-art")), carried(path("bsd")));
    ASSERT_EQ(run("--extract-screens " + shell_quote(path("s2")) + " " + shell_quote(path("bsd-art"))), 0) << out;
    EXPECT_NE(read_file(path("s2/closing.scr")), closing);
    // Cuts off everything before the first empty line. Two screens extracted from different
    // viewers differ in that leading comment even when the pictures are the same.
    auto body = [](const std::string& scr) { return scr.substr(scr.find("\n\n")); };  // after the comment naming the file
    // Only the closing screen was given new art, so the menu must come through unchanged.
    EXPECT_EQ(body(read_file(path("s2/menu.scr"))), body(read_file(path("s1/menu.scr"))));
}

// UTF-8 art (as character art tools write it) is read as fileview reads it,
// in code page 437: it makes the same screen as its code page 437 twin.
TEST_F(Doxpack, Utf8ArtMakesTheScreenOfItsCodePage437Twin) {
    // The same picture twice: U+2588, U+2580 and U+00F6 take three, three and two bytes here, and
    // are the single bytes 0xDB, 0xDF and 0x94 in the twin below.
    write("u.ans", "\x1b[31;44m\xe2\x96\x88\xe2\x96\x80 B\xc3\xb6rn\x1b[0m\r\n");
    write("c.ans", "\x1b[31;44m\xdb\xdf B\x94rn\x1b[0m\r\n");
    ASSERT_EQ(run(shell_quote(LICENCES + "BSD") + " --closing " + shell_quote(path("u.ans")) + " -o " + shell_quote(path("vu"))), 0) << out;
    ASSERT_EQ(run(shell_quote(LICENCES + "BSD") + " --closing " + shell_quote(path("c.ans")) + " -o " + shell_quote(path("vc"))), 0) << out;
    ASSERT_EQ(run("--extract-screens " + shell_quote(path("su")) + " " + shell_quote(path("vu"))), 0) << out;
    ASSERT_EQ(run("--extract-screens " + shell_quote(path("sc")) + " " + shell_quote(path("vc"))), 0) << out;
    // The two viewers have different names, so the comment at the top of their screens is left out
    // of the comparison.
    auto body = [](const std::string& scr) { return scr.substr(scr.find("\n\n")); };
    EXPECT_EQ(body(read_file(path("su/closing.scr"))), body(read_file(path("sc/closing.scr"))));
}

// Art that blinks without a SAUCE record gets a hint about --ice.
TEST_F(Doxpack, BlinkingArtWithoutSauceGetsAHint) {
    // The art is made on the spot with ImageMagick and libcaca, 80 columns by 5 rows, which is
    // exactly the room that the menu logo has.
    ASSERT_EQ(run_command("convert rose: " + shell_quote(path("rose.png")) + " && img2txt -f ansi -W 80 -H 5 " +
                              shell_quote(path("rose.png")) + " > " + shell_quote(path("rose.ans")),
                          &out),
              0)
        << out;
    write("doc.txt", "A short document.\n");
    ASSERT_EQ(run(shell_quote(path("doc.txt")) + " --menu-logo " + shell_quote(path("rose.ans")) + " -o " + shell_quote(path("v"))), 0)
        << out;
    EXPECT_EQ(out, "doxpack: " + path("rose.ans") +
                       ": note: the art blinks (ESC[5m) and has no SAUCE record to say whether it was drawn with iCE "
                       "colours; if it was, --ice shows bright backgrounds instead of blinking\n");
    // With --ice the question in the note is answered, so the same art must now pass without a
    // word. The option may stand before the art, unlike --crop, which must follow it.
    ASSERT_EQ(run(shell_quote(path("doc.txt")) + " --ice --menu-logo " + shell_quote(path("rose.ans")) + " -o " + shell_quote(path("v"))), 0)
        << out;
    EXPECT_EQ(out, "");
}

TEST_F(Doxpack, HelpAndVersionGoToStandardOutput) {
    // Standard error goes to a file of its own here, so that `out` holds standard output alone and
    // the two can be checked apart.
    EXPECT_EQ(run_command("(" + shell_quote(DOXPACK) + " --help 2>" + shell_quote(path("err")) + ")", &out), 0);
    EXPECT_EQ(out.find("usage: doxpack"), 0u) << out;
    EXPECT_NE(out.find("--menu-logo ART"), std::string::npos);
    EXPECT_EQ(read_file(path("err")), "");
    std::string help = out;
    // Each step begins one past the newline just found. The walk relies on the help ending with a
    // newline, which brings `at` to the size of the text and ends the loop.
    for (size_t at = 0, end; at < help.size(); at = end + 1) {
        end = help.find('\n', at);
        EXPECT_LE(end - at, 80u) << "a help line wider than a terminal: " << help.substr(at, end - at);
    }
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
    // --crop belongs to the art named before it, so the 30 applies to the closing screen and the
    // logo is used whole.
    ASSERT_EQ(run("--closing " + shell_quote(EXAMPLES + "burps/bs-alove.ans") + " --crop 30 --menu-logo " +
                  shell_quote(path("rose.ans")) + " " + shell_quote(LICENCES + "Apache-2.0") + " -o " + shell_quote(path("art-viewer"))),
              0)
        << out;
    // Both passes write to the same doc.txt and screens folder. The art viewer must stay last,
    // because the checks after the loop read the screens that the final pass left.
    for (const std::string& original : {std::string(EMBEDVIEW), path("art-viewer")}) {
        SCOPED_TRACE(original);
        std::string scr = path("screens");
        ASSERT_EQ(run("--extract " + shell_quote(original) + " -o " + shell_quote(path("doc.txt"))), 0) << out;
        ASSERT_EQ(run("--extract-screens " + shell_quote(scr) + " " + shell_quote(original)), 0) << out;
        // Rebuilt on the plain built viewer, not on the original, so whatever the original had of
        // its own must come from the extracted text and screens. Here --crop 7 goes with menu.scr.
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
    // The first line is 76 characters long. With " screen," it would have 84, over the limit of
    // 80, so the break falls before that word and the blank there is dropped.
    EXPECT_EQ(carried(path("v")), (std::vector<std::string>{
                                       "A line that goes on for quite a while, well past the eightieth column of the",
                                       "screen, and then some."}));

    write("box.437", "\xC9\xCD\xBB\r\n\xC8\xCD\xBC\r\n");
    ASSERT_EQ(run("--cp437 " + shell_quote(path("box.437")) + " -o " + shell_quote(path("b"))), 0) << out;
    // The carriage returns of the input are gone: they count as part of the line end and are not
    // carried.
    EXPECT_EQ(carried(path("b")), (std::vector<std::string>{"\xC9\xCD\xBB", "\xC8\xCD\xBC"}));
    ASSERT_EQ(run("--extract " + shell_quote(path("b"))), 0) << out;
    // Without -o the text goes to standard output, and as UTF-8: each of these box characters is
    // one byte in the viewer and three here.
    EXPECT_EQ(out, "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\n\xE2\x95\x9A\xE2\x95\x90\xE2\x95\x9D\n");
    ASSERT_EQ(run("--extract " + shell_quote(path("b")) + " --cp437"), 0) << out;
    // With --cp437 the original bytes come back, but with plain newlines in place of the CR LF
    // pairs that went in.
    EXPECT_EQ(out, "\xC9\xCD\xBB\n\xC8\xCD\xBC\n");
}

}  // namespace
