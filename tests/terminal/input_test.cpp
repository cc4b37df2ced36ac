// The terminal's input decoder: bytes as terminals send them, in one read
// or several, and the key presses and mouse motion that the PC gets.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/terminal/term.h"

namespace {

// What the decoder delivered, one entry a key ("key CH SCAN") or a mouse
// motion ("mouse DX DY").
std::vector<std::string> events;

std::string key(uint8_t ch, uint8_t scan) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "key %02X %02X", ch, scan);
    return buf;
}
std::string ext(uint8_t scan) { return key(0, scan); }
std::string chr(char c) { return key(static_cast<uint8_t>(c), us_scan_code(static_cast<uint8_t>(c))); }
std::string alt(char c) { return key(0, us_scan_code(static_cast<uint8_t>(c))); }
std::string mouse(int dx, int dy) { return "mouse " + std::to_string(dx) + " " + std::to_string(dy); }
const std::string ESC = key(KEY_ESC, SCAN_ESC);

void on_key(uint8_t ch, uint8_t scan) { events.push_back(key(ch, scan)); }
void on_mouse(int dx, int dy) { events.push_back(mouse(dx, dy)); }

// One read from the terminal, and the time until the next one (the wait
// in between ends early, as the presenter's does, when a lone ESC is due).
struct Read {
    std::string bytes;
    int then_ms = 0;
};

class Decoder : public ::testing::Test {
protected:
    void SetUp() override {
        input_reset();
        input_set_sink({on_key, on_mouse});
        events.clear();
        clock_ = 1000;
    }
    void TearDown() override {
        input_set_sink({nullptr, nullptr});
        input_reset();
    }
    // Feeds the reads as the presenter does and returns what came out.
    std::vector<std::string> run(const std::vector<Read>& reads) {
        for (const Read& r : reads) {
            input_set_clock(clock_);
            input_feed(reinterpret_cast<const uint8_t*>(r.bytes.data()), r.bytes.size());
            int left = r.then_ms;
            while (left > 0) {
                int due = input_pending_ms(clock_);
                int step = due > 0 && due < left ? due : left;
                clock_ += static_cast<uint64_t>(step);
                left -= step;
                input_set_clock(clock_);
                if (input_pending_ms(clock_) == 0) input_flush_pending();
            }
        }
        return events;
    }
    uint64_t clock_ = 0;
};

struct Case {
    const char* name;
    std::string bytes;  // arriving in one read, then a quiet 100 ms
    std::vector<std::string> want;
};

