// The printer's destinations: the bytes that reach a file, a device, a
// command and the spooler's client, when the printer says it is not ready,
// and where a print job begins and ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "platform/printer_dest.h"
#include "tests/common/command.h"
#include "tests/common/files.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

bool ready(uint8_t status) {
    // No time-out, I/O error or paper-out bit; selected and not busy.
    return (status & 0x29) == 0 && (status & 0x90) == 0x90;
}
bool not_ready(uint8_t status) { return (status & 0x08) != 0; }

long send(const std::string& bytes) { return pc_prn_write(bytes.data(), bytes.size()); }

// A document of n bytes holding every byte value but the form feed, which
// ends it.
std::string document(size_t n) {
    std::string doc;
    for (size_t i = 0; doc.size() + 1 < n; ++i)
        if (i % 256 != 12) doc += static_cast<char>(i % 256);
    return doc + '\f';
}

// Sends a document in pieces of 255 bytes; false at the first piece that
// does not go out whole.
bool send_in_pieces(const std::string& doc) {
    for (size_t at = 0; at < doc.size(); at += 255) {
        std::string piece = doc.substr(at, 255);
        if (send(piece) != static_cast<long>(piece.size())) return false;
    }
    return true;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The spooler's client programs as stand-ins: lpstat answers for the
// destinations "fakeq" (accepting) and "stopped" (not accepting), with
// FAKE_DEFAULT as the default destination, and in another language unless
// LC_ALL is C; lp keeps its arguments and its input next to itself.
const char* FAKE_LPSTAT = R"(#!/bin/sh
if [ "${LC_ALL:-}" = C ]; then
  acc="accepting requests since Mon 01 Jan"; nacc="not accepting requests since Mon 01 Jan -"
  def="system default destination:"
else
  acc="akzeptiert Anfragen seit Mo 01 Jan"; nacc="akzeptiert keine Anfragen seit Mo 01 Jan -"
  def="Standardziel des Systems:"
fi
case "$1" in
-d) if [ -n "${FAKE_DEFAULT:-}" ]; then echo "$def $FAKE_DEFAULT"; else echo "no system default destination"; fi ;;
-a) case "$2" in
    fakeq) echo "fakeq $acc" ;;
    stopped) echo "stopped $nacc" ;;
    *) echo "lpstat: Invalid destination name in list \"$2\"." >&2; exit 1 ;;
    esac ;;
*) exit 1 ;;
esac
)";
const char* FAKE_LP = R"(#!/bin/sh
here=$(dirname "$0")
printf '%s\n' "$*" > "$here/lp-args"
exec cat > "$here/lp-data"
)";

class PrinterTest : public ::testing::Test {
protected:
    TempDir tmp{"printer"};
    const fs::path dir = tmp.path();

    void SetUp() override {
        unsetenv("DOX_PRINTER");
        unsetenv("FAKE_DEFAULT");
        // No parallel port and no spooler unless a test provides them.
        pc_printer_set_probe_paths((dir / "no-lp0").c_str(), (dir / "no-tools").c_str());
    }

    void TearDown() override {
        pc_printer_finish();
        pc_printer_set_probe_paths(nullptr, nullptr);
        unsetenv("DOX_PRINTER");
        unsetenv("FAKE_DEFAULT");
    }

    // A setting with {dir} standing for the test's folder.
    void use(const std::string& setting) {
        setenv("DOX_PRINTER", replace_all(setting, "{dir}", dir.string()).c_str(), 1);
    }

    void install_fake_spooler(const char* default_dest) {
        fs::create_directory(dir / "tools");
        ASSERT_TRUE(write_file(dir / "tools" / "lpstat", FAKE_LPSTAT));
        ASSERT_TRUE(write_file(dir / "tools" / "lp", FAKE_LP));
        fs::permissions(dir / "tools" / "lpstat", fs::perms::owner_all);
        fs::permissions(dir / "tools" / "lp", fs::perms::owner_all);
        setenv("FAKE_DEFAULT", default_dest, 1);
        pc_printer_set_probe_paths((dir / "no-lp0").c_str(), (dir / "tools").c_str());
    }
};

