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
// (The glyphs among the controls are left for the judgement to pass.) The
// end mark is one of them, so that a watching scan need not look for it.
//
// The controls but LF in three operations: LF is made 0 and the others
// 1-1Fh, then these are moved to the lowest signed values, -128 to -98.
inline Bytes16 fv_controls_but_lf(Bytes16 v) {
    const Bytes16 moved = (v ^ bytes16_splat(FV_LF)) + bytes16_splat(0x7F);
    return (Bytes16)((SBytes16)moved < (SBytes16)bytes16_splat(0x9F));
}

struct FvLfWatch {
    static constexpr bool watches = true;
    [[maybe_unused]] static constexpr bool crlf = false;
    Bytes16 operator()(Bytes16 v, Bytes16) const { return fv_controls_but_lf(v); }
};

// At a CR the byte after must be an LF; at any other control but LF the
// byte is marked whatever follows; elsewhere an LF after it is marked.
struct FvCrLfWatch {
    static constexpr bool watches = true;
    [[maybe_unused]] static constexpr bool crlf = true;
    Bytes16 operator()(Bytes16 v, Bytes16 next) const {
        const Bytes16 lf_next = next == bytes16_splat(FV_LF);
        return (fv_controls_but_lf(v) ^ lf_next) | (lf_next & ~(Bytes16)(v == bytes16_splat(FV_CR)));
    }
};

struct FvNoWatch {
    static constexpr bool watches = false;
    [[maybe_unused]] static constexpr bool crlf = false;
    Bytes16 operator()(Bytes16, Bytes16) const { return bytes16_splat(0); }
};

// The one step of the plain scan at a candidate p: -1 ends the search, 1 is
// a hit, 0 goes on.
inline int fv_step(const uint8_t* t, uint64_t p, const uint8_t* pat, size_t n) {
    if (t[p] == FV_END_MARK || t[p + 1] == FV_END_MARK) return -1;
    return fv_matches_at(t, p, pat, n) ? 1 : 0;
}

// The candidates of a block (bit i for p + i), looked at in order: a hit
// ends the scan with *clear at the block's end. In a watching scan a
// one-character candidate at the block's end may have an end mark after
// it that is no end: a form feed the watch has not looked at yet, which
// the judgement is to come to. FV_FIND_ON: none of them.
constexpr int64_t FV_FIND_ON = -3;
inline int64_t fv_candidates(uint32_t bits, uint64_t p, bool watching, uint64_t* clear) {
    const uint8_t* pat = reinterpret_cast<const uint8_t*>(fv.search_text);
    const size_t n = static_cast<size_t>(fv.search_len);
    for (; bits != 0; bits &= bits - 1) {
        const uint64_t c = p + static_cast<uint64_t>(__builtin_ctz(bits));
        const int r = fv_step(fv.text, c, pat, n);
        if (r < 0 && watching && c + 1 < fv.text_len) {
            *clear = p;
            return FV_FIND_STOPPED;
        }
        if (r < 0) return -1;
        if (r > 0) {
            *clear = p + 32;
            return static_cast<int64_t>(c);
        }
    }
    return FV_FIND_ON;
}

// The watching scans with AVX2, where the processor has it: each block of
// 32 bytes in one vector, else as fv_scan.
#ifdef BYTES32

__attribute__((target("avx2"))) inline __m256i splat(uint8_t b) { return _mm256_set1_epi8(static_cast<char>(b)); }

template <bool CrLf>
__attribute__((target("avx2"))) int64_t fv_watching_scan_wide(uint64_t from, uint64_t stop, uint64_t* clear) {
    const uint8_t* t = fv.text;
    const uint8_t* pat = reinterpret_cast<const uint8_t*>(fv.search_text);
    const size_t n = static_cast<size_t>(fv.search_len);
    const __m256i lf = splat(FV_LF), cr = splat(FV_CR), first = splat(pat[0]), second = splat(n > 1 ? pat[1] : 0);
    const __m256i any_second = splat(n > 1 ? 0 : 0xFF);
    const uint64_t len = fv.text_len;
    uint64_t p = from;
    while (len - p >= 32 && stop - p >= 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + p));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + p + 1));
        const __m256i moved = _mm256_add_epi8(_mm256_xor_si256(a, lf), splat(0x7F));
        __m256i w = _mm256_cmpgt_epi8(splat(0x9F), moved);
        if (CrLf) {
            const __m256i lf_next = _mm256_cmpeq_epi8(b, lf);
            w = _mm256_or_si256(_mm256_xor_si256(w, lf_next), _mm256_andnot_si256(_mm256_cmpeq_epi8(a, cr), lf_next));
        }
        const __m256i candidates =
            _mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_or_si256(_mm256_cmpeq_epi8(b, second), any_second));
        const uint32_t bits = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(w, candidates)));
        if (bits != 0) {
            if (!_mm256_testz_si256(w, w)) {
                *clear = p;
                return FV_FIND_STOPPED;
            }
            const int64_t r = fv_candidates(bits, p, true, clear);
            if (r != FV_FIND_ON) return r;
        }
        p += 32;
    }
    *clear = p;
    return FV_FIND_STOPPED;
}
#endif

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
#ifdef BYTES32
    if (Watch::watches && bytes32_on()) return fv_watching_scan_wide<Watch::crlf>(from, stop, clear);