const std::vector<Case>& whole_read_cases() {
    static const std::vector<Case> cases = {
        {"a letter", "a", {chr('a')}},
        {"capital and digit", "Z9", {chr('Z'), chr('9')}},
        {"Enter", "\r", {key(KEY_ENTER, SCAN_ENTER)}},
        {"Tab", "\t", {key(9, SCAN_TAB)}},
        {"Delete key of the terminal is Backspace", "\x7f", {key(KEY_BACKSPACE, SCAN_BACKSPACE)}},
        {"Ctrl-H is Backspace", "\x08", {key(KEY_BACKSPACE, SCAN_BACKSPACE)}},
        {"Ctrl-Space gives 0", std::string(1, '\0'), {key(0, SCAN_CTRL_2)}},
        {"Ctrl-X", "\x18", {key(KEY_CTRL_X, us_scan_code(KEY_CTRL_X))}},
        {"cursor keys", "\x1b[A\x1b[B\x1b[C\x1b[D", {ext(SCAN_UP), ext(SCAN_DOWN), ext(SCAN_RIGHT), ext(SCAN_LEFT)}},
        {"application cursor keys", "\x1bOA\x1bOD", {ext(SCAN_UP), ext(SCAN_LEFT)}},
        {"Home and End, three spellings", "\x1b[H\x1bOF\x1b[1~\x1b[8~",
         {ext(SCAN_HOME), ext(SCAN_END), ext(SCAN_HOME), ext(SCAN_END)}},
        {"editing keys", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {ext(SCAN_INS), ext(SCAN_DEL), ext(SCAN_PGUP), ext(SCAN_PGDN)}},
        {"F1-F4 as SS3", "\x1bOP\x1bOS", {ext(SCAN_F1), ext(SCAN_F4)}},
        {"F5-F10 as CSI ~", "\x1b[15~\x1b[17~\x1b[21~", {ext(SCAN_F5), ext(SCAN_F6), ext(SCAN_F10)}},
        {"Linux console F1 and F5", "\x1b[[A\x1b[[E", {ext(SCAN_F1), ext(SCAN_F5)}},
        {"F1-F4 as CSI 1 P to S", "\x1b[1P\x1b[1Q\x1b[1R\x1b[1S", {ext(SCAN_F1), ext(SCAN_F2), ext(SCAN_F3), ext(SCAN_F4)}},
        {"keypad Enter in application mode is Enter", "\x1bOM", {key(KEY_ENTER, SCAN_ENTER)}},
        {"keys around a sequence", "a\x1b[Ab", {chr('a'), ext(SCAN_UP), chr('b')}},
        {"an unknown sequence is dropped whole", "\x1b[99~x", {chr('x')}},
        {"an unknown SS3 is dropped whole", "\x1bOzx", {chr('x')}},
        {"two Escs: the first stands alone", "\x1b\x1b", {ESC, ESC}},
        {"UTF-8 letter", "\xc3\xa9", {key(0x82, SCAN_NONE)}},
        {"a name with a letter beyond ASCII, as a PC keyboard gave it", "Bj\xc3\xb6rn",
         {chr('B'), chr('j'), key(0x94, SCAN_NONE), chr('r'), chr('n')}},
        {"UTF-8 box corner", "\xe2\x94\x8c", {key(0xDA, SCAN_NONE)}},
        {"UTF-8 without a code page 437 glyph", "\xe2\x82\xact", {chr('t')}},
        {"mouse: the first report only places it", "\x1b[<35;10;5M", {}},
        {"mouse motion in mickeys", "\x1b[<35;10;5M\x1b[<35;12;4M", {mouse(16, -8)}},
        {"mouse press and release move nothing", "\x1b[<35;3;3M\x1b[<0;3;3M\x1b[<0;3;3m", {mouse(0, 0), mouse(0, 0)}},
        {"wheel up and down", "\x1b[<64;1;1M\x1b[<65;1;1M", {mouse(0, -8), mouse(0, 8)}},
        // Alt: ESC and a key at once is that key with Alt, an extended key.
        {"Alt+S", "\x1bs", {alt('s')}},
        {"Alt+Shift+S", "\x1bS", {alt('S')}},
        {"Alt+digit", "\x1b" "1", {alt('1')}},
        {"Alt+Enter", "\x1b\r", {alt('\r')}},
        {"Alt+Backspace", "\x1b\x7f", {key(0, SCAN_BACKSPACE)}},
        {"Alt with a letter of no PC key", "\x1b\xc3\xa9" "x", {chr('x')}},
        {"Alt with a stray byte, then a letter", "\x1b\x80\xc3\xa9", {key(0x82, SCAN_NONE)}},
        // A byte that cannot be UTF-8 is dropped alone.
        {"stray lead byte, then Enter", "\xe9\r", {key(KEY_ENTER, SCAN_ENTER)}},
        {"stray continuation byte", "\x80" "a", {chr('a')}},
        {"byte never in UTF-8", "\xff" "a\xc0" "b", {chr('a'), chr('b')}},
        {"unfinished character, then a whole one", "\xc3\xc3\xa9", {key(0x82, SCAN_NONE)}},
        {"unfinished character, then a sequence", "\xe2\x94\x1b[A", {ext(SCAN_UP)}},
        // String sequences, whenever they come, are consumed whole.
        {"OSC colour reply ended by ST", "\x1b]11;rgb:ffff/ffff/ffff\x1b\\q", {chr('q')}},
        {"OSC ended by BEL", "\x1b]0;title\aq", {chr('q')}},
        {"DCS reply", "\x1bP1$r0m\x1b\\q", {chr('q')}},
        {"APC graphics reply", "\x1b_Gi=31;OK\x1b\\q", {chr('q')}},
        {"PM and SOS", "\x1b^private\x1b\\\x1bXstart\x1b\\q", {chr('q')}},
        {"ESC ESC inside a string", "\x1b]ab\x1b\x1b\\q", {chr('q')}},
        {"a string cut off by a key sequence", "\x1b]abc\x1b[A", {ext(SCAN_UP)}},
        // Control sequences of any length, and both kinds of mouse report.
        {"device attributes reply", "\x1b[?62;4;22cq", {chr('q')}},
        {"pixel size reply", "\x1b[4;600;800tq", {chr('q')}},
        {"X10 mouse report is no typing", "\x1b[M#ab", {}},
        {"X10 mouse motion", "\x1b[MC!!\x1b[MC#\"", {mouse(16, 8)}},
        {"X10 wheel", "\x1b[M`!!", {mouse(0, -8)}},
        {"control sequence of 300 bytes", "\x1b[" + std::string(300, '1') + "pq", {chr('q')}},
        {"long sequence of parameters", "\x1b[" + std::string(100, ';') + "~q", {chr('q')}},
        {"SGR report with a final that is no mouse", "\x1b[<1;2;3pq", {chr('q')}},
        {"a control byte inside a sequence", "\x1b[1\r", {key(KEY_ENTER, SCAN_ENTER)}},
    };
    return cases;
}

