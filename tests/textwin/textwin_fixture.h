// Shared set-up for the text-window tests: a fresh headless PC, the
// library's settings at their defaults, and helpers to look at cells.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/keys.h"
#include "textwin/textwin.h"

// A key script: ordinary keys as their characters, an extended key as the
// one byte 0x80 | scan code (scan codes are below 0x80).
inline std::string ext_key(uint8_t scan) { return std::string(1, static_cast<char>(0x80 | scan)); }

inline const std::string K_F1 = ext_key(SCAN_F1), K_F2 = ext_key(SCAN_F2), K_F6 = ext_key(SCAN_F6),
                         K_HOME = ext_key(SCAN_HOME), K_UP = ext_key(SCAN_UP), K_PGUP = ext_key(SCAN_PGUP),
                         K_LEFT = ext_key(SCAN_LEFT), K_RIGHT = ext_key(SCAN_RIGHT), K_END = ext_key(SCAN_END),
                         K_DOWN = ext_key(SCAN_DOWN), K_PGDN = ext_key(SCAN_PGDN), K_DEL = ext_key(SCAN_DEL);
inline const std::string K_ENTER(1, KEY_ENTER), K_ESC(1, KEY_ESC), K_BS(1, KEY_BACKSPACE);

// Queues a key script.
inline void push_keys(const std::string& script) {
    for (unsigned char c : script) {
        if (c & 0x80)
            headless_push_ext(static_cast<uint8_t>(c & 0x7F));
        else
            headless_push_text(std::string(1, static_cast<char>(c)));
    }
}

using Cells = std::vector<uint8_t>;

// All cells, the hidden ones included.
inline Cells snapshot() {
    const uint8_t* m = pc_text_memory();
    return Cells(m, m + 2 * PC_TEXT_CELLS_ALL);
}

// Gives every cell its own character and attribute, so that a misplaced
// write or a wrong restore shows.
inline void fill_pattern() {
    for (int cell = 0; cell < PC_TEXT_CELLS_ALL; ++cell)
        pc_text_store(cell, static_cast<uint8_t>('!' + cell % 90), static_cast<uint8_t>(cell * 7 + 1));
}

inline uint8_t char_at(int col, int row) { return pc_text_char((row - 1) * 80 + (col - 1)); }
inline uint8_t attr_at(int col, int row) { return pc_text_attr((row - 1) * 80 + (col - 1)); }

// The characters of n cells from (col, row), in screen order.
inline std::string chars_at(int col, int row, int n) {
    std::string s;
    for (int k = 0; k < n; ++k) s.push_back(static_cast<char>(pc_text_char((row - 1) * 80 + (col - 1) + k)));
    return s;
}

// Cells that differ between two snapshots, as cell numbers.
inline std::vector<int> changed_cells(const Cells& before, const Cells& after) {
    std::vector<int> out;
    for (int cell = 0; cell < PC_TEXT_CELLS_ALL; ++cell)
        if (before[2 * cell] != after[2 * cell] || before[2 * cell + 1] != after[2 * cell + 1])
            out.push_back(cell);
    return out;
}

inline int bell_count() {
    const std::string& c = headless_console();
    return static_cast<int>(std::count(c.begin(), c.end(), '\x07'));
}

// Runs f, which must end the program; returns the exit status.
template <typename F>
int exit_status_of(F f) {
    try {
        f();
    } catch (const HeadlessStop& stop) {
        return stop.out_of_keys ? -1000 : stop.status;
    }
    return -2000;  // it returned
}

class TextwinTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless_reset();
        con_set_attr(0x07);
        win_fill_char = 0xB0;
        win_field_fg = 14;
        win_field_bg = 4;
    }
};
