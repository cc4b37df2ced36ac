// fileview with a file named on the command line, run whole on the headless
// PC: real files of the machine (licence texts, a UTF-8 README, ANSI art of
// the independent renderer's examples), files written here (BIN, XBin, an
// NFO in code page 437), standard input through a pipe, and the files that
// are no documents. What is shown, searched and printed is checked against
// the file's text as other tools of the system read it.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>

#include "fv_test.h"
#include "tests/common/ansi_art.h"
#include "tests/common/command.h"
#include "tests/common/window_pictures.h"

namespace {

const std::string kBanner = "\r\nTrelvane Viewer v1.0 programmed by Corvanth\r\n\r\nLoading doc file...\r\n\r\n";
const std::string EXAMPLES = "/usr/share/doc/ansilove/examples";

int run(const std::string& command) {
    std::string out;
    return run_command(command, &out);
}

// Runs fileview on `path` with the keys (text; "\x01P" style pairs are not
// needed here) queued, in a child; the keys running out ends the run.
fvt::RunResult run_named(const std::string& dir, const std::string& path, const std::string& keys = "",
                         const std::function<std::string()>& after = {}) {
    return fvt::run_child(dir, [&] {
        headless_push_text(keys);
        fv.file_name = path.c_str();
        fv_main();
    }, after);
}

std::string screen_row(const fvt::RunResult& r, int row, int c1 = 1, int c2 = 80) {
    std::string s;
    for (int c = c1; c <= c2; ++c) s.push_back(static_cast<char>(r.screen[2 * ((row - 1) * 80 + c - 1)]));
    return s;
}
uint8_t screen_attr(const fvt::RunResult& r, int row, int col) { return r.screen[2 * ((row - 1) * 80 + col - 1) + 1]; }

std::string trim(std::string s) { return fvt::trim_right(std::move(s)); }

// The lines of a text as the system's own tools make them for an 80-column
// screen: tabs expanded, long lines folded, a form feed ending its line
// (one at the end of a line ends only that line).
std::vector<std::string> system_lines(const std::string& path) {
    std::string text =
        command_output("sed 's/\\f$//; s/\\f/\\n/g' " + shell_quote(path) + " | expand -t 8 | fold -w 80");
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos) nl = text.size();
        lines.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    return lines;
}

class FvNamed : public ::testing::Test {
protected:
    TempDir dir{"fv-named"};
    std::string printer;
    void SetUp() override {
        printer = dir.file("printer.out");
        setenv("DOX_PRINTER", printer.c_str(), 1);
    }
    void TearDown() override { unsetenv("DOX_PRINTER"); }
};

TEST_F(FvNamed, LicenceTextShownSearchedAndPrinted) {
    const std::string path = "/usr/share/common-licenses/LGPL-2.1";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not on this machine";
    std::vector<std::string> lines = system_lines(path);
    // The file has form feeds on lines of their own: page breaks, each an
    // empty line.
    ASSERT_GT(lines.size(), 40u);

    fvt::RunResult r = run_named(dir.path(), path);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.console, kBanner);
    EXPECT_EQ(screen_row(r, 2, 14, 25), "LGPL-2.1    ");
    for (int row = 7; row <= 21; ++row) {
        EXPECT_EQ(trim(screen_row(r, row)), lines[row - 7]) << "row " << row;
        EXPECT_EQ(screen_attr(r, row, 80), 0x1F);
    }

    // Search: the first line holding the word comes to the top, in yellow.
    const std::string word = "Preamble";
    size_t want = 0;
    while (want < lines.size() && lines[want].find(word) == std::string::npos) ++want;
    ASSERT_LT(want, lines.size());
    r = run_named(dir.path(), path, "S" + word + "\r");
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(trim(screen_row(r, 4, 4, 77)), "Search again? [Y/N]:");
    for (int row = 7; row <= 21; ++row)
        EXPECT_EQ(trim(screen_row(r, row)), want + row - 7 < lines.size() ? lines[want + row - 7] : "") << row;
    EXPECT_EQ(screen_attr(r, 7, 1), 0x0E);

    // Print: the lines in code page 437 with CR LF, the end mark last.
    r = run_named(dir.path(), path, "Py");
    ASSERT_TRUE(r.ended);
    std::string expect;
    for (const std::string& l : lines) expect += l + "\r\n";
    EXPECT_TRUE(read_file(printer) == expect + "\x0c") << "the printed text differs";
}

