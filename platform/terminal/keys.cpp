// The terminal's input, decoded into the PC's key presses and mouse motion.
// Escape sequences are looked up in a table; a sequence that is not in it is
// dropped whole.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/presenter.h"
#include "platform/terminal/term.h"

namespace {

struct KeySequence {
    std::string seq;
    uint8_t ch;
    uint8_t scan;
};

// Scan codes of the US PC keyboard's extended keys.
enum : uint8_t {
    F1 = 0x3B, F2, F3, F4, F5, F6, F7, F8, F9, F10,
    HOME = 0x47, UP = 0x48, PGUP = 0x49, LEFT = 0x4B, RIGHT = 0x4D,
    END = 0x4F, DOWN = 0x50, PGDN = 0x51, INS = 0x52, DEL = 0x53,
};

// What xterm-compatible terminals, the Linux console, tmux and screen send.
std::vector<KeySequence> table = {
    {"\x1b[A", 0, UP},     {"\x1b[B", 0, DOWN},   {"\x1b[C", 0, RIGHT},  {"\x1b[D", 0, LEFT},
    {"\x1bOA", 0, UP},     {"\x1bOB", 0, DOWN},   {"\x1bOC", 0, RIGHT},  {"\x1bOD", 0, LEFT},
    {"\x1b[H", 0, HOME},   {"\x1b[F", 0, END},    {"\x1bOH", 0, HOME},   {"\x1bOF", 0, END},
    {"\x1b[1~", 0, HOME},  {"\x1b[4~", 0, END},   {"\x1b[7~", 0, HOME},  {"\x1b[8~", 0, END},
    {"\x1b[2~", 0, INS},   {"\x1b[3~", 0, DEL},   {"\x1b[5~", 0, PGUP},  {"\x1b[6~", 0, PGDN},
    {"\x1bOP", 0, F1},     {"\x1bOQ", 0, F2},     {"\x1bOR", 0, F3},     {"\x1bOS", 0, F4},
    {"\x1b[11~", 0, F1},   {"\x1b[12~", 0, F2},   {"\x1b[13~", 0, F3},   {"\x1b[14~", 0, F4},
    {"\x1b[15~", 0, F5},   {"\x1b[17~", 0, F6},   {"\x1b[18~", 0, F7},   {"\x1b[19~", 0, F8},
    {"\x1b[20~", 0, F9},   {"\x1b[21~", 0, F10},
    {"\x1b[[A", 0, F1},    {"\x1b[[B", 0, F2},    {"\x1b[[C", 0, F3},    {"\x1b[[D", 0, F4},
    {"\x1b[[E", 0, F5},
};

constexpr int ESC_WAIT_MS = 25;  // a lone ESC is the Esc key after this
constexpr size_t MAX_SEQUENCE = 48;
constexpr size_t MAX_STRING = 4096;  // a reply such as an ESC _ G string

std::string pending;        // an escape sequence being collected
uint64_t pending_since = 0;
uint64_t clock_now = 0;
std::string utf8_pending;   // a multi-byte character being collected

bool mouse_known = false;
int mouse_x = 0, mouse_y = 0;
constexpr int MICKEYS_PER_CELL = 8;

void deliver_key(uint8_t ch, uint8_t scan) { pc_feed_key(ch, scan); }

void deliver_char(uint8_t b) {
    if (b == 0x7F || b == 8) {
        deliver_key(8, 0x0E);
    } else if (b == 0) {
        deliver_key(0, 0x03);  // Ctrl+2 on the PC
    } else {
        deliver_key(b, us_scan_code(b));
    }
}

// "ESC [ < b ; x ; y M" (press or motion) or "... m" (release).
bool decode_mouse(const std::string& s) {
    if (s.size() < 9 || s.compare(0, 3, "\x1b[<") != 0) return false;
    char final = s.back();
    if (final != 'M' && final != 'm') return false;
    int b = 0, x = 0, y = 0;
    if (std::sscanf(s.c_str() + 3, "%d;%d;%d", &b, &x, &y) != 3) return false;
    if (b & 64) {  // the wheel: each step counts as a cell of motion
        if ((b & 3) == 0) pc_feed_mouse(0, -MICKEYS_PER_CELL);
        if ((b & 3) == 1) pc_feed_mouse(0, MICKEYS_PER_CELL);
        return true;
    }
    if (mouse_known) pc_feed_mouse((x - mouse_x) * MICKEYS_PER_CELL, (y - mouse_y) * MICKEYS_PER_CELL);
    mouse_known = true;
    mouse_x = x;
    mouse_y = y;
    return true;
}

TerminalReplies replies;

// Replies to the presenter's questions.
bool decode_reply(const std::string& s) {
    if (s.size() >= 4 && s.compare(0, 3, "\x1b[?") == 0 && s.back() == 'c') {
        replies.attributes_seen = true;
        replies.attributes = s.substr(3, s.size() - 4);
        return true;
    }
    if (s.size() >= 3 && s[1] == '_') {  // an application program command
        if (s.compare(0, 3, "\x1b_G") == 0 && s.find(";OK") != std::string::npos) replies.graphics_ok = true;
        return true;
    }
    if (s.size() >= 2 && (s[1] == 'P' || s[1] == ']' || s[1] == '^')) return true;  // other strings: dropped
    int kind = 0, h = 0, w = 0;
    if (s.size() >= 6 && s.back() == 't' && std::sscanf(s.c_str() + 2, "%d;%d;%dt", &kind, &h, &w) == 3 && kind == 4) {
        replies.pixel_width = w;
        replies.pixel_height = h;
        return true;
    }
    return false;
}

// A complete sequence: a key from the table, a mouse report, or nothing.
void finish_sequence(const std::string& s) {
    if (decode_mouse(s) || decode_reply(s)) return;
    for (const auto& k : table)
        if (k.seq == s) {
            deliver_key(k.ch, k.scan);
            return;
        }
    // Unknown: dropped whole.
}

// Strings (ESC _, ESC P, ESC ], ESC ^ up to ESC \) come only as replies to
// a question; otherwise ESC and such a letter are two keys.
bool expecting_replies = false;

bool is_string_introducer(char c) {
    return expecting_replies && (c == '_' || c == 'P' || c == ']' || c == '^');
}

// Whether the collected bytes form a whole sequence yet.
bool sequence_complete(const std::string& s) {
    if (s.size() < 2) return false;
    char second = s[1];
    if (is_string_introducer(second)) {  // ends with ESC \ (or BEL)
        return (s.size() >= 4 && s[s.size() - 2] == '\x1b' && s.back() == '\\') || (s.size() >= 3 && s.back() == '\a');
    }
    if (second == 'O') return s.size() >= 3;
    if (second != '[') return true;  // ESC and one other byte
    if (s.size() == 3 && s[2] == '[') return false;  // the Linux console's F1-F5
    if (s.size() == 4 && s[2] == '[') return true;
    unsigned char last = static_cast<unsigned char>(s.back());
    return s.size() >= 3 && last >= 0x40 && last <= 0x7E;
}

void feed_plain(uint8_t b) {
    if (!utf8_pending.empty() || b >= 0x80) {
        if (!glyphs_utf8()) {  // a single-byte locale: take Latin-1 letters as they are
            int c = cp437_from_unicode(b);
            if (c >= 0x80) deliver_key(static_cast<uint8_t>(c), 0);
            return;
        }
        if ((b & 0xC0) == 0x80 && !utf8_pending.empty()) {
            utf8_pending.push_back(static_cast<char>(b));
        } else {
            utf8_pending.assign(1, static_cast<char>(b));
        }
        unsigned char lead = static_cast<unsigned char>(utf8_pending[0]);
        size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (need == 1) {
            utf8_pending.clear();
            return;
        }
        if (utf8_pending.size() < need) return;
        char32_t c = lead & (0x3F >> (need - 1));
        for (size_t i = 1; i < need; ++i) c = (c << 6) | (static_cast<unsigned char>(utf8_pending[i]) & 0x3F);
        utf8_pending.clear();
        int code = cp437_from_unicode(c);
        if (code >= 0x80) deliver_key(static_cast<uint8_t>(code), 0);
        return;
    }
    deliver_char(b);
}

}  // namespace

