// The S action: a search text of up to 20 characters typed on the message
// line, searched from the start of the document; each hit's line goes to the
// top of the text area in yellow, and the search goes on at the byte after
// the hit for as long as the user answers Y.
#include <cstdint>
#include <cstring>

#include "fileview/fileview.h"
#include "platform/bytes16.h"
#include "platform/keys.h"
#include "platform/pc.h"

namespace {

constexpr uint8_t FV_FIELD_ATTR = 0x0F;
constexpr uint8_t FV_HIT_ATTR = 0x0E;
constexpr uint8_t FV_PROMPT_ROW = 3;   // row 4, 0-based
constexpr uint8_t FV_FIELD_COL = 24;   // column 25, 0-based

}  // namespace

int fv_is_printable(int ch) { return ch >= 0x20 && ch <= 0x7E ? 1 : 0; }

int fv_read_line(int max, char* buffer, FvCharTest test) {
    uint8_t row = 0, col = 0;
    pc_bios_get_cursor_pos(0, &row, &col);
    pc_bios_write_char_attr(' ', FV_FIELD_ATTR, static_cast<uint16_t>(max));
    int count = 0;
    for (;;) {
        int ch = pc_dos_getch();
        if (count < max && test(ch)) {
            pc_bios_write_char(static_cast<uint8_t>(ch), 1);
            buffer[count++] = static_cast<char>(ch);
            pc_bios_set_cursor_pos(0, row, ++col);
        } else if (ch == KEY_ENTER) {
            buffer[count] = '\0';
            return count;
        } else if (ch == KEY_CTRL_A) {
            return -1;
        } else if (ch == KEY_BACKSPACE && count > 0) {
            pc_bios_set_cursor_pos(0, row, --col);
            pc_bios_write_char(' ', 1);
            --count;
        }
    }
}

// The scan looks at each candidate offset p in turn and fails as soon as the
// byte at p or p + 1 is the end mark; a candidate is compared in full only
// when its first two bytes equal the first two characters of the search
// text (its first byte, for a one-character text). The end mark is met by
// the scan itself: nothing before it needs to know where it lies.
//
// The bytes are looked at 32 at a time: a block in which no byte is an end
// mark and none starts the first two characters is passed over whole, and
// in any other block only the bytes that are one of the two are looked at
// one by one, in order, as the plain scan would reach them. The scan of a
// block reads one byte beyond it, so it runs while that byte is loaded data
// or the end mark behind it; the rest is scanned a byte at a time.
namespace {

// Whether the search text stands at p: its bytes, none of them an end mark.
bool fv_matches_at(const uint8_t* t, uint64_t p, const uint8_t* pat, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (t[p + i] != pat[i] || t[p + i] == FV_END_MARK) return false;
    return true;
}

}  // namespace

