// The presenter core: what every device shares. It keeps the snapshot of
// what the device last presented, so that the device learns what changed;
// it runs the wait loop with its deadlines (the wait's own, and the
// device's: a blink, a lone Esc); it applies the mouse rules; and it asks
// the device chosen at start for everything else (platform/device.h).
#include <langinfo.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "platform/device.h"
#include "platform/presenter.h"

namespace {

const PcDevice& device() {
    static const PcDevice& chosen = pc_choose_device();
    return chosen;
}

// What the device was last given: the visible text cells, the cursor, the
// frame and the DAC (the frame's only compared in mode 13h).
struct Shown {
    bool valid = false;
    uint8_t mode = 0;
    bool intensity = false;
    uint8_t text[PC_TEXT_CELLS * 2] = {};
    uint8_t cursor[5] = {};
    uint8_t frame[320 * 200] = {};
    uint8_t dac[768] = {};
};
Shown shown;

void cursor_key(const PcSnapshot& s, uint8_t key[5]) {
    key[0] = s.cursor_row;
    key[1] = s.cursor_col;
    key[2] = s.cursor_start;
    key[3] = s.cursor_end;
    key[4] = s.cursor_shown;
}

// The snapshot with what changed since the last one given to the device,
// which becomes the new one.
PcSnapshot snapshot_for_device() {
    PcSnapshot s = pc_snapshot_now();
    if (!shown.valid) {
        s.changed = PC_CHANGED_ALL;
    } else {
        if (s.mode != shown.mode) s.changed |= PC_CHANGED_MODE;
        if (std::memcmp(s.text, shown.text, sizeof shown.text) != 0 || s.intensity != shown.intensity)
            s.changed |= PC_CHANGED_TEXT;
        uint8_t key[5];
        cursor_key(s, key);
        if (std::memcmp(key, shown.cursor, sizeof key) != 0) s.changed |= PC_CHANGED_CURSOR;
        if (s.mode == 0x13 && (std::memcmp(s.frame, shown.frame, sizeof shown.frame) != 0 ||
                               std::memcmp(s.dac, shown.dac, sizeof shown.dac) != 0))
            s.changed |= PC_CHANGED_FRAME;
    }
    shown.valid = true;
    shown.mode = s.mode;
    shown.intensity = s.intensity;
    if (s.changed & PC_CHANGED_TEXT) std::memcpy(shown.text, s.text, sizeof shown.text);
    if (s.changed & PC_CHANGED_CURSOR) cursor_key(s, shown.cursor);
    if (s.mode == 0x13 && (s.changed & (PC_CHANGED_FRAME | PC_CHANGED_MODE))) {
        std::memcpy(shown.frame, s.frame, sizeof shown.frame);
        std::memcpy(shown.dac, s.dac, sizeof shown.dac);
    }
    return s;
}

void present() { device().present(snapshot_for_device()); }

}  // namespace

PcSnapshot pc_snapshot_now() {
    PcSnapshot s{};
    s.mode = pc_bios_get_mode();
    s.text = pc_text_memory();
    pc_bios_get_cursor_pos(0, &s.cursor_row, &s.cursor_col);
    pc_bios_get_cursor_shape(&s.cursor_start, &s.cursor_end);
    s.cursor_shown = pc_cursor_visible();
    s.intensity = !pc_bios_blink();
    s.frame = pc_vga_frame();
    s.dac = pc_vga_dac();
    s.changed = 0;
    return s;
}

PcTranscript pc_console_transcript() {
    PcTranscript t{};
    t.cells = pc_text_memory();
    if (!pc_screen_taken() || pc_bios_get_mode() != 3) return t;
    for (int r = 0; r < PC_TEXT_ROWS; ++r) {
        int end = PC_TEXT_COLS;
        while (end > 0) {
            const int cell = r * PC_TEXT_COLS + end - 1;
            if (!pc_blank_glyph(t.cells[2 * cell]) || ((t.cells[2 * cell + 1] >> 4) & 7) != 0) break;
            --end;
        }
        t.row_end[r] = end;
        if (end > 0) t.rows = r + 1;
    }
    return t;
}

bool pc_locale_is_utf8() {
    static const bool utf8 = [] {
        std::setlocale(LC_CTYPE, "");
        const char* codeset = nl_langinfo(CODESET);
        return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    }();
    return utf8;
}

// ------------------------------------------------------------ the wait
void presenter_wait(int timeout_ms) {
    const PcDevice& d = device();
    if (!d.begin_wait(timeout_ms)) return;
    // With keys already typed a look does not really wait: the screen is
    // shown once the keys run out, as a burst of keys would have it.
    if (timeout_ms == 0 && pc_keys_queued()) return;
    const unsigned arrived = pc_input_count();
    // A look (no time to wait) takes what was typed ahead first; a wait
    // finds it in its first round.
    if (timeout_ms <= 0) {
        d.poll(0);
        if (pc_input_count() != arrived && pc_keys_queued()) return;
    }
    present();
    if (timeout_ms == 0) return;
    const uint64_t start = d.now_ms();
    for (;;) {
        const uint64_t now = d.now_ms();
        int t = -1;
        if (timeout_ms > 0) {
            const uint64_t spent = now - start;
            t = spent >= static_cast<uint64_t>(timeout_ms) ? 0 : timeout_ms - static_cast<int>(spent);
        }
        const int change = d.next_change_ms(now);
        if (change >= 0 && (t < 0 || change < t)) t = change;
        d.poll(t);
        // New input: the program goes on, and its next wait shows what it did.
        if (pc_input_count() != arrived) return;
        if (timeout_ms >= 0 && d.now_ms() - start >= static_cast<uint64_t>(timeout_ms)) return;
        present();  // a blink, a resize, the device's own change
    }
}

void presenter_console_write(const uint8_t* data, size_t len) { device().console_write(data, len); }

// The device shows what the program stored last, if it has the screen.
void presenter_finish(int status) { device().finish(status); }

int presenter_mouse_setup() {
    const char* setting = std::getenv("DOX_MOUSE");
    if (setting && std::strcmp(setting, "off") == 0) return 0;
    return device().mouse_setup();
}

void presenter_mouse_enable() { device().mouse_enable(); }

void presenter_mode_changed(uint8_t mode) { device().mode_changed(mode); }

uint8_t presenter_display_code() { return device().display_code(); }

uint64_t presenter_now_ms() { return device().now_ms(); }
