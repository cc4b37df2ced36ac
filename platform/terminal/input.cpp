// The terminal's input, decoded into the PC's key presses and mouse motion.
//
// Everything the terminal sends is outside input: keys, mouse reports and
// replies to the presenter's questions may arrive in any order, cut into
// reads anywhere, late, or malformed. The decoder consumes every escape
// sequence whole (control sequences of any length, mouse reports of both
// kinds, string sequences up to their terminator), looks keys up in a
// table, drops what it does not know without letting any of its bytes
// through as keys, and clamps every number it takes from a sequence.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/device.h"
#include "platform/keys.h"
#include "platform/presenter.h"
#include "platform/terminal/term.h"
#include "platform/utf8.h"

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
    // F1-F4 as CSI 1 P..S (a modifier's place given, none set), and the
    // keypad's Enter in application mode.
    {"\x1b[1P", 0, SCAN_F1},    {"\x1b[1Q", 0, SCAN_F2},    {"\x1b[1R", 0, SCAN_F3},    {"\x1b[1S", 0, SCAN_F4},
    {"\x1bOM", KEY_ENTER, SCAN_ENTER},
};

// The keys that the terminal's description names.
const struct {
    const char* name;
    uint8_t scan;
} terminfo_keys[] = {
    {"kf1", SCAN_F1},     {"kf2", SCAN_F2},     {"kf3", SCAN_F3},    {"kf4", SCAN_F4},     {"kf5", SCAN_F5},
    {"kf6", SCAN_F6},     {"kf7", SCAN_F7},     {"kf8", SCAN_F8},    {"kf9", SCAN_F9},     {"kf10", SCAN_F10},
    {"khome", SCAN_HOME}, {"kcuu1", SCAN_UP},   {"kpp", SCAN_PGUP},  {"kcub1", SCAN_LEFT}, {"kcuf1", SCAN_RIGHT},
    {"kend", SCAN_END},   {"kcud1", SCAN_DOWN}, {"knp", SCAN_PGDN},  {"kich1", SCAN_INS},  {"kdch1", SCAN_DEL},
};

constexpr int ESC_WAIT_MS = 25;       // a lone ESC is the Esc key after this
constexpr int SEQUENCE_WAIT_MS = 1000;  // a sequence begun but stalled is dropped after this
constexpr size_t MAX_SEQUENCE = 64;   // bytes of a control sequence kept (the rest is skipped)
constexpr size_t MAX_STRING = 4096;   // bytes of a string sequence kept, such as an ESC _ G reply
constexpr int MAX_NUMBER = 100000;    // any number in a sequence is clamped to this
constexpr int MAX_PIXELS = 16384;     // a text area's size in pixels, as a reply may give it

// What is being collected after an ESC.
enum class Seq {
    None,    // nothing: plain bytes
    Esc,     // ESC alone so far
    Csi,     // ESC [ ...
    Ss3,     // ESC O and one byte
    Linux,   // ESC [ [ and one byte (the Linux console's F1-F5)
    X10,     // ESC [ M and three bytes of a mouse report
    String,  // ESC P, ESC ], ESC _, ESC ^ or ESC X up to the string terminator
};

// Everything the decoder keeps between reads; input_reset puts it back.
struct Decoder {
    std::vector<KeySequence> table = builtin_sequences;
    Seq seq = Seq::None;
    std::string pending;       // the sequence so far (at most MAX_SEQUENCE or MAX_STRING bytes)
    bool overflow = false;     // bytes of the sequence were skipped
    bool string_esc = false;   // an ESC inside a string: the terminator may follow
    uint64_t last_byte = 0;    // when the sequence's last byte came
    uint64_t clock_now = 0;
    std::string utf8_pending;  // a multi-byte character being collected
    bool drop_char = false;    // the character being collected came with Alt
    bool mouse_known = false;
    int mouse_x = 0, mouse_y = 0;  // in the PC's cells
    int dropped_row = -1;          // the PC row the terminal does not show
    TerminalReplies replies;
};

Decoder dec;
InputSink sink = {pc_feed_key, pc_feed_mouse};

void deliver_key(uint8_t ch, uint8_t scan) { sink.key(ch, scan); }

void deliver_esc() { deliver_key(KEY_ESC, SCAN_ESC); }

