// Soak: every screen of both programs takes 100,000 random bytes mixed
// with well-formed keys and mouse reports through the pseudo-terminal.
// Ctrl-C, Ctrl-Z and Ctrl-\ are left out, and so are the keys that would
// leave the screen, so that each screen takes its whole share. Nothing may
// crash, the screen must still be the one fed, resident memory may grow by
// at most 1 MiB on the way, and the terminal is as it was at the end.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/e2e_util.h"

namespace {

constexpr size_t RANDOM_BYTES = 100000;
constexpr long MAX_GROWTH_KB = 1024;

const char* const MOVES[] = {"\x1b[A", "\x1b[B", "\x1b[5~", "\x1b[6~", "\x1b[H", "\x1b[F", "\x1bOA", "\x1bOB"};
const char* const EDITS[] = {"\x1b[D", "\x1b[C", "\x1b[H", "\x1b[F", "\x1b[3~", "\x7f", "\x08"};
const char* const FUNCTION_KEYS[] = {"\x1bOP", "\x1bOQ", "\x1bOR", "\x1bOS", "\x1b[15~",
                                     "\x1b[17~", "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~"};

struct Screen {
    const char* name;
    std::string left_out;                  // bytes the random part never holds
    std::vector<std::string> keys;         // well-formed keys mixed in
    bool mouse;                            // mouse reports mixed in
    std::function<bool(VtSession&)> here;  // the screen is still shown
};

long resident_kb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmRSS:") == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// A mouse report: motion or a button at a cell of the 80x25 screen.
std::string mouse_report(std::mt19937& rng) {
    static const int buttons[] = {0, 1, 2, 32, 35, 64, 65};
    int b = buttons[rng() % 7];
    int x = 1 + static_cast<int>(rng() % 80), y = 1 + static_cast<int>(rng() % 25);
    return "\x1b[<" + std::to_string(b) + ";" + std::to_string(x) + ";" + std::to_string(y) + ((rng() & 1) ? "M" : "m");
}

// Feeds one screen; the program must still show it afterwards. Returns the
// number of well-formed keys mixed in. The key that leaves a screen follows
// the random bytes directly, which may have ended inside a character or a
// sequence: it must still arrive as itself.
size_t soak(VtSession& vt, const Screen& s, std::mt19937& rng) {
    size_t keys_sent = 0;
    SCOPED_TRACE(s.name);
    // The screen comes once the program has worked through what the
    // screen before it was fed.
    EXPECT_TRUE(vt.wait_until([&] { return s.here(vt); }, 30000)) << "the screen is not there to begin with";
    const std::string left_out = s.left_out + std::string("\x03\x1a\x1c", 3);
    long start_kb = -1;
    size_t sent = 0;
    while (sent < RANDOM_BYTES) {
        std::string chunk;
        for (int i = 0; i < 512 && sent < RANDOM_BYTES; ++i) {
            char c = static_cast<char>(rng() & 0xFF);
            if (left_out.find(c) != std::string::npos) continue;
            chunk.push_back(c);
            ++sent;
            if (rng() % 24 == 0 && !s.keys.empty()) {
                chunk += s.keys[rng() % s.keys.size()];
                ++keys_sent;
            }
            if (s.mouse && rng() % 48 == 0) chunk += mouse_report(rng);
        }
        vt.send(chunk);
        vt.wait_until([] { return false; }, 2);
        if (vt.exited()) {
            ADD_FAILURE() << "the program ended after " << sent << " bytes";
            return keys_sent;
        }
        // The first tenth lets the screen take what it needs once.
        if (start_kb < 0 && sent >= RANDOM_BYTES / 10) start_kb = resident_kb(vt.pid());
    }
    vt.settle(300, 20000);
    EXPECT_FALSE(vt.exited());
    if (!s.here(vt)) {
        std::string rows;
        for (int r = 1; r <= 25; ++r) rows += vt.row_text(r) + "\n";
        ADD_FAILURE() << "the input left the screen:\n" << rows;
    }
    long end_kb = resident_kb(vt.pid());
    std::printf("soak %s: %zu random bytes, %zu keys, resident %ld kB -> %ld kB\n", s.name, sent, keys_sent, start_kb,
                end_kb);
    EXPECT_GT(start_kb, 0);
    EXPECT_LE(end_kb - start_kb, MAX_GROWTH_KB) << "resident memory from " << start_kb << " kB to " << end_kb << " kB";
    return keys_sent;
}

void expect_terminal_restored(VtSession& vt) {
    EXPECT_FALSE(vt.altscreen());
    EXPECT_TRUE(vt.cursor_visible());
    EXPECT_EQ(vt.mouse_mode(), 0);
}

std::vector<std::string> keys_of(std::initializer_list<const char* const*> lists,
                                 std::initializer_list<size_t> sizes) {
    std::vector<std::string> keys;
    auto size = sizes.begin();
    for (const char* const* list : lists) {
        for (size_t i = 0; i < *size; ++i) keys.push_back(list[i]);
        ++size;
    }
    return keys;
}

TEST(Soak, EveryScreenOfEmbedview) {
    std::mt19937 rng(20261222);
    TempDir tmp{"soak"};
    const std::string dir = tmp.path();
    VtSession vt;
    // A printer that takes 16 bytes five times a second: the print lasts
    // far longer than the feeding of its box.
    vt.start({dox_bin("embedview")},
             {"DOX_PRINTER=|sh -c 'while head -c 16 > /dev/null; do sleep 0.2; done'"}, dir);

    // Each arrow key moves the menu's choice to the other entry; ESC is
    // left out, so that no other bytes make arrows.
    const Screen menu = {"menu", "\x1b\r\n", {"\x1b[A", "\x1b[B"}, true,
                         [](VtSession& v) { return menu_shown(v); }};
    if (soak(vt, menu, rng) % 2 == 1) vt.send("\x1b[B");
    vt.send("\r");
    ASSERT_TRUE(vt.wait_until([&] { return pager_shown(vt); })) << "the menu chose the export";

    // A character code of 100 or more is also the key code of an extended
    // key in embedview (159, the character of U+0192, is F1): the UTF-8
    // lead bytes of the characters that are the pager's and the line
    // edit's leave keys are left out too.
    const std::string collisions = "\xc2\xc3\xc6\xe2";
    const Screen pager = {"pager", "\x1b" + collisions, keys_of({MOVES}, {8}), true,
                          [](VtSession& v) { return pager_shown(v); }};
    soak(vt, pager, rng);

    vt.send("\x1bOP");  // F1: the search dialog
    const Screen dialog = {"search dialog", "\x1b\r\n" + collisions, keys_of({EDITS}, {7}), true,
                           [](VtSession& v) { return v.text(11, 25, 32) == "Enter text string to search for:"; }};
    soak(vt, dialog, rng);
    vt.send("\x1b");
    ASSERT_TRUE(vt.wait_until([&] { return pager_shown(vt) && vt.text(11, 25, 32) != "Enter text string to search for:"; }));

    vt.send("\x1bOQ");  // F2: the print box
    const Screen print_box = {"print box", "\x18", keys_of({MOVES, FUNCTION_KEYS}, {8, 10}), true,
                              [](VtSession& v) { return v.text(12, 21, 39) == "  Now Printing... Press [^X] to Abort  "; }};
    soak(vt, print_box, rng);
    vt.send("\x18");
    ASSERT_TRUE(vt.wait_until([&] { return vt.text(12, 21, 39) != "  Now Printing... Press [^X] to Abort  "; }, 20000))
        << vt.row_text(12) << " / " << vt.row_text(2);

    vt.settle(200);
    vt.send("\x1b");
    vt.settle(300);
    vt.send(" ");
    EXPECT_EQ(vt.wait_exit(10000), 0);
    expect_terminal_restored(vt);
}

TEST(Soak, EveryScreenOfFileview) {
    std::mt19937 rng(1222);
    TempDir tmp{"soak"};
    const std::string dir = tmp.path();
    std::string doc;
    for (int i = 0; i < 400; ++i) doc += "Line " + std::to_string(i) + " of the soak document\r\n";
    doc += '\x0c';
    ASSERT_TRUE(write_file(dir + "/TORVAST.DOX", doc));
    VtSession vt;
    vt.start({dox_bin("fileview")}, {}, dir);

    auto text_here = [](VtSession& v) { return v.text(2, 8, 5) == "FILE:"; };
    const Screen text = {"text", "\x1bSsPp", keys_of({MOVES, FUNCTION_KEYS}, {8, 10}), true, text_here};
    soak(vt, text, rng);

    vt.send("s");
    // Without ESC: the keypad's Enter (ESC O M) would end the field.
    const Screen field = {"input field", "\x1b\r\n\x01", keys_of({MOVES, EDITS, FUNCTION_KEYS}, {8, 7, 10}), true,
                          [](VtSession& v) { return v.text(4, 4, 21) == "Enter search string: "; }};
    soak(vt, field, rng);
    vt.send("\x01");  // Ctrl-A leaves the field
    ASSERT_TRUE(vt.wait_until([&] { return vt.text(4, 4, 21) != "Enter search string: "; }));

    vt.settle(200);
    vt.send("\x1b");
    EXPECT_EQ(vt.wait_exit(10000), 0);
    expect_terminal_restored(vt);
}

}  // namespace