// A README of /usr/share/doc in UTF-8 with characters beyond ASCII, some of
// them without a code page 437 form, unpacked here.
std::string utf8_readme(const TempDir& dir, std::string* name) {
    const std::string out = dir.file("readme.txt");
    const std::string pick =
        "for f in /usr/share/doc/*/README*.gz /usr/share/doc/*/*.md.gz; do "
        "  [ -f \"$f\" ] || continue; gzip -dc \"$f\" > " + shell_quote(out) + " 2>/dev/null || continue; "
        "  /usr/bin/python3 -c 'import sys; t=open(sys.argv[1],\"rb\").read(); t.decode(\"utf-8\"); "
        "sys.exit(0 if max(t, default=0) > 127 and 26 not in t and 0 not in t and 12 not in t else 1)' "
        + shell_quote(out) + " && { echo \"$f\"; exit 0; }; done; exit 1";
    *name = trim(command_output(pick));
    while (!name->empty() && name->back() == '\n') name->pop_back();
    return name->empty() ? std::string() : out;
}

TEST_F(FvNamed, Utf8ReadmeInCodePage437WithTheStandInsCounted) {
    std::string source;
    const std::string path = utf8_readme(dir, &source);
    if (path.empty()) GTEST_SKIP() << "no UTF-8 README with characters beyond ASCII in /usr/share/doc";
    SCOPED_TRACE(source);
    // Python's own code page 437 codec, with '?' for what it cannot encode
    // (it has no glyphs for the control bytes, which a README does not use).
    const std::string script =
        "import sys\n"
        "t = open(sys.argv[1], encoding='utf-8').read().replace('\\r\\n', '\\n').replace('\\r', '\\n')\n"
        "if t.startswith('\\ufeff'): t = t[1:]\n"
        "out = b''; bad = 0\n"
        "lines = t.split('\\n')\n"
        "if lines[-1] == '': lines.pop(); end = True\n"
        "else: end = False\n"
        "for i, l in enumerate(lines):\n"
        "    l = l.expandtabs(8)\n"
        "    parts = [l[k:k + 80] for k in range(0, len(l), 80)] or ['']\n"
        "    for j, p in enumerate(parts):\n"
        "        for ch in p:\n"
        "            try: out += ch.encode('cp437')\n"
        "            except UnicodeEncodeError: out += b'?'; bad += 1\n"
        "        if j + 1 < len(parts) or i + 1 < len(lines) or end: out += b'\\r\\n'\n"
        "sys.stdout.buffer.write(b'%d\\n' % bad + out + b'\\x0c')\n";
    ASSERT_TRUE(dir.write("conv.py", script));
    std::string expected = command_output("/usr/bin/python3 " + shell_quote(dir.file("conv.py")) + " " + shell_quote(path));
    size_t nl = expected.find('\n');
    ASSERT_NE(nl, std::string::npos);
    const long bad = std::stol(expected.substr(0, nl));
    expected = expected.substr(nl + 1);

    fvt::RunResult r = run_named(dir.path(), path, "Py");
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(screen_row(r, 2, 14, 25), "README.TXT  ");
    EXPECT_TRUE(read_file(printer) == expected) << "the printed text differs";
    std::string message = trim(screen_row(r, 4, 4, 77));
    if (bad > 0) {
        r = run_named(dir.path(), path);
        char want[96];
        std::snprintf(want, sizeof want, "%ld character%s without a code page 437 form shown as ?", bad,
                      bad == 1 ? "" : "s");
        EXPECT_EQ(trim(screen_row(r, 4, 4, 77)), want);
    }
}