void deliver_char(uint8_t b) {
    if (b == 0x7F || b == 8) {
        deliver_key(KEY_BACKSPACE, SCAN_BACKSPACE);
    } else if (b == 0) {
        deliver_key(0, SCAN_CTRL_2);
    } else {
        deliver_key(b, us_scan_code(b));
    }
}

// ESC and a character: that key with Alt, which the PC gives as an extended
// key (character 0) with the key's scan code.
void deliver_alt(uint8_t b) {
    uint8_t scan = b == 0x7F ? uint8_t{SCAN_BACKSPACE} : us_scan_code(b);
    if (scan != SCAN_NONE) deliver_key(0, scan);
}

// ----------------------------------------------------------- mouse reports
// A terminal row (1-based) as a PC row (0-based), past the row left out.
int pc_row(int terminal_row) {
    int r = terminal_row - 1;
    return dec.dropped_row >= 0 && r >= dec.dropped_row ? r + 1 : r;
}

// Buttons and a position: the wheel scrolls, anything else is motion.
void mouse_report(int buttons, int x, int y) {
    if (buttons & 64) {  // the wheel: each step counts as a cell of motion
        if ((buttons & 3) == 0) sink.mouse(0, -PC_MICKEYS_PER_CELL);
        if ((buttons & 3) == 1) sink.mouse(0, PC_MICKEYS_PER_CELL);
        return;
    }
    int row = pc_row(y);
    if (dec.mouse_known) sink.mouse((x - dec.mouse_x) * PC_MICKEYS_PER_CELL, (row - dec.mouse_y) * PC_MICKEYS_PER_CELL);
    dec.mouse_known = true;
    dec.mouse_x = x;
    dec.mouse_y = row;
}

// The numeric parameters of a control sequence from `from`, each clamped to
// 0..MAX_NUMBER (an empty one is 0). Returns how many were read (up to max).
int parameters(const std::string& s, size_t from, int* out, int max) {
    int n = 0;
    long v = 0;
    bool any = false;
    for (size_t i = from; i < s.size(); ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            v = v * 10 + (c - '0');
            if (v > MAX_NUMBER) v = MAX_NUMBER;
            any = true;
        } else if (c == ';') {
            if (n < max) out[n] = static_cast<int>(v);
            ++n;
            v = 0;
            any = false;
        } else {
            break;
        }
    }
    if (any || n > 0) {
        if (n < max) out[n] = static_cast<int>(v);
        ++n;
    }
    return n < max ? n : max;
}

// "ESC [ < b ; x ; y M" (press or motion) or "... m" (release).
bool decode_sgr_mouse(const std::string& s) {
    if (s.size() < 4 || s.compare(0, 3, "\x1b[<") != 0) return false;
    char final = s.back();
    if (final != 'M' && final != 'm') return true;  // not a mouse report after all: dropped
    int p[3];
    if (parameters(s, 3, p, 3) == 3) mouse_report(p[0], p[1], p[2]);
    return true;
}

// ------------------------------------------------------------------ replies
// Replies to the presenter's questions.
bool decode_reply(const std::string& s) {
    TerminalReplies& replies = dec.replies;
    if (s.size() >= 4 && s.compare(0, 3, "\x1b[?") == 0 && s.back() == 'c') {
        replies.attributes_seen = true;
        replies.attributes = s.substr(3, s.size() - 4);
        return true;
    }
    int g[4];
    if (s.size() >= 4 && s.compare(0, 3, "\x1b[?") == 0 && s.back() == 'S' && parameters(s, 3, g, 4) == 4 &&
        g[0] == 2) {
        if (g[1] == 0) {  // the sixel geometry, read successfully
            replies.sixel_max_width = g[2] < MAX_PIXELS ? g[2] : MAX_PIXELS;
            replies.sixel_max_height = g[3] < MAX_PIXELS ? g[3] : MAX_PIXELS;
        }
        return true;
    }
    int p[3];
    if (s.size() >= 5 && s.back() == 'R' && s[2] >= '0' && s[2] <= '9' && parameters(s, 2, p, 3) == 2) {
        replies.cursor_col = p[1] < MAX_PIXELS ? p[1] : MAX_PIXELS;
        return true;
    }
    if (s.size() >= 4 && s.back() == 't' && s[2] >= '0' && s[2] <= '9' && parameters(s, 2, p, 3) == 3 && p[0] == 4) {
        replies.pixel_height = p[1] < MAX_PIXELS ? p[1] : MAX_PIXELS;
        replies.pixel_width = p[2] < MAX_PIXELS ? p[2] : MAX_PIXELS;
        return true;
    }
    return false;
}