TEST_F(PrinterTest, FileGetsBytesAppendedUntranslated) {
    fs::path out = dir / "printer.txt";
    ASSERT_TRUE(write_file(out, "before\n"));
    use(out.string());
    EXPECT_TRUE(ready(pc_bios_printer_status(0)));
    EXPECT_TRUE(ready(pc_bios_printer_init(0)));
    std::string doc = document(600);
    EXPECT_EQ(send(doc.substr(0, 100)), 100);
    EXPECT_EQ(send(doc.substr(100)), 500);
    EXPECT_EQ(send("second\n\r\f"), 9);
    EXPECT_EQ(read_file(out), "before\n" + doc + "second\n\r\f");
}

TEST_F(PrinterTest, FileNotThereYetIsReadyAndMadeByTheFirstWrite) {
    fs::path out = dir / "new.txt";
    use(out.string());
    EXPECT_TRUE(ready(pc_bios_printer_status(0)));
    EXPECT_FALSE(fs::exists(out)) << "asking for the status must not create the file";
    EXPECT_EQ(send("\rline\n\r\f"), 8);
    EXPECT_EQ(read_file(out), "\rline\n\r\f");
}

TEST_F(PrinterTest, OnlyTheFirstPortIsConnected) {
    use((dir / "printer.txt").string());
    EXPECT_TRUE(ready(pc_bios_printer_status(0)));
    EXPECT_TRUE(not_ready(pc_bios_printer_status(1)));
    EXPECT_TRUE(not_ready(pc_bios_printer_init(2)));
}

struct NotReadyCase {
    const char* name;
    const char* setting;
};

TEST_F(PrinterTest, DestinationsThatAreNotReadyGetNothing) {
    const NotReadyCase cases[] = {
        {"missing folder", "{dir}/missing/out.txt"},
        {"a folder", "{dir}"},
        {"path through a file", "{dir}/plain/out.txt"},
        {"FIFO without a reader", "{dir}/fifo"},
        {"missing device", "/dev/dox-no-such-printer"},
        {"missing program", "|dox-no-such-program -P office"},
        {"missing program run by the shell", "|dox-no-such-program > {dir}/shell-out"},
        {"empty command", "|  "},
        {"spooler without its programs", "cups:office"},
        {"default spooler without its programs", "cups"},
    };
    ASSERT_TRUE(write_file(dir / "plain", "x"));
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    for (const NotReadyCase& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.setting);
        EXPECT_TRUE(not_ready(pc_bios_printer_status(0)));
        EXPECT_TRUE(not_ready(pc_bios_printer_init(0)));
        EXPECT_EQ(send("\rline\n\r\f"), -1);
        EXPECT_FALSE(fs::exists("/dev/dox-no-such-printer"));
        EXPECT_FALSE(fs::exists(dir / "missing"));
        EXPECT_EQ(read_file(dir / "plain"), "x");
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (entry.is_regular_file() && entry.path().filename() != "plain") {
                EXPECT_EQ(entry.file_size(), 0u) << entry.path();
            }
        }
    }
}

TEST_F(PrinterTest, DeviceGetsBytesUntranslated) {
    // A FIFO stands for the device; its reader is this test.
    fs::path fifo = dir / "lp";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    use(fifo.string());
    EXPECT_TRUE(ready(pc_bios_printer_status(0)));
    EXPECT_TRUE(ready(pc_bios_printer_init(0)));
    std::string doc = document(1000);
    EXPECT_TRUE(send_in_pieces(doc));
    std::string got(2000, '\0');
    ssize_t n = read(reader, got.data(), got.size());
    close(reader);
    ASSERT_GE(n, 0);
    got.resize(static_cast<size_t>(n));
    EXPECT_EQ(got, doc);
}