TEST_F(Decoder, WholeReads) {
    for (const Case& c : whole_read_cases()) {
        SetUp();
        EXPECT_EQ(run({{c.bytes, 100}}), c.want) << c.name;
    }
}

// A terminal's bytes may be cut anywhere by the link: every cut into two
// reads close together gives the same keys.
TEST_F(Decoder, ReadsSplitAnywhere) {
    for (const Case& c : whole_read_cases())
        for (size_t cut = 1; cut < c.bytes.size(); ++cut) {
            SetUp();
            EXPECT_EQ(run({{c.bytes.substr(0, cut), 5}, {c.bytes.substr(cut), 100}}), c.want)
                << c.name << ", cut after " << cut;
        }
}

// Byte by byte, each a millisecond after the one before.
TEST_F(Decoder, ReadsOfOneByte) {
    for (const Case& c : whole_read_cases()) {
        SetUp();
        std::vector<Read> reads;
        for (char b : c.bytes) reads.push_back({std::string(1, b), 1});
        reads.push_back({"", 100});
        EXPECT_EQ(run(reads), c.want) << c.name;
    }
}

TEST_F(Decoder, LoneEscActsAfterItsDelay) {
    input_set_clock(clock_);
    input_feed(reinterpret_cast<const uint8_t*>("\x1b"), 1);
    EXPECT_TRUE(events.empty());
    int delay = input_pending_ms(clock_);
    EXPECT_GT(delay, 0);
    EXPECT_LE(delay, 100);  // Esc must still feel immediate
    EXPECT_EQ(input_pending_ms(clock_ + delay - 1), 1);
    EXPECT_EQ(input_pending_ms(clock_ + delay), 0);
    input_flush_pending();
    EXPECT_EQ(events, std::vector<std::string>{ESC});
    EXPECT_EQ(input_pending_ms(clock_ + delay), -1);  // nothing waits any more
}

TEST_F(Decoder, NothingPendingWithoutAnEsc) {
    input_set_clock(clock_);
    input_feed(reinterpret_cast<const uint8_t*>("ab"), 2);
    EXPECT_EQ(input_pending_ms(clock_), -1);
}

TEST_F(Decoder, SequenceBrokenByTheDelay) {
    const struct {
        const char* name;
        std::vector<Read> reads;
        std::vector<std::string> want;
    } cases[] = {
        {"rest within the delay", {{"\x1b", 10}, {"[A", 100}}, {ext(SCAN_UP)}},
        {"rest after the delay", {{"\x1b", 40}, {"[A", 100}}, {ESC, chr('['), chr('A')}},
        {"Esc, wait, Esc", {{"\x1b", 40}, {"\x1b", 40}}, {ESC, ESC}},
        {"stalled sequence dropped after its longer wait", {{"\x1b[1", 1100}, {"x", 100}}, {chr('x')}},
        {"Alt: the rest within the delay", {{"\x1b", 10}, {"s", 100}}, {alt('s')}},
        {"Esc then a key after the delay", {{"\x1b", 40}, {"s", 100}}, {ESC, chr('s')}},
        {"ESC [ alone is Alt+[", {{"\x1b[", 40}, {"a", 100}}, {alt('['), chr('a')}},
        {"ESC P alone is Alt+P", {{"\x1bP", 40}}, {alt('P')}},
        {"a string stalled for long is dropped", {{"\x1b]0;title", 1100}, {"x", 100}}, {chr('x')}},
        {"a string split over a slow link", {{"\x1b]11;rgb:0000/", 300}, {"0000/0000\x1b\\x", 100}}, {chr('x')}},
    };
    for (const auto& c : cases) {
        SetUp();
        EXPECT_EQ(run(c.reads), c.want) << c.name;
    }
}

TEST_F(Decoder, SequencesFromTheTerminalsDescription) {
    // A terminal whose F1 is not one of the common spellings.
    input_add_sequence("\x1b[25~", 0, SCAN_F1);
    input_add_sequence("\x1b[A", 0, SCAN_F2);  // a common spelling keeps its key
    input_add_sequence(nullptr, 0, SCAN_F3);   // a key the description lacks
    EXPECT_EQ(run({{"\x1b[25~\x1b[A", 100}}), (std::vector<std::string>{ext(SCAN_F1), ext(SCAN_UP)}));
    // A reset forgets it.
    SetUp();
    EXPECT_EQ(run({{"\x1b[25~", 100}}), std::vector<std::string>{});
}