// A string sequence, complete: replies are looked at, the rest dropped.
void finish_string(const std::string& s) {
    if (s.size() >= 3 && s.compare(0, 3, "\x1b_G") == 0 && s.find(";OK") != std::string::npos)
        dec.replies.graphics_ok = true;
}

// A complete escape sequence: a key from the table, a mouse report, a
// reply, or nothing.
void finish_sequence(const std::string& s) {
    if (decode_sgr_mouse(s) || decode_reply(s)) return;
    for (const auto& k : dec.table)
        if (k.seq == s) {
            deliver_key(k.ch, k.scan);
            return;
        }
    // Unknown: dropped whole.
}

// ------------------------------------------------------------- plain bytes
// Bytes outside escape sequences: ASCII, or UTF-8 in a UTF-8 locale. A byte
// that cannot be part of a character is dropped alone.
void feed_plain(uint8_t b) {
    std::string& u = dec.utf8_pending;
    if (b < 0x80) {
        u.clear();  // an unfinished character before it: dropped
        dec.drop_char = false;
        deliver_char(b);
        return;
    }
    if (!glyphs_utf8()) {  // a single-byte locale: take Latin-1 letters as they are
        int c = cp437_from_unicode(b);
        if (c >= 0x80 && !dec.drop_char) deliver_key(static_cast<uint8_t>(c), SCAN_NONE);
        dec.drop_char = false;
        return;
    }
    if ((b & 0xC0) == 0x80) {  // a continuation byte
        if (u.empty()) {  // with nothing to continue: dropped
            dec.drop_char = false;
            return;
        }
        u.push_back(static_cast<char>(b));
    } else {
        u.clear();
        if (b < 0xC2 || b > 0xF4) {  // never the lead of a character
            dec.drop_char = false;
            return;
        }
        u.push_back(static_cast<char>(b));
    }
    const size_t need = utf8_length(static_cast<uint8_t>(u[0]));
    if (u.size() < need) return;
    char32_t c = 0;
    const bool whole = utf8_decode(reinterpret_cast<const uint8_t*>(u.data()), u.size(), 0, &c) == need;
    u.clear();
    bool drop = dec.drop_char || !whole;  // an overlong form or a surrogate is no character
    dec.drop_char = false;
    int code = cp437_from_unicode(c);
    if (code >= 0x80 && !drop) deliver_key(static_cast<uint8_t>(code), SCAN_NONE);
}

// --------------------------------------------------------- escape sequences
bool is_string_introducer(uint8_t b) { return b == 'P' || b == ']' || b == '_' || b == '^' || b == 'X'; }

void begin(Seq kind, uint8_t b) {
    dec.seq = kind;
    dec.pending.push_back(static_cast<char>(b));
}

void end_sequence() {
    dec.seq = Seq::None;
    dec.pending.clear();
    dec.overflow = false;
    dec.string_esc = false;
}

void keep(uint8_t b, size_t limit) {
    if (dec.pending.size() < limit)
        dec.pending.push_back(static_cast<char>(b));
    else
        dec.overflow = true;
}