TEST_F(PrinterTest, DeviceWriteErrorIsReported) {
    struct Case {
        const char* device;
        long result;
    };
    const Case cases[] = {{"/dev/null", 8}, {"/dev/full", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        use(c.device);
        EXPECT_TRUE(ready(pc_bios_printer_status(0)));  // both open for writing
        EXPECT_EQ(send("\rline\n\r\f"), c.result);
    }
}

TEST_F(PrinterTest, CommandGetsEveryByte) {
    struct Case {
        const char* name;
        std::string setting;
        size_t size;
    };
    // Plain words cannot hold a blank, and the build folder may have some:
    // those cases run the reader through a link in the test's folder.
    fs::create_symlink(PRN_SLOW_READER, dir / "reader");
    const std::string reader = "{dir}/reader";
    const Case cases[] = {
        {"through the shell", "|cat > {dir}/out", 3000},
        {"plain words", "|" + reader + " {dir}/out 4096 0", 3000},
        {"slow reader", "|" + reader + " {dir}/out 512 300", 200000},
        {"quoted program path", "|" + shell_quote(PRN_SLOW_READER) + " {dir}/out 4096 0", 3000},
        {"the shell's exec", "|exec " + reader + " {dir}/out 4096 0", 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.setting);
        EXPECT_TRUE(ready(pc_bios_printer_status(0)));
        std::string doc = document(c.size);
        EXPECT_TRUE(send_in_pieces(doc));
        // The job ended with the form feed: the command has finished.
        EXPECT_EQ(read_file(dir / "out"), doc);
    }
}

TEST_F(PrinterTest, CommandThatFailsEndsTheJobWithAnError) {
    struct Case {
        const char* name;
        const char* setting;
    };
    const Case cases[] = {
        {"exits before reading all", "|head -c 10"},
        {"fails at the end", "|sh -c 'cat > /dev/null; exit 3'"},
        // The shell ends at once but leaves its input open in a sleeper.
        {"ends, input held open", "|sh -c 'exec 3<&0; sleep 600 <&3 3<&- & echo $! > {dir}/sleeper; exit 0'"},
    };
    std::string doc = document(1 << 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.setting);
        EXPECT_EQ(send(doc), -1);
        sigset_t pending, blocked;
        sigpending(&pending);
        pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
        EXPECT_FALSE(sigismember(&pending, SIGPIPE));
        EXPECT_FALSE(sigismember(&blocked, SIGPIPE));
    }
    // The write gave up on the ended shell without waiting for its sleeper.
    pid_t sleeper = std::atoi(read_file(dir / "sleeper").c_str());
    ASSERT_GT(sleeper, 0);
    EXPECT_EQ(kill(sleeper, 0), 0) << "the sleeper is still running";
    kill(sleeper, SIGTERM);
}

TEST_F(PrinterTest, FormFeedAfterAFailedWriteStartsNoJob) {
    use("|sh -c 'head -c 10 > {dir}/out'");
    std::string doc = document(1 << 20);
    doc.pop_back();  // no form feed: the job would go on
    EXPECT_EQ(send(doc), -1);
    EXPECT_EQ(send("\f"), -1);
    EXPECT_EQ(read_file(dir / "out"), doc.substr(0, 10));
    EXPECT_EQ(send("abc\f"), 4);
    EXPECT_EQ(read_file(dir / "out"), "abc\f");
}

TEST_F(PrinterTest, JobEndsAtAFinalFormFeedOrAtTheEnd) {
    // One run of the command per job: it writes END when its input ends.
    use("|sh -c 'cat >> {dir}/out; echo END >> {dir}/out'");
    EXPECT_EQ(send("a\fb"), 3);
    EXPECT_EQ(read_file(dir / "out").find("END"), std::string::npos);
    EXPECT_EQ(send("c\f"), 2);
    EXPECT_EQ(read_file(dir / "out"), "a\fbc\fEND\n");
    EXPECT_EQ(send("d"), 1);
    EXPECT_EQ(read_file(dir / "out").rfind("END"), 5u) << "the second job has not ended";
    pc_printer_finish();
    EXPECT_EQ(read_file(dir / "out"), "a\fbc\fEND\ndEND\n");
}