namespace {

// A scan that comes to `stop` without a hit or the end mark.
constexpr int64_t FV_FIND_STOPPED = -2;

// The bytes of a text shown in place that may break its form: in LF lines
// any byte below 0x20 but LF; in CR LF lines any byte below 0x20 but CR
// and LF, a CR without an LF after it and an LF without a CR before it.
// (The glyphs among the controls are left for the judgement to pass.)
struct FvLfWatch {
    static constexpr bool watches = true;
    Bytes16 operator()(Bytes16 v, Bytes16) const {
        return (Bytes16)(v < bytes16_splat(0x20)) & ~(Bytes16)(v == bytes16_splat(FV_LF));
    }
};

struct FvCrLfWatch {
    static constexpr bool watches = true;
    Bytes16 operator()(Bytes16 v, Bytes16 next) const {
        const Bytes16 cr = v == bytes16_splat(FV_CR);
        const Bytes16 lf = v == bytes16_splat(FV_LF);
        return ((Bytes16)(v < bytes16_splat(0x20)) & ~cr & ~lf) | (cr ^ (Bytes16)(next == bytes16_splat(FV_LF)));
    }
};

struct FvNoWatch {
    static constexpr bool watches = false;
    Bytes16 operator()(Bytes16, Bytes16) const { return bytes16_splat(0); }
};

// The first hit at or after `from` whose candidate lies before `stop`, -1
// when the scan meets the end mark first, FV_FIND_STOPPED at `stop`. A scan
// with a Watch that watches also looks at each block of 32 bytes before its
// candidates: where the watch marks a byte, it stops there with *clear set
// to that block's start; with a hit, *clear is the end of the hit's block;
// without either, it stops before the last 32 bytes.
template <class Watch>
int64_t fv_scan(uint64_t from, uint64_t stop, Watch watch, uint64_t* clear) {
    const uint8_t* t = fv.text;
    const size_t n = static_cast<size_t>(fv.search_len);
    if (n == 0 || t == nullptr || from > fv.text_len) return -1;
    if (from >= stop) return FV_FIND_STOPPED;
    const uint8_t* pat = reinterpret_cast<const uint8_t*>(fv.search_text);
    // The one step of the plain scan at a candidate p: -1 ends the search,
    // 1 is a hit, 0 goes on.
    auto step = [&](uint64_t p) -> int {
        if (t[p] == FV_END_MARK || t[p + 1] == FV_END_MARK) return -1;
        return fv_matches_at(t, p, pat, n) ? 1 : 0;
    };
    const Bytes16 mark = bytes16_splat(FV_END_MARK);
    const Bytes16 first = bytes16_splat(pat[0]);
    const Bytes16 second = bytes16_splat(n > 1 ? pat[1] : 0);
    // With one character the byte after it is no part of the test.
    const Bytes16 any_second = bytes16_splat(n > 1 ? 0 : 0xFF);
    const uint64_t len = fv.text_len;
    uint64_t p = from;
    while (len - p >= 32 && stop - p >= 32) {
        const Bytes16 a0 = bytes16_load(t + p), a1 = bytes16_load(t + p + 16);
        const Bytes16 b0 = bytes16_load(t + p + 1), b1 = bytes16_load(t + p + 17);
        if (Watch::watches && bytes16_bits(watch(a0, b0) | watch(a1, b1)) != 0) {
            *clear = p;
            return FV_FIND_STOPPED;
        }
        const Bytes16 m0 = (Bytes16)(a0 == mark) | ((Bytes16)(a0 == first) & ((Bytes16)(b0 == second) | any_second));
        const Bytes16 m1 = (Bytes16)(a1 == mark) | ((Bytes16)(a1 == first) & ((Bytes16)(b1 == second) | any_second));
        for (uint32_t b = bytes16_bits(m0) | bytes16_bits(m1) << 16; b != 0; b &= b - 1) {
            const uint64_t c = p + static_cast<uint64_t>(__builtin_ctz(b));
            int r = step(c);
            if (r < 0) return -1;
            if (r > 0) {
                *clear = p + 32;
                return static_cast<int64_t>(c);
            }
        }
        p += 32;
    }
    *clear = p;
    // The last bytes are left to the judgement when the form is watched.
    if (Watch::watches) return FV_FIND_STOPPED;
    for (;; ++p) {
        if (p == stop) return FV_FIND_STOPPED;
        int r = step(p);
        if (r < 0) return -1;
        if (r > 0) return static_cast<int64_t>(p);
    }
}

int64_t fv_find_before(uint64_t from, uint64_t stop) {
    uint64_t clear = 0;
    return fv_scan(from, stop, FvNoWatch{}, &clear);
}

}  // namespace

int64_t fv_find(uint64_t from) { return fv_find_before(from, UINT64_MAX); }