#endif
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
        // A watching scan's marked bytes stand in for the end mark.
        const Bytes16 w0 = Watch::watches ? watch(a0, b0) : (Bytes16)(a0 == mark);
        const Bytes16 w1 = Watch::watches ? watch(a1, b1) : (Bytes16)(a1 == mark);
        const Bytes16 m0 = w0 | ((Bytes16)(a0 == first) & ((Bytes16)(b0 == second) | any_second));
        const Bytes16 m1 = w1 | ((Bytes16)(a1 == first) & ((Bytes16)(b1 == second) | any_second));
        const uint32_t bits = bytes16_bits(m0) | bytes16_bits(m1) << 16;
        if (bits == 0) {
            p += 32;
            continue;
        }
        if (Watch::watches && bytes16_bits(w0 | w1) != 0) {
            *clear = p;
            return FV_FIND_STOPPED;
        }
        const int64_t r = fv_candidates(bits, p, Watch::watches, clear);
        if (r != FV_FIND_ON) return r;
        p += 32;
    }
    *clear = p;
    // The last bytes are left to the judgement when the form is watched.
    if (Watch::watches) return FV_FIND_STOPPED;
    for (;; ++p) {
        if (p == stop) return FV_FIND_STOPPED;
        int r = fv_step(t, p, pat, n);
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
// where a CR LF stands between its parts. In a text whose form is judged
// as it is read, the candidates are those whose search text, and the byte
// after it that the scan looks at, have been judged: bytes judged already
// (by a forerunner, or as they were shown) are searched with the plain
// scan, the others with a scan that judges them as it goes, in the same
// pass. Beside a forerunner the search judges a stretch at a time, and
// looks again for what the forerunner has judged meanwhile.
constexpr uint64_t FV_PLAIN_LEAST = 64;
constexpr uint64_t FV_AHEAD_STRETCH = 64 * 1024;

int64_t fv_find_shown(uint64_t from) {
    fv.scan_pos = from;
    const uint64_t behind = static_cast<uint64_t>(fv.search_len) + 1;
    struct StopAhead {
        ~StopAhead() { fv_ahead(FV_AHEAD_STOP); }
    } stop_ahead;
    bool beside = fv_ahead(FV_AHEAD_START);
    for (;;) {
        int64_t hit = FV_FIND_STOPPED;
        if (fv.judge) {
            beside = fv_ahead(FV_AHEAD_TAKE);
            // Caught up with the forerunner: it gets a moment to go on.
            if (beside && fv.judged - fv.scan_pos <= behind + FV_PLAIN_LEAST) beside = fv_ahead(FV_AHEAD_WAIT);
            fv_need(fv.scan_pos + 1);
        }
        if (!fv.judge) {
            hit = fv_find_before(fv.scan_pos, UINT64_MAX);
        } else if (fv.judged - fv.scan_pos > behind + FV_PLAIN_LEAST) {
            const uint64_t stop = fv.judged - behind;
            hit = fv_find_before(fv.scan_pos, stop);
            if (hit == FV_FIND_STOPPED) {
                fv.scan_pos = stop;
                continue;
            }
        } else {
            // From a place that is judged on: the bytes the scan passes
            // are in the form but where it stops.
            const uint64_t start = fv.scan_pos;
            const uint64_t stop = beside ? start + FV_AHEAD_STRETCH : UINT64_MAX;
            uint64_t clear = start;
            hit = fv.line_feed == 1 ? fv_scan(start, stop, FvLfWatch{}, &clear)
                                    : fv_scan(start, stop, FvCrLfWatch{}, &clear);
            fv_judged_clear(clear);
            if (hit == FV_FIND_STOPPED) {
                // Some way on: again from a little before where it stopped
                // (judged, and so a place to go on from). At once: the
                // judgement looks at the bytes one by one, a piece of them.
                if (clear - start > 32) {
                    fv.scan_pos = clear - 32;
                } else {
                    fv.scan_pos = clear;
                    fv_need(clear + behind + FV_PLAIN_LEAST + 1);
                }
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