TEST_F(FvNamed, NfoInCodePage437WithBoxCharacters) {
    ASSERT_TRUE(dir.write("box.txt", "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\n\xe2\x95\x91\tx\xe2\x95\x91\n"
                                     "\xe2\x95\x9a\xe2\x95\x90\xe2\x95\x9d\n"));
    const std::string nfo = dir.file("release.nfo");
    ASSERT_EQ(run("iconv -f UTF-8 -t CP437 " + shell_quote(dir.file("box.txt")) + " > " + shell_quote(nfo) +
                          " && printf '\\032' >> " + shell_quote(nfo)),
              0);
    fvt::RunResult r = run_named(dir.path(), nfo);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(screen_row(r, 2, 14, 25), "RELEASE.NFO ");
    EXPECT_EQ(screen_row(r, 7, 1, 3), "\xc9\xcd\xbb");
    EXPECT_EQ(screen_row(r, 8, 1, 11), "\xba       x\xba ");
    EXPECT_EQ(screen_row(r, 9, 1, 3), "\xc8\xcd\xbc");
    EXPECT_EQ(trim(screen_row(r, 10)), "") << "the DOS end of file ends the text";
}

TEST_F(FvNamed, StandardInputThroughAPipe) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string text = "from a pipe\nsecond line\n";
    ASSERT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fds[1]);
    fvt::RunResult r = fvt::run_child(dir.path(), [&] {
        dup2(fds[0], 0);
        fv.file_name = "-";
        fv_main();
    });
    close(fds[0]);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(screen_row(r, 2, 14, 25), "-           ");
    EXPECT_EQ(trim(screen_row(r, 7)), "from a pipe");
    EXPECT_EQ(trim(screen_row(r, 8)), "second line");
}

TEST_F(FvNamed, WhatIsNoDocumentEndsBeforeTheScreenIsTouched) {
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    std::string png(dir.file("logo.png"));
    ASSERT_TRUE(write_file(png, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0", 29)));
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {"/bin/ls", "/bin/ls: not a textmode file\r\n"},
        {png, png + ": not a textmode file\r\n"},
        {dir.file("missing.txt"), dir.file("missing.txt") + ": No such file or directory\r\n"},
        {dir.path(), dir.path() + ": is a folder, not a file\r\n"},
        {dir.file("fifo"), dir.file("fifo") + ": is a FIFO, not a file (a pipe is read with -)\r\n"},
        {"/dev/zero", "/dev/zero: is a device, not a file\r\n"},
    };
    for (const Case& c : cases) {
        fvt::RunResult r = run_named(dir.path(), c.path);
        ASSERT_TRUE(r.ended) << c.path;
        EXPECT_EQ(r.status, 255) << c.path;
        EXPECT_EQ(r.console, kBanner + c.message);
        EXPECT_FALSE(r.screen_taken) << c.path;
    }
}

// Files larger than the first MiB that fileview looks at before it shows a
// large text, of the other kinds: each is read and shown as a small one is,
// or refused.
TEST_F(FvNamed, LargeFilesOfOtherKinds) {
    const size_t big = 2u << 20;
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    png.resize(big, '\0');
    std::string utf8, ansi;
    while (utf8.size() < big) utf8 += "Gr\xc3\xbc\xc3\x9f" "e aus K\xc3\xb6ln\n";
    // (Rows of many sequences: art of up to 4000 rows is read.)
    std::string resets;
    for (int i = 0; i < 200; ++i) resets += "\x1b[0m";
    while (ansi.size() < big) ansi += "\x1b[1;31mRED\x1b[0m plain" + resets + "\r\n";
    ASSERT_TRUE(dir.write("big.png", png));
    ASSERT_TRUE(dir.write("big-utf8.txt", utf8));
    ASSERT_TRUE(dir.write("big.ans", ansi));

    fvt::RunResult r = run_named(dir.path(), dir.file("big.png"));
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.console, kBanner + dir.file("big.png") + ": not a textmode file\r\n");
    EXPECT_FALSE(r.screen_taken);

    r = run_named(dir.path(), dir.file("big-utf8.txt"));
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(trim(screen_row(r, 7)), "Gr\x81\xe1" "e aus K\x94ln");

    r = run_named(dir.path(), dir.file("big.ans"));
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(trim(screen_row(r, 7)), "RED plain") << r.console;
    EXPECT_EQ(screen_attr(r, 7, 1) & 0x0F, 0x0C);  // bright red
    EXPECT_EQ(screen_attr(r, 7, 5) & 0x0F, 0x07);
}

