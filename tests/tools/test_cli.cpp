// The two tools as programs: exit status, messages, and no partial output.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/command.h"
#include "tests/common/files.h"

namespace {

// Runs the two command-line tools as separate processes and checks what a caller sees: the exit
// status, the messages and the files left on disk. A test writes its input into the fixture's
// directory, calls run() and then looks at err, read() or files(). GoogleTest builds a new fixture
// object for each test, so tests share neither the directory nor err. Within one test both carry
// over, and err describes only the last run, so a message has to be checked before the next call.
class ToolRun : public ::testing::Test {
protected:
    TempDir dir{"tools"};
    std::string err;  // what the last run wrote

    std::string path(const char* name) const { return dir.file(name); }
    // A failed ASSERT_TRUE returns from this helper only: the test counts as failed, but its body
    // goes on.
    void write(const char* name, const std::string& content) const { ASSERT_TRUE(dir.write(name, content)); }
    std::string read(const char* name) const { return dir.read(name); }
    // Runs the tool with arguments; its output and errors go to `err`.
    int run(const std::string& tool, const std::vector<std::string>& args) {
        std::string cmd = shell_quote(tool);
        for (const auto& a : args) cmd += " " + shell_quote(a);
        return run_command(cmd, &err);
    }
    std::vector<std::string> files() const { return dir.names(); }
};

// 819 lines of 75 characters and a last line of `last`: 65,531 + last bytes.
std::string text_of_size_65531_plus(int last) {
    std::string t;
    // CR LF adds nothing to the image: a line costs 75 bytes, a NUL and a 4-byte index entry, so
    // 819 * 80 = 65,520.
    for (int i = 0; i < 819; ++i) t += std::string(75, 'k') + "\r\n";
    return t + std::string(last, 'e') + "\r\n";
}

TEST_F(ToolRun, MkimageWritesTheSource) {
    write("doc.txt", text_of_size_65531_plus(5));
    EXPECT_EQ(run(MKIMAGE, {path("doc.txt"), path("doc_area.cpp")}), 0) << err;
    EXPECT_NE(read("doc_area.cpp").find("const uint8_t doc_area[210016] ="), std::string::npos);
    EXPECT_EQ(files(), (std::vector<std::string>{"doc.txt", "doc_area.cpp"}));
}

TEST_F(ToolRun, MkimageRefusesAndLeavesNoOutput) {
    struct Refused {
        std::string text;
        const char* where;  // ":line:column: error:"
    };
    const Refused refused[] = {
        {text_of_size_65531_plus(6), ":820:6: error: image larger than 65536 bytes"},
        {"fine\nnot\xE2\x82\xAC", ":2:4: error: character U+20AC"},
        {std::string("a\0b", 3), ":1:2: error: NUL"},
        {std::string(81, 'w'), ":1:81: error: line longer than 80"},
    };
    for (const Refused& r : refused) {
        write("doc.txt", r.text);
        EXPECT_EQ(run(MKIMAGE, {path("doc.txt"), path("doc_area.cpp")}), 1);
        EXPECT_NE(err.find(path("doc.txt") + r.where), std::string::npos) << err;
        EXPECT_EQ(files(), (std::vector<std::string>{"doc.txt"}));
    }
}

TEST_F(ToolRun, MkimageKeepsAnOldOutputWhenRefusing) {
    write("doc_area.cpp", "old");
    // Columns count after tab expansion: "tab" and the tab fill 1 to 8, "then " fills 9 to 13, so
    // the bad byte is at 14.
    write("doc.txt", "tab\tthen \x01");
    EXPECT_EQ(run(MKIMAGE, {path("doc.txt"), path("doc_area.cpp")}), 1);
    EXPECT_EQ(read("doc_area.cpp"), "old");
    EXPECT_NE(err.find(":1:14: error: character U+0001"), std::string::npos) << err;
}

TEST_F(ToolRun, MkimageReportsInputAndOutputFailures) {
    EXPECT_EQ(run(MKIMAGE, {path("absent.txt"), path("out.cpp")}), 1);
    EXPECT_NE(err.find("cannot open " + path("absent.txt")), std::string::npos) << err;
    write("doc.txt", "x\n");
    EXPECT_EQ(run(MKIMAGE, {path("doc.txt"), path("no/such/dir/out.cpp")}), 1);
    EXPECT_NE(err.find(path("no/such/dir/out.cpp")), std::string::npos) << err;
    // A missing argument gives status 2; a file that cannot be read or written gives 1.
    EXPECT_EQ(run(MKIMAGE, {path("doc.txt")}), 2);
}

TEST_F(ToolRun, PackscrWritesOrRefuses) {
    std::string rows;
    for (int i = 0; i < 25; ++i) rows += "||\n";
    // substr(3) drops one "||" line, so the text row and 24 empty ones make 25. The length 29 is
    // two start colours, 'h', 'i' and 25 row codes.
    write("ok.scr", "colour W 15 0\nchars\n|hi|\n" + rows.substr(3) + "colours\n|W|\n" + rows.substr(3));
    EXPECT_EQ(run(PACKSCR, {"tiny", path("ok.scr"), path("ok.cpp")}), 0) << err;
    EXPECT_NE(read("ok.cpp").find("const uint16_t tiny_len = 29;"), std::string::npos) << read("ok.cpp");

    write("bad.scr", "colour W 15 0\nchars\n|hi|\n" + rows.substr(3) + "colours\n|Q|\n" + rows.substr(3));
    EXPECT_EQ(run(PACKSCR, {"tiny", path("bad.scr"), path("bad.cpp")}), 1);
    EXPECT_NE(err.find(path("bad.scr") + ":29: error:"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(path("bad.cpp")));
    EXPECT_EQ(run(PACKSCR, {"not-a-name", path("ok.scr"), path("x.cpp")}), 2);
}

}  // namespace
