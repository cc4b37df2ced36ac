// The P action: the question, the pieces of 255 bytes through the end mark
// sent to the printer stream (a file named by DOX_PRINTER), and Esc between
// two pieces.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "fv_test.h"
#include "platform/printer_dest.h"

using fvt::Doc;

namespace {

class FvPrint : public ::testing::Test {
protected:
    TempDir dir;
    std::string out;
    // The size of the printer file each time printing looked at the keyboard.
    std::vector<long> sizes_at_look;
    // Keys to push at the look with that number (1-based).
    std::vector<std::pair<size_t, std::string>> keys_at_look;

    void SetUp() override {
        headless_reset();
        out = dir.file("printer.out");
        setenv("DOX_PRINTER", out.c_str(), 1);
        headless_set_wait_hook([this](unsigned) {
            if (fvt::message_line() != "Printing document...Press ESC to abort") return;
            struct stat st;
            sizes_at_look.push_back(stat(out.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0);
            for (const auto& [look, keys] : keys_at_look)
                if (look == sizes_at_look.size()) headless_push_text(keys);
        });
    }
    void TearDown() override {
        pc_printer_finish();  // an aborted print leaves its job open
        headless_set_wait_hook(nullptr);
        unsetenv("DOX_PRINTER");
    }
    std::string printed() const { return read_file(out); }
};

// The pieces sent, from the file sizes seen before each piece.
std::vector<long> pieces(const std::vector<long>& sizes, long final_size) {
    std::vector<long> p;
    for (size_t i = 1; i < sizes.size(); ++i) p.push_back(sizes[i] - sizes[i - 1]);
    if (!sizes.empty() && final_size > sizes.back()) p.push_back(final_size - sizes.back());
    return p;
}

struct PieceCase {
    const char* name;
    std::string doc;
    std::string sent;
    std::vector<long> pieces;
};

std::string filler(size_t n) {
    std::string s;
    for (size_t i = 0; s.size() < n; ++i) s += (i % 40 == 39) ? std::string("\r\n") : std::string(1, 'a' + i % 26);
    s.resize(n);
    return s;
}

const std::vector<PieceCase>& piece_cases() {
    static const std::vector<PieceCase> cases = {
        {"600 bytes ending with the end mark", filler(599) + "\x0c", filler(599) + "\x0c", {255, 255, 90}},
        {"end mark as the 255th byte", filler(254) + "\x0c", filler(254) + "\x0c", {255}},
        {"end mark as the 256th byte", filler(255) + "\x0c", filler(255) + "\x0c", {255, 1}},
        {"bytes after the end mark are not sent", filler(300) + "\x0c" + "never sent\r\n",
         filler(300) + "\x0c", {255, 46}},
        {"no end mark: the end of the data stands for it", filler(10), filler(10) + "\x0c", {11}},
        {"empty document", "", "\x0c", {1}},
    };
    return cases;
}

TEST_F(FvPrint, SendsPiecesThroughTheEndMark) {
    for (const PieceCase& c : piece_cases()) {
        SCOPED_TRACE(c.name);
        std::remove(out.c_str());
        sizes_at_look.clear();
        Doc doc(c.doc);
        fv.doc_pos = fv_text_end();  // whatever is shown, the print starts at the top
        headless_push_text("y");
        fv_print();
        std::string got = printed();
        EXPECT_EQ(got, c.sent);
        EXPECT_EQ(pieces(sizes_at_look, static_cast<long>(got.size())), c.pieces);
        EXPECT_EQ(fvt::message_line(), "");
        EXPECT_EQ(fv.doc_pos, fv_text_end());
    }
}

TEST_F(FvPrint, TheQuestionTakesOnlyYesOrNo) {
    struct Case {
        const char* name;
        std::string keys;
        bool prints;
    };
    const Case cases[] = {
        {"n", "n", false},
        {"N", "N", false},
        {"Y after other keys", std::string("x\x1b\r") + "Y", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(out.c_str());
        Doc doc("text\r\n\x0c");
        headless_push_ext(SCAN_DOWN);  // an extended key is ignored too
        headless_push_text(c.keys);
        fv_print();
        EXPECT_EQ(printed(), c.prints ? std::string("text\r\n\x0c") : std::string());
        EXPECT_EQ(fvt::message_line(), "");
        EXPECT_EQ(headless_keys_left(), 0u);
    }
}

TEST_F(FvPrint, QuestionIsShownOnTheMessageLine) {
    Doc doc("text\r\n\x0c");
    EXPECT_THROW(fv_print(), HeadlessStop);  // waits for the answer
    EXPECT_EQ(fvt::message_line(), "Are you sure you want to print the document? [Y/N]:");
    for (int cell = 243; cell <= 316; ++cell) EXPECT_EQ(pc_text_attr(cell), 0x0C) << cell;
}

TEST_F(FvPrint, EscBetweenPiecesStopsAndIsTakenOut) {
    Doc doc(filler(1000) + "\x0c");
    keys_at_look = {{2, "\x1b"}};  // pressed while the first piece was sent
    headless_push_text("py");
    // The key loop: P, Y, printing; then it waits for a key again. Had the
    // Esc reached it, the program would have ended with status 0.
    try {
        fv_key_loop();
    } catch (const HeadlessStop& stop) {
        EXPECT_TRUE(stop.out_of_keys);
    }
    EXPECT_EQ(printed(), filler(255));
    EXPECT_EQ(fvt::message_line(), "");
}

TEST_F(FvPrint, OtherKeyStaysQueuedAndHidesAnEscBehindIt) {
    Doc doc(filler(1000) + "\x0c");
    keys_at_look = {{1, std::string("x\x1b")}};
    headless_push_text("py");
    int status = -2;
    try {
        fv_key_loop();
    } catch (const HeadlessStop& stop) {
        status = stop.status;
    }
    // The whole document was printed, then the loop got x (ignored) and Esc.
    EXPECT_EQ(printed(), filler(1000) + "\x0c");
    EXPECT_EQ(status, 0);
}

TEST_F(FvPrint, PrinterFailureEndsPrintingQuietly) {
    // A folder cannot be written to: the first write fails.
    setenv("DOX_PRINTER", dir.path().c_str(), 1);
    Doc doc(filler(1000) + "\x0c");
    headless_push_text("y");
    fv_print();
    EXPECT_EQ(fvt::message_line(), "");
    EXPECT_EQ(sizes_at_look.size(), 1u);  // one piece tried, no second
}

}  // namespace
