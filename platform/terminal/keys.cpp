// The terminal's input, decoded into the PC's key presses and mouse motion.
// Escape sequences are looked up in a table; a sequence that is not in it is
// dropped whole.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/presenter.h"
#include "platform/terminal/term.h"

namespace {

struct KeySequence {
    std::string seq;
    uint8_t ch;
    uint8_t scan;
};

// What xterm-compatible terminals, the Linux console, tmux and screen send.
const std::vector<KeySequence> builtin_sequences = {
    {"\x1b[A", 0, SCAN_UP},     {"\x1b[B", 0, SCAN_DOWN},   {"\x1b[C", 0, SCAN_RIGHT},  {"\x1b[D", 0, SCAN_LEFT},
    {"\x1bOA", 0, SCAN_UP},     {"\x1bOB", 0, SCAN_DOWN},   {"\x1bOC", 0, SCAN_RIGHT},  {"\x1bOD", 0, SCAN_LEFT},
    {"\x1b[H", 0, SCAN_HOME},   {"\x1b[F", 0, SCAN_END},    {"\x1bOH", 0, SCAN_HOME},   {"\x1bOF", 0, SCAN_END},
    {"\x1b[1~", 0, SCAN_HOME},  {"\x1b[4~", 0, SCAN_END},   {"\x1b[7~", 0, SCAN_HOME},  {"\x1b[8~", 0, SCAN_END},
    {"\x1b[2~", 0, SCAN_INS},   {"\x1b[3~", 0, SCAN_DEL},   {"\x1b[5~", 0, SCAN_PGUP},  {"\x1b[6~", 0, SCAN_PGDN},
    {"\x1bOP", 0, SCAN_F1},     {"\x1bOQ", 0, SCAN_F2},     {"\x1bOR", 0, SCAN_F3},     {"\x1bOS", 0, SCAN_F4},
    {"\x1b[11~", 0, SCAN_F1},   {"\x1b[12~", 0, SCAN_F2},   {"\x1b[13~", 0, SCAN_F3},   {"\x1b[14~", 0, SCAN_F4},
    {"\x1b[15~", 0, SCAN_F5},   {"\x1b[17~", 0, SCAN_F6},   {"\x1b[18~", 0, SCAN_F7},   {"\x1b[19~", 0, SCAN_F8},
    {"\x1b[20~", 0, SCAN_F9},   {"\x1b[21~", 0, SCAN_F10},
    {"\x1b[[A", 0, SCAN_F1},    {"\x1b[[B", 0, SCAN_F2},    {"\x1b[[C", 0, SCAN_F3},    {"\x1b[[D", 0, SCAN_F4},
    {"\x1b[[E", 0, SCAN_F5},
};

constexpr int ESC_WAIT_MS = 25;  // a lone ESC is the Esc key after this
constexpr size_t MAX_SEQUENCE = 48;
constexpr size_t MAX_STRING = 4096;  // a reply such as an ESC _ G string
constexpr int MICKEYS_PER_CELL = 8;

// Everything the decoder keeps between reads; input_reset puts it back.
struct Decoder {
    std::vector<KeySequence> table = builtin_sequences;
    std::string pending;  // an escape sequence being collected
    uint64_t pending_since = 0;
    uint64_t clock_now = 0;
    std::string utf8_pending;  // a multi-byte character being collected
    bool mouse_known = false;
    int mouse_x = 0, mouse_y = 0;
    // Strings (ESC _, ESC P, ESC ], ESC ^ up to ESC \) come only as replies
    // to a question; otherwise ESC and such a letter are two keys.
    bool expecting_replies = false;
    TerminalReplies replies;
};

Decoder dec;
InputSink sink = {pc_feed_key, pc_feed_mouse};

void deliver_key(uint8_t ch, uint8_t scan) { sink.key(ch, scan); }

void deliver_char(uint8_t b) {
    if (b == 0x7F || b == 8) {
        deliver_key(8, SCAN_BACKSPACE);
    } else if (b == 0) {
        deliver_key(0, SCAN_CTRL_2);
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
        if ((b & 3) == 0) sink.mouse(0, -MICKEYS_PER_CELL);
        if ((b & 3) == 1) sink.mouse(0, MICKEYS_PER_CELL);
        return true;
    }
    if (dec.mouse_known) sink.mouse((x - dec.mouse_x) * MICKEYS_PER_CELL, (y - dec.mouse_y) * MICKEYS_PER_CELL);
    dec.mouse_known = true;
    dec.mouse_x = x;
    dec.mouse_y = y;
    return true;
}

// Replies to the presenter's questions.
bool decode_reply(const std::string& s) {
    TerminalReplies& replies = dec.replies;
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
    for (const auto& k : dec.table)
        if (k.seq == s) {
            deliver_key(k.ch, k.scan);
            return;
        }
    // Unknown: dropped whole.
}

bool is_string_introducer(char c) {
    return dec.expecting_replies && (c == '_' || c == 'P' || c == ']' || c == '^');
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
    std::string& utf8_pending = dec.utf8_pending;
    if (!utf8_pending.empty() || b >= 0x80) {
        if (!glyphs_utf8()) {  // a single-byte locale: take Latin-1 letters as they are
            int c = cp437_from_unicode(b);
            if (c >= 0x80) deliver_key(static_cast<uint8_t>(c), SCAN_NONE);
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
        if (code >= 0x80) deliver_key(static_cast<uint8_t>(code), SCAN_NONE);
        return;
    }
    deliver_char(b);
}

void deliver_esc() { deliver_key(KEY_ESC, SCAN_ESC); }

}  // namespace

void input_set_clock(uint64_t now_ms) { dec.clock_now = now_ms; }

TerminalReplies& input_replies() { return dec.replies; }

void input_expect_replies(bool on) { dec.expecting_replies = on; }

void input_add_sequence(const char* seq, uint8_t ch, uint8_t scan) {
    if (!seq || seq[0] != '\x1b' || std::strlen(seq) < 2) return;
    for (const auto& k : dec.table)
        if (k.seq == seq) return;
    dec.table.push_back({seq, ch, scan});
}

void input_mouse_reset() { dec.mouse_known = false; }

void input_reset() { dec = Decoder{}; }

void input_set_sink(InputSink s) { sink = s.key && s.mouse ? s : InputSink{pc_feed_key, pc_feed_mouse}; }

bool input_feed(const uint8_t* data, size_t len) {
    std::string& pending = dec.pending;
    bool delivered = false;
    for (size_t i = 0; i < len; ++i) {
        uint8_t b = data[i];
        if (!pending.empty()) {
            if (b == 0x1b && !(pending.size() >= 2 && is_string_introducer(pending[1]))) {
                // a new ESC: what was collected stands alone
                if (pending.size() == 1) {
                    deliver_esc();
                    delivered = true;
                }
                pending.assign(1, '\x1b');
                dec.pending_since = dec.clock_now;
                continue;
            }
            bool in_string = pending.size() >= 2 && is_string_introducer(pending[1]);
            if (pending.size() == 1 && b != '[' && b != 'O' && !is_string_introducer(static_cast<char>(b))) {
                // ESC followed by an ordinary byte: the Esc key, then that byte.
                pending.clear();
                deliver_esc();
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
            dec.pending_since = dec.clock_now;
            continue;
        }
        feed_plain(b);
        delivered = true;
    }
    return delivered;
}

int input_pending_ms(uint64_t now_ms) {
    if (dec.pending.empty()) return -1;
    uint64_t due = dec.pending_since + ESC_WAIT_MS;
    return now_ms >= due ? 0 : static_cast<int>(due - now_ms);
}

void input_flush_pending() {
    if (dec.pending.size() == 1) deliver_esc();
    dec.pending.clear();
}