TEST_F(FvNamed, TooLargeForMemory) {
    ASSERT_TRUE(dir.write("big.txt", std::string(200000, 'x')));
    fvt::RunResult r = fvt::run_child(dir.path(), [&] {
        pc_set_memory_limit_for_test(100000 + (1u << 20));
        fv.file_name = "big.txt";
        fv_main();
    });
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.console, kBanner + "Not enough memory available\r\n");
    EXPECT_FALSE(r.screen_taken);
}

// The memory rule says what failed when it cannot measure the memory, and
// takes the memory cgroups' limits, from the leaf up.
class FvMemoryRule : public FvNamed {
protected:
    fvt::RunResult run_doc(size_t size, const std::function<void()>& before) {
        std::string doc(size, 'x');
        doc += "\r\n\x0c";
        EXPECT_TRUE(dir.write("TORVAST.DOX", doc));
        return fvt::run_child(dir.path(), [&] {
            before();
            fv_main();
        });
    }
};

TEST_F(FvMemoryRule, UnreadableMeminfoIsNamed) {
    fvt::RunResult r = run_doc(100, [] { pc_set_memory_sources_for_test("/nonexistent/meminfo", nullptr, nullptr); });
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.console, kBanner + "Cannot read /nonexistent/meminfo: No such file or directory\r\n");
    ASSERT_TRUE(dir.write("meminfo", "MemTotal: 1000 kB\n"));
    const std::string no_line = dir.file("meminfo");
    r = run_doc(100, [&] { pc_set_memory_sources_for_test(no_line.c_str(), nullptr, nullptr); });
    EXPECT_EQ(r.console, kBanner + no_line + " does not say how much memory is available\r\n");
}

TEST_F(FvMemoryRule, NoFileDescriptorLeftIsNamed) {
    fvt::RunResult r = run_doc(100, [] {
        // Room for the document's descriptor and none more.
        int lowest = dup(0);
        close(lowest);
        struct rlimit rl = {static_cast<rlim_t>(lowest + 1), static_cast<rlim_t>(lowest + 1)};
        setrlimit(RLIMIT_NOFILE, &rl);
    });
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.console, kBanner + "Cannot read /proc/meminfo: Too many open files\r\n");
}