void input_set_clock(uint64_t now_ms) { clock_now = now_ms; }

TerminalReplies& input_replies() { return replies; }

void input_expect_replies(bool on) { expecting_replies = on; }

void input_add_sequence(const char* seq, uint8_t ch, uint8_t scan) {
    if (!seq || seq[0] != '\x1b' || std::strlen(seq) < 2) return;
    for (const auto& k : table)
        if (k.seq == seq) return;
    table.push_back({seq, ch, scan});
}

void input_mouse_reset() { mouse_known = false; }

bool input_feed(const uint8_t* data, size_t len) {
    bool delivered = false;
    for (size_t i = 0; i < len; ++i) {
        uint8_t b = data[i];
        if (!pending.empty()) {
            if (b == 0x1b && !(pending.size() >= 2 && is_string_introducer(pending[1]))) {
                // a new ESC: what was collected stands alone
                if (pending.size() == 1) {
                    deliver_key(27, 0x01);
                    delivered = true;
                }
                pending.assign(1, '\x1b');
                pending_since = clock_now;
                continue;
            }
            bool in_string = pending.size() >= 2 && is_string_introducer(pending[1]);
            if (pending.size() == 1 && b != '[' && b != 'O' && !is_string_introducer(static_cast<char>(b))) {
                // ESC followed by an ordinary byte: the Esc key, then that byte.
                pending.clear();
                deliver_key(27, 0x01);
                feed_plain(b);
                delivered = true;
                continue;
            }
            pending.push_back(static_cast<char>(b));
            if (sequence_complete(pending)) {
                finish_sequence(pending);
                pending.clear();
                delivered = true;
            } else if (in_string ? pending.size() > MAX_STRING : (pending.size() > MAX_SEQUENCE || b < 0x20)) {
                pending.clear();  // garbage: drop it
            }
            continue;
        }
        if (b == 0x1b) {
            pending.assign(1, '\x1b');
            pending_since = clock_now;
            continue;
        }
        feed_plain(b);
        delivered = true;
    }
    return delivered;
}

int input_pending_ms(uint64_t now_ms) {
    if (pending.empty()) return -1;
    uint64_t due = pending_since + ESC_WAIT_MS;
    return now_ms >= due ? 0 : static_cast<int>(due - now_ms);
}

void input_flush_pending() {
    if (pending.size() == 1) deliver_key(27, 0x01);
    pending.clear();
}
