// Random key streams into the line editor. Whatever keys come, the text
// stays inside its buffers (AddressSanitizer watches the caller's buffer,
// allocated at its exact size), the editor writes no cell outside its field,
// the field shows the text it returns, and the window's colours and the
// hidden cursor are back afterwards.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/headless/headless.h"
#include "textwin/textwin.h"

namespace {

// Extended keys the editor knows, followed by keys it drops (the last a code
// that no key has).
constexpr uint8_t SCAN_UNKNOWN = 127;
const uint8_t EXT_SCANS[] = {
    SCAN_F1,  SCAN_F2,   SCAN_F3,    SCAN_F4,    SCAN_F5,      SCAN_F6,   SCAN_HOME,
    SCAN_UP,  SCAN_PGUP, SCAN_LEFT,  SCAN_RIGHT, SCAN_END,     SCAN_DOWN, SCAN_PGDN,
    SCAN_DEL, SCAN_ESC,  SCAN_ENTER, SCAN_INS,   SCAN_UNKNOWN,
};

struct Input {
    const uint8_t* p;
    size_t left;
    uint8_t next() {
        if (left == 0) return 0;
        --left;
        return *p++;
    }
};

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    const int16_t width = static_cast<int16_t>(1 + in.next() % 81);
    const int16_t left = static_cast<int16_t>(in.next() % 80);
    const int16_t top = static_cast<int16_t>(in.next() % 28);
    const int16_t col = static_cast<int16_t>(1 + in.next() % 80);
    const int16_t row = static_cast<int16_t>(1 + in.next() % 3);
    const uint8_t flags = in.next();
    const int pad = flags & 1;
    const size_t init_len = in.next() % (width + 1);

    headless_reset();
    win_fill_char = 0xB0;
    win_field_fg = 14;
    win_field_bg = 4;
    for (int cell = 0; cell < PC_TEXT_CELLS_ALL; ++cell)
        pc_text_store(cell, static_cast<uint8_t>(cell * 13 + 1), static_cast<uint8_t>(cell * 7 + 3));

    // The caller's buffer: exactly what the call may use.
    size_t cap = static_cast<size_t>(width) + 1;
    char* text = static_cast<char*>(std::malloc(cap));
    for (size_t k = 0; k < init_len; ++k) {
        uint8_t b = in.next();
        // Mostly printable; now and then a byte that empties the text.
        text[k] = static_cast<char>((flags & 2) ? (b ? b : 1) : 32 + b % 95);
    }
    text[init_len] = '\0';

    while (in.left > 0) {
        uint8_t b = in.next();
        if (b & 0x80)
            headless_push_ext(EXT_SCANS[b % sizeof EXT_SCANS]);
        else if (b != 0)
            headless_push_key(b, 0);
    }
    headless_push_key(KEY_ENTER, SCAN_ENTER);  // every stream ends with Enter

    Window w;
    win_init(&w, left, top, 80, 3, 0, 7);
    std::vector<uint8_t> before(pc_text_memory(), pc_text_memory() + 2 * PC_TEXT_CELLS_ALL);

    int result = 0;
    try {
        result = win_edit_line(&w, text, col, row, width, pad);
    } catch (const HeadlessStop&) {
        std::abort();  // the editor never waits past the final Enter
    }
    check(result == 0 || result == 1);

    const size_t len = std::strlen(text);
    check(len <= static_cast<size_t>(width));
    if (pad) check(len == static_cast<size_t>(width));

    // Only the field's cells may differ.
    std::vector<bool> in_field(PC_TEXT_CELLS_ALL, false);
    bool field_on_screen = true;
    for (int k = 0; k < width; ++k) {
        int16_t cell = cell_index(static_cast<int16_t>(left + col + k), static_cast<int16_t>(top + row));
        if (cell >= 0 && cell < PC_TEXT_CELLS_ALL)
            in_field[cell] = true;
        else
            field_on_screen = false;
    }
    const uint8_t* mem = pc_text_memory();
    for (int cell = 0; cell < PC_TEXT_CELLS_ALL; ++cell)
        if (!in_field[cell]) check(mem[2 * cell] == before[2 * cell] && mem[2 * cell + 1] == before[2 * cell + 1]);

    // After Enter without padding, the field shows the text and the fill.
    if (field_on_screen && !pad && result == 1) {
        int16_t first = cell_index(static_cast<int16_t>(left + col), static_cast<int16_t>(top + row));
        for (int k = 0; k < width; ++k) {
            uint8_t want = k < static_cast<int>(len) ? static_cast<uint8_t>(text[k]) : 0xB0;
            check(mem[2 * (first + k)] == want);
            check(mem[2 * (first + k) + 1] == 0x4E);
        }
    }

    check(w.attr == make_attr(w.fg, w.bg));
    check(!pc_cursor_visible());
    std::free(text);
    return 0;
}