TEST_F(FvMemoryRule, CgroupLimitsFromTheLeafUp) {
    // A version 1 memory controller with 4 MiB at the leaf, and a version 2
    // tree whose parent allows 6 MiB with 1 MiB used.
    const std::string tree = dir.file("cg");
    ASSERT_EQ(run("mkdir -p " + shell_quote(tree + "/memory/a/b") + " " + shell_quote(tree + "/unified/x/y")), 0);
    ASSERT_TRUE(write_file(tree + "/memory/a/b/memory.limit_in_bytes", "4194304\n"));
    ASSERT_TRUE(write_file(tree + "/memory/a/b/memory.usage_in_bytes", "0\n"));
    ASSERT_TRUE(write_file(tree + "/memory/a/memory.limit_in_bytes", "9223372036854771712\n"));
    ASSERT_TRUE(write_file(tree + "/unified/x/y/memory.max", "max\n"));
    ASSERT_TRUE(write_file(tree + "/unified/x/memory.max", "3145728\n"));
    ASSERT_TRUE(write_file(tree + "/unified/x/memory.current", "1048576\n"));
    ASSERT_TRUE(write_file(dir.file("v1"), "5:pids:/a\n4:memory:/a/b\n0::/\n"));
    ASSERT_TRUE(write_file(dir.file("v2"), "0::/x/y\n"));
    struct Case {
        const char* list;
        size_t size;
        bool loads;
    };
    // The rule keeps 1 MiB for the allocator and needs 64 KiB for pictures.
    const Case cases[] = {
        {"v1", 2u << 20, true}, {"v1", 3u << 20, false}, {"v2", 900u << 10, true}, {"v2", 1u << 20, false},
    };
    for (const Case& c : cases) {
        const std::string list = dir.file(c.list);
        fvt::RunResult r = run_doc(c.size, [&] { pc_set_memory_sources_for_test(nullptr, list.c_str(), tree.c_str()); });
        ASSERT_TRUE(r.ended);
        EXPECT_EQ(r.status, c.loads ? -1 : 255) << c.list << " " << c.size;
        if (!c.loads) {
            EXPECT_EQ(r.console, kBanner + "Not enough memory available\r\n");
        }
    }
}

// ANSI art: the cells over the whole screen (Tab) drawn by the independent
// renderer, against its own drawing of the file.
struct ArtCase {
    const char* file;
    const char* message;
};

TEST_F(FvNamed, AnsiArtAsTheIndependentRendererDrawsIt) {
    const ArtCase cases[] = {
        {"/burps/bs-alove.ans", "ansilove by burps"},
        {"/nail/n-silove.ans", "ansilove by nail"},
        {"/cleaner/cl!-al05.ans", "Ansilove - September 207 by Cleaner"},
    };
    if (!std::filesystem::exists(EXAMPLES) || run("ansilove -v") != 0)
        GTEST_SKIP() << "ansilove and its examples are not installed";
    for (const ArtCase& c : cases) {
        const std::string path = EXAMPLES + c.file;
        SCOPED_TRACE(path);
        fvt::RunResult r = run_named(dir.path(), path);
        ASSERT_TRUE(r.ended);
        EXPECT_EQ(trim(screen_row(r, 4, 4, 77)), c.message);
        r = run_named(dir.path(), path, "\t");
        ASSERT_TRUE(r.ended);
        ASSERT_EQ(r.screen.size(), 4000u);
        wt::Image ours = wt::ansilove(dir.path(), r.screen.data());
        const std::string png = dir.file("art.png");
        ASSERT_EQ(run("ansilove -q -b 9 -o " + shell_quote(png) + " " + shell_quote(path)), 0);
        wt::Image theirs = wt::magick(png);
        ASSERT_GT(ours.w, 0);
        ASSERT_GT(theirs.w, 0);
        EXPECT_EQ(wt::differing_cells(ours, 0, 0, theirs, 0, 0), std::set<int>());
        // The text area shows the same first rows in their colours.
        fvt::RunResult area = run_named(dir.path(), path, "\t\t");
        ASSERT_TRUE(area.ended);
        EXPECT_EQ(screen_row(area, 2, 8, 12), "FILE:");
        for (int row = 0; row < 15; ++row)
            for (int col = 1; col <= 80; ++col)
                ASSERT_EQ(area.screen[2 * ((row + 6) * 80 + col - 1) + 1], r.screen[2 * (row * 80 + col - 1) + 1])
                    << "row " << row + 7 << " col " << col;
    }
}

// What bit 7 meant when the run stopped: "intensity" or "blink", as the
// PC's BIOS holds it and as the device was last shown it.
std::string blink_state() {
    return std::string(pc_bios_blink() ? "blink" : "intensity") + "/" +
           (headless_shown_intensity() ? "intensity" : "blink");
}