TEST_F(PrinterTest, SplitsPlainCommandsIntoWords) {
    struct Case {
        const char* text;
        std::vector<std::string> words;  // empty with shell: needs the shell
        bool shell;
    };
    const Case cases[] = {
        {"lpr -P office", {"lpr", "-P", "office"}, false},
        {"  lpr\t-o media=A4  ", {"lpr", "-o", "media=A4"}, false},
        {"/usr/bin/lp -d caf\xc3\xa9 -n 2", {"/usr/bin/lp", "-d", "caf\xc3\xa9", "-n", "2"}, false},
        {"lp user@host:631,x%y+z", {"lp", "user@host:631,x%y+z"}, false},
        {"", {}, false},
        {" \t ", {}, false},
        {"cat > out", {}, true},
        {"lpr -T 'a b'", {}, true},
        {"lpr -T \"a\"", {}, true},
        {"LANG=C lpr", {}, true},
        {"lpr $HOME", {}, true},
        {"lpr `date`", {}, true},
        {"lpr a\\ b", {}, true},
        {"lpr;date", {}, true},
        {"lpr|cat", {}, true},
        {"lpr &", {}, true},
        {"~/bin/print", {}, true},
        {"lpr *.txt", {}, true},
        {"lpr # note", {}, true},
        {"lpr (x)", {}, true},
        {"lpr {a,b}", {}, true},
        {"lpr!", {}, true},
        {"lpr\nx", {}, true},
        // The shell's own words run in the shell: no program has the name.
        {"exec lpr -P office", {}, true},
        {"command lp", {}, true},
        {"time lp", {}, true},
        {"executor -x", {"executor", "-x"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        char* words[8];
        int n = pc_printer_split_words(text.data(), words, 8);
        if (c.shell) {
            EXPECT_EQ(n, -1);
            EXPECT_EQ(text, c.text) << "a text for the shell stays as it is";
            continue;
        }
        ASSERT_EQ(n, static_cast<int>(c.words.size()));
        for (int i = 0; i < n; ++i) EXPECT_EQ(words[i], c.words[static_cast<size_t>(i)]);
    }
    std::string many = "w w w w w w w w w";  // nine words for eight places
    char* words[8];
    EXPECT_EQ(pc_printer_split_words(many.data(), words, 8), -1);
}

TEST_F(PrinterTest, SpoolerGetsUtf8TextAndItsDestination) {
    install_fake_spooler("fakeq");
    struct Case {
        const char* setting;
        bool is_ready;
        const char* lp_args;  // null: lp must not run
    };
    const Case cases[] = {
        {"cups:fakeq", true, "-t printer_test -d fakeq"},
        {"cups", true, "-t printer_test"},
        {"cups:stopped", false, nullptr},
        {"cups:nope", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        fs::remove(dir / "tools" / "lp-args");
        use(c.setting);
        EXPECT_EQ(ready(pc_bios_printer_status(0)), c.is_ready);
        EXPECT_EQ(not_ready(pc_bios_printer_init(0)), !c.is_ready);
        if (!c.lp_args) continue;
        // A framed box in code page 437, a smiley, a tab, a sharp s and a
        // zero byte (shown as a blank); the page controls stay bytes.
        std::string doc = "\r\xC9\xCD\xCD\xBB\n\r\xBA\x01\t\xBA\n\r\xC8\xCD\xCD\xBC\n\r\xE1\x00!\n\r\f"s;
        EXPECT_EQ(send(doc), static_cast<long>(doc.size()));
        EXPECT_EQ(read_file(dir / "tools" / "lp-args"), std::string(c.lp_args) + "\n");
        EXPECT_EQ(read_file(dir / "tools" / "lp-data"),
                  "\r\u2554\u2550\u2550\u2557\n\r\u2551\u263A\t\u2551\n\r\u255A\u2550\u2550\u255D\n\r\u00DF !\n\r\f");
    }
}

TEST_F(PrinterTest, WithoutSettingPortThenSpoolerDefault) {
    enum Expect { NONE, PORT, SPOOLER };
    struct Case {
        const char* name;
        bool port_present;
        const char* spooler_default;  // null: no spooler programs
        Expect expect;
    };
    const Case cases[] = {
        {"port wins", true, "fakeq", PORT},
        {"spooler default", false, "fakeq", SPOOLER},
        {"spooler without default", false, "", NONE},
        {"nothing", false, nullptr, NONE},
    };
    const std::string box = "\r\xDA\xBF\n\r\f";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directory(dir);
        if (c.spooler_default) install_fake_spooler(c.spooler_default);
        fs::path port = dir / "lp0";
        if (c.port_present) {
            ASSERT_TRUE(write_file(port, ""));
        }
        pc_printer_set_probe_paths(port.c_str(), (dir / (c.spooler_default ? "tools" : "no-tools")).c_str());
        unsetenv("DOX_PRINTER");
        EXPECT_EQ(ready(pc_bios_printer_status(0)), c.expect != NONE);
        EXPECT_EQ(send(box), c.expect == NONE ? -1 : static_cast<long>(box.size()));
        EXPECT_EQ(read_file(port), c.expect == PORT ? box : "");
        EXPECT_EQ(read_file(dir / "tools" / "lp-data"), c.expect == SPOOLER ? "\r\u250C\u2510\n\r\f" : "");
    }
}

}  // namespace