// One byte while a sequence is being collected. Returns false when the byte
// does not belong to it: the sequence has been dropped and the byte is to
// be taken afresh.
bool feed_sequence(uint8_t b) {
    switch (dec.seq) {
        case Seq::Esc:
            if (b == 0x1b) {  // ESC ESC: the first is the Esc key
                deliver_esc();
                end_sequence();
                return false;
            }
            dec.pending.push_back(static_cast<char>(b));
            if (b == '[') {
                dec.seq = Seq::Csi;
            } else if (b == 'O') {
                dec.seq = Seq::Ss3;
            } else if (is_string_introducer(b)) {
                dec.seq = Seq::String;
            } else if (b >= 0x80) {  // Alt with a character of no PC key: the character is dropped
                end_sequence();
                dec.drop_char = true;
                return false;
            } else {
                end_sequence();
                deliver_alt(b);
            }
            return true;
        case Seq::Csi: {
            size_t n = dec.pending.size();
            if (n == 2 && b == '[') {
                begin(Seq::Linux, b);
                return true;
            }
            if (b >= 0x40 && b <= 0x7E) {  // the final byte
                if (n == 2 && b == 'M') {
                    begin(Seq::X10, b);
                    return true;
                }
                keep(b, MAX_SEQUENCE);
                if (!dec.overflow) finish_sequence(dec.pending);
                end_sequence();
                return true;
            }
            if (b >= 0x20 && b <= 0x3F) {  // parameters and intermediates
                keep(b, MAX_SEQUENCE);
                return true;
            }
            end_sequence();  // a byte that no control sequence holds
            return false;
        }
        case Seq::Ss3:
        case Seq::Linux:
            if (b < 0x20 || b > 0x7E) {
                end_sequence();
                return false;
            }
            dec.pending.push_back(static_cast<char>(b));
            finish_sequence(dec.pending);
            end_sequence();
            return true;
        case Seq::X10:
            dec.pending.push_back(static_cast<char>(b));
            if (dec.pending.size() == 6) {
                const auto* p = reinterpret_cast<const uint8_t*>(dec.pending.data());
                mouse_report(p[3] - 32, p[4] - 32, p[5] - 32);
                end_sequence();
            }
            return true;
        case Seq::String:
            if (dec.string_esc) {
                if (b == 0x1b) return true;  // still the ESC that may begin the terminator
                dec.string_esc = false;
                if (b == '\\') {  // the string terminator
                    if (!dec.overflow) finish_string(dec.pending);
                    end_sequence();
                    return true;
                }
                end_sequence();  // ESC and something else: the string ends unfinished
                dec.seq = Seq::Esc;
                dec.pending.assign(1, '\x1b');
                return feed_sequence(b);
            }
            if (b == 0x1b) {
                dec.string_esc = true;
            } else if (b == 0x07) {  // BEL ends an operating system command
                if (!dec.overflow) finish_string(dec.pending);
                end_sequence();
            } else {
                keep(b, MAX_STRING);
            }
            return true;
        case Seq::None:
            break;
    }
    return false;
}

}  // namespace

void input_set_clock(uint64_t now_ms) { dec.clock_now = now_ms; }

TerminalReplies& input_replies() { return dec.replies; }

void input_add_sequence(const char* seq, uint8_t ch, uint8_t scan) {
    if (!seq || seq[0] != '\x1b' || std::strlen(seq) < 2) return;
    for (const auto& k : dec.table)
        if (k.seq == seq) return;
    dec.table.push_back({seq, ch, scan});
}

void input_mouse_reset() { dec.mouse_known = false; }

void input_set_dropped_row(int row) {
    if (row != dec.dropped_row) dec.mouse_known = false;
    dec.dropped_row = row;
}

void input_reset() { dec = Decoder{}; }

void input_set_sink(InputSink s) { sink = s.key && s.mouse ? s : InputSink{pc_feed_key, pc_feed_mouse}; }

bool input_feed(const uint8_t* data, size_t len) {
    bool delivered = false;
    for (size_t i = 0; i < len; ++i) {
        uint8_t b = data[i];
        if (dec.seq != Seq::None) {
            dec.last_byte = dec.clock_now;
            if (feed_sequence(b)) {
                delivered = true;
                continue;
            }
        }
        if (b == 0x1b) {
            dec.utf8_pending.clear();  // an unfinished character before it: dropped
            dec.drop_char = false;
            dec.seq = Seq::Esc;
            dec.pending.assign(1, '\x1b');
            dec.last_byte = dec.clock_now;
            continue;
        }
        feed_plain(b);
        delivered = true;
    }
    return delivered;
}

int input_pending_ms(uint64_t now_ms) {
    if (dec.seq == Seq::None) return -1;
    // Up to two bytes may be keys (ESC, or Alt with a key that also begins
    // a sequence); more are a sequence that a slow link may have delayed.
    int wait = dec.pending.size() <= 2 ? ESC_WAIT_MS : SEQUENCE_WAIT_MS;
    uint64_t due = dec.last_byte + static_cast<uint64_t>(wait);
    return now_ms >= due ? 0 : static_cast<int>(due - now_ms);
}

void input_flush_pending() {
    if (dec.seq == Seq::Esc) {
        deliver_esc();
    } else if (dec.pending.size() == 2 && !dec.overflow && dec.seq != Seq::X10) {
        deliver_alt(static_cast<uint8_t>(dec.pending[1]));  // ESC [, ESC O, ESC P ... alone: Alt
    }
    end_sequence();
}

void input_add_described_keys(const char* (*cap)(const char* name)) {
    for (const auto& k : terminfo_keys) input_add_sequence(cap(k.name), 0, k.scan);
}