// Art that asks for bright backgrounds shows them: the cells keep bit 7
// and the PC shows it as the background's intensity while the art is on
// the screen; art that does not ask keeps the blink. Leaving puts blink
// back.
TEST_F(FvNamed, IceColoursSwitchTheBlinkBitToIntensity) {
    const std::string art = "\x1b[0;5;44;33mX\x1b[0;104;37mY\x1b[0m\r\n";
    const struct {
        const char* name;
        std::string bytes;
        uint8_t attr_x, attr_y;  // the cells' attributes on the full screen
        const char* state;       // while shown
    } cases[] = {
        {"ice.ans", art + ansi_art::sauce(true), 0x96, 0x97, "intensity/intensity"},
        {"blink.ans", art + ansi_art::sauce(false), 0x96, 0x97, "blink/blink"},
        // Without SAUCE the bright background asked for by 104 decides.
        {"bare.ans", art, 0x96, 0x97, "intensity/intensity"},
        {"plain.ans", "\x1b[0;5;44;33mX\x1b[0;44;37mY\x1b[0m\r\n", 0x96, 0x17, "blink/blink"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(dir.write(c.name, c.bytes));
        fvt::RunResult r = run_named(dir.path(), c.name, "\t", blink_state);
        ASSERT_TRUE(r.ended);
        EXPECT_EQ(r.note, c.state);
        EXPECT_EQ(r.screen[0], 'X');
        EXPECT_EQ(r.screen[1], c.attr_x);
        EXPECT_EQ(r.screen[3], c.attr_y);
        // In the text area too, and the same after a picture's mode sets.
        r = run_named(dir.path(), c.name, "", blink_state);
        EXPECT_EQ(r.note, c.state);
        EXPECT_EQ(screen_attr(r, 7, 1), c.attr_x);
        r = run_named(dir.path(), c.name, "\x1b", blink_state);
        ASSERT_TRUE(r.ended);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.note, "blink/blink") << "the end leaves the PC as found";
    }
}

// iCE art of a whole screen (every background with and without bit 7)
// over the whole screen, against the independent renderer's drawing of the
// file in its iCE colours; and an example of that renderer's whose SAUCE
// record carries the flag.
TEST_F(FvNamed, IceArtAsTheIndependentRendererDrawsIt) {
    if (run("ansilove -v") != 0) GTEST_SKIP() << "ansilove is not installed";
    int bright = 0;
    for (int i = 0; i < 2000; ++i) bright += (ansi_art::screen_attr(i) & 0x80) != 0;
    ASSERT_TRUE(dir.write("screen.ans", ansi_art::screen() + ansi_art::sauce(true)));
    fvt::RunResult r = run_named(dir.path(), "screen.ans", "\t", blink_state);
    ASSERT_TRUE(r.ended);
    ASSERT_EQ(r.screen.size(), 4000u);
    EXPECT_EQ(r.note, "intensity/intensity");
    int shown_bright = 0;
    for (int i = 0; i < 2000; ++i) shown_bright += (r.screen[2 * i + 1] & 0x80) != 0;
    EXPECT_EQ(shown_bright, bright);
    const wt::Image ours = wt::ansilove(dir.path(), r.screen.data(), 1, true);
    const std::string png = dir.file("art.png");
    ASSERT_EQ(run("ansilove -q -i -b 9 -o " + shell_quote(png) + " " + shell_quote(dir.file("screen.ans"))), 0);
    const wt::Image theirs = wt::magick(png);
    ASSERT_GT(ours.w, 0);
    ASSERT_GT(theirs.w, 0);
    EXPECT_EQ(wt::differing_cells(ours, 0, 0, theirs, 0, 0), std::set<int>());

    const std::string example = EXAMPLES + "/burps/bs-ansilove.ans";
    if (!std::filesystem::exists(example)) return;
    r = run_named(dir.path(), example, "\t", blink_state);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.note, "intensity/intensity") << "its SAUCE record asks for iCE colours";
}