TEST_F(Decoder, RepliesToQuestionsAreNoKeys) {
    EXPECT_EQ(run({{"\x1b_Gi=31;OK\x1b\\", 5}, {"\x1b[4;600;800t", 5}, {"\x1b[?62;4;22c", 100}}),
              std::vector<std::string>{});
    const TerminalReplies& r = input_replies();
    EXPECT_TRUE(r.graphics_ok);
    EXPECT_TRUE(r.attributes_seen);
    EXPECT_EQ(r.attributes, "62;4;22");
    EXPECT_EQ(r.pixel_width, 800);
    EXPECT_EQ(r.pixel_height, 600);
}

TEST_F(Decoder, MouseCoordinatesOfAnySize) {
    // Beyond any integer: clamped, not wrapped round.
    std::vector<std::string> got =
        run({{"\x1b[<35;99999999999999999999;5M\x1b[<35;1;99999999999999999999M\x1b[<35;1;1M", 100}});
    ASSERT_EQ(got.size(), 2u);
    int dx = 0, dy = 0;
    ASSERT_EQ(std::sscanf(got[0].c_str(), "mouse %d %d", &dx, &dy), 2);
    EXPECT_LT(dx, 0);  // from far right back to column 1
    EXPECT_GT(dy, 0);  // and far down
    ASSERT_EQ(std::sscanf(got[1].c_str(), "mouse %d %d", &dx, &dy), 2);
    EXPECT_EQ(dx, 0);
    EXPECT_LT(dy, 0);
}

TEST_F(Decoder, MouseRowsFollowTheRowLeftOut) {
    // The terminal leaves out PC row 5 (0-based): terminal rows 5 and 6 are
    // PC rows 4 and 6.
    input_set_dropped_row(5);
    EXPECT_EQ(run({{"\x1b[<35;1;4M\x1b[<35;1;5M\x1b[<35;1;6M\x1b[<35;1;7M", 100}}),
              (std::vector<std::string>{mouse(0, 8), mouse(0, 16), mouse(0, 8)}));
}

TEST_F(Decoder, PixelSizesAreClamped) {
    run({{"\x1b[4;2000000000;2000000000t", 100}});
    const TerminalReplies& r = input_replies();
    EXPECT_GT(r.pixel_width, 0);
    EXPECT_LE(r.pixel_width, 16384);
    EXPECT_LE(r.pixel_height, 16384);
}

// The largest sixel graphic (XTSMGRAPHICS): the reply is no key, a read
// that failed says nothing, sizes are clamped.
TEST_F(Decoder, LargestSixelGraphicReplies) {
    const struct {
        const char* name;
        std::string reply;
        int w, h;
    } cases[] = {
        {"xterm's default", "\x1b[?2;0;1000;1000S", 1000, 1000},
        {"a larger one", "\x1b[?2;0;4096;2160S", 4096, 2160},
        {"a failed read says nothing", "\x1b[?2;3;0;0S", 0, 0},
        {"the colour registers are another item", "\x1b[?1;0;256S", 0, 0},
        {"beyond any terminal: clamped", "\x1b[?2;0;99999999999;2000000000S", 16384, 16384},
        {"cut short: nothing", "\x1b[?2;0;1000S", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EXPECT_EQ(run({{c.reply + "q", 100}}), std::vector<std::string>{chr('q')});
        EXPECT_EQ(input_replies().sixel_max_width, c.w);
        EXPECT_EQ(input_replies().sixel_max_height, c.h);
    }
}

// The cursor's position, asked to measure a glyph's width: a reply, no key.
TEST_F(Decoder, CursorPositionReports) {
    const struct {
        const char* name;
        std::string reply;
        int col;
    } cases[] = {
        {"narrow", "\x1b[1;2R", 2},
        {"wide", "\x1b[1;3R", 3},
        {"far out: clamped", "\x1b[1;99999999999R", 16384},
        {"one number is no report", "\x1b[5R", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EXPECT_EQ(run({{c.reply + "q", 100}}), std::vector<std::string>{chr('q')});
        EXPECT_EQ(input_replies().cursor_col, c.col);
    }
}

TEST_F(Decoder, MouseResetForgetsThePosition) {
    run({{"\x1b[<35;10;10M", 5}});
    input_mouse_reset();
    EXPECT_EQ(run({{"\x1b[<35;20;20M\x1b[<35;21;20M", 100}}), std::vector<std::string>{mouse(8, 0)});
}

}  // namespace