namespace {

// The first hit as the text area shows the document: in LF lines a hit
// that a row's end cuts in two is none, as in the same text converted,
// where a CR LF stands between its parts. A text whose form is judged as it
// is read is searched a piece of the judgement at a time, each piece judged
// first (while its bytes are fresh for the search): the candidates are
// those whose search text, and the byte after it that the scan looks at,
// have been judged.
int64_t fv_find_shown(uint64_t from) {
    fv.scan_pos = from;
    const uint64_t behind = static_cast<uint64_t>(fv.search_len) + 1;
    for (;;) {
        int64_t hit = FV_FIND_STOPPED;
        // While the form is judged as the text is read, the search judges
        // what it reads by itself, from a place that is judged on: the
        // bytes it passes are in the form but where it stops.
        if (fv.judge) fv_need(fv.scan_pos + 1);
        if (fv.judge && fv.scan_pos < fv.judged) {
            uint64_t clear = fv.scan_pos;
            hit = fv.line_feed == 1 ? fv_scan(fv.scan_pos, UINT64_MAX, FvLfWatch{}, &clear)
                                    : fv_scan(fv.scan_pos, UINT64_MAX, FvCrLfWatch{}, &clear);
            fv_judged_clear(clear);
            if (hit == FV_FIND_STOPPED) fv.scan_pos = clear;
        }
        // Where it stopped, the judgement looks at the bytes one by one, a
        // piece of them, and the piece is searched as it stands.
        if (hit == FV_FIND_STOPPED) {
            fv_need(fv.scan_pos + behind + 1);
            const uint64_t stop = fv.judge ? fv.judged - behind : UINT64_MAX;
            hit = fv_find_before(fv.scan_pos, stop);
            if (hit == FV_FIND_STOPPED) {
                fv.scan_pos = stop;
                continue;
            }
        }
        if (hit < 0 || !fv.line_feed) return hit;
        const uint64_t p = static_cast<uint64_t>(hit);
        if (p - fv_row_start(p) + static_cast<uint64_t>(fv.search_len) <= PC_TEXT_COLS) return hit;
        fv.scan_pos = p + 1;
    }
}

}  // namespace

void fv_search() {
    fv_put_text("Enter search string: ", FV_MESSAGE_CELL, FV_MESSAGE_ATTR);
    pc_bios_set_cursor_shape(12, 13);
    pc_bios_set_cursor_pos(0, FV_PROMPT_ROW, FV_FIELD_COL);
    int count = fv_read_line(FV_SEARCH_MAX, fv.search_text, fv_is_printable);
    pc_bios_set_cursor_shape(13, 0);
    if (count < 0) {  // cancelled with Ctrl-A
        fv_clear_message();
        return;
    }
    fv.search_len = count;
    uint64_t from = 0;
    for (;;) {
        fv_show_message("Searching...");
        int64_t hit = fv.art ? fv_art_find(from) : fv_find_shown(from);
        if (hit < 0) {
            fv_show_message("String not found!");
            return;
        }
        uint64_t p = static_cast<uint64_t>(hit);
        fv.search_pos = p;
        if (fv.art) {
            fv.art_top = p / static_cast<uint64_t>(fv.art_width);
            // The hit's column on the screen too.
            const int col = static_cast<int>(p % static_cast<uint64_t>(fv.art_width));
            if (col < fv.art_left || col + fv.search_len > fv.art_left + PC_TEXT_COLS) {
                fv.art_left = 0;
                while (col + fv.search_len > fv.art_left + PC_TEXT_COLS) fv.art_left += FV_ART_SIDE_STEP;
            }
        } else {
            fv.doc_pos = p;
            if (fv.line_feed)
                fv.doc_pos = fv_row_start(p);
            else if (p != 0 && fv.text[p - 1] != FV_LF)
                fv_line_up();
        }
        fv_draw_text();
        for (int i = 0; i < PC_TEXT_COLS; ++i) pc_text_store_attr(FV_TEXT_CELL + i, FV_HIT_ATTR);
        if (!fv_ask_yes_no("Search again? [Y/N]: ")) return;
        from = fv.search_pos + 1;
    }
}