TEST_F(FvNamed, ArtSearchedAndPrintedByItsCharacters) {
    ASSERT_TRUE(dir.write("two.ans", "\x1b[1;33;44mfirst row\x1b[0m\r\n\x1b[32msecond \x1b[31mneedle\r\nthird\r\n"));
    fvt::RunResult r = run_named(dir.path(), "two.ans", "Sneedle\r");
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(trim(screen_row(r, 7)), "second needle");
    for (int col = 1; col <= 80; ++col) EXPECT_EQ(screen_attr(r, 7, col), 0x0E) << col;
    EXPECT_EQ(trim(screen_row(r, 8)), "third");
    EXPECT_EQ(screen_attr(r, 8, 1), 0x04) << "red goes on in the next row";

    r = run_named(dir.path(), "two.ans", "Sneedle\ryNSabsent\r");
    EXPECT_EQ(trim(screen_row(r, 4, 4, 77)), "String not found!");

    r = run_named(dir.path(), "two.ans", "Py");
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(read_file(printer), "first row\r\nsecond needle\r\nthird\r\n\x0c");
    // Before any key: the first row in its colours.
    r = run_named(dir.path(), "two.ans");
    EXPECT_EQ(screen_attr(r, 7, 1), 0x1E);  // bright yellow on blue
    EXPECT_EQ(screen_attr(r, 8, 1), 0x02);
    EXPECT_EQ(screen_attr(r, 8, 8), 0x04);
}

TEST_F(FvNamed, BinAndXBinWithTheirWidths) {
    // BIN of 160 columns (SAUCE file type 80), two rows: the area shows the
    // first 80 columns.
    std::string bin;
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 160; ++col) {
            bin.push_back(static_cast<char>(col < 80 ? 'A' + row : 'Z'));
            bin.push_back(static_cast<char>(0x10 + (col % 15) + 1));
        }
    std::string sauce(128, '\0');
    sauce.replace(0, 7, "SAUCE00");
    sauce[94] = 5;
    sauce[95] = 80;
    ASSERT_TRUE(dir.write("wide.bin", bin + "\x1a" + sauce));
    fvt::RunResult r = run_named(dir.path(), "wide.bin");
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(screen_row(r, 7), std::string(80, 'A'));
    EXPECT_EQ(screen_row(r, 8), std::string(80, 'B'));
    EXPECT_EQ(screen_attr(r, 7, 3), 0x13);
    EXPECT_EQ(trim(screen_row(r, 9)), "");
    // Right moves 8 columns at a time, never beyond the art's last 80.
    r = fvt::run_child(dir.path(), [&] {
        for (int i = 0; i < 12; ++i) headless_push_ext(SCAN_RIGHT);
        fv.file_name = "wide.bin";
        fv_main();
    });
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(screen_row(r, 7), std::string(80, 'Z'));
    r = fvt::run_child(dir.path(), [&] {
        headless_push_ext(SCAN_RIGHT);
        headless_push_ext(SCAN_RIGHT);
        headless_push_ext(SCAN_LEFT);
        fv.file_name = "wide.bin";
        fv_main();
    });
    EXPECT_EQ(screen_row(r, 7), std::string(72, 'A') + std::string(8, 'Z'));

    // XBin of 4 by 3 cells, compressed: a run of one character in one
    // attribute per row.
    std::string xb("XBIN\x1a\x04\x00\x03\x00\x10\x04", 11);
    xb += std::string("\xc3" "a\x4f", 3) + std::string("\xc3" "b\x2e", 3) + std::string("\xc3" "c\x1d", 3);
    ASSERT_TRUE(dir.write("small.xb", xb));
    r = run_named(dir.path(), "small.xb");
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(screen_row(r, 2, 14, 25), "SMALL.XB    ");
    EXPECT_EQ(screen_row(r, 7, 1, 5), "aaaa ");
    EXPECT_EQ(screen_row(r, 9, 1, 4), "cccc");
    EXPECT_EQ(screen_attr(r, 8, 1), 0x2E);
    EXPECT_EQ(screen_attr(r, 8, 5), 0x07);
}

}  // namespace
