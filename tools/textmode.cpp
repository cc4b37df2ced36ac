#include "tools/textmode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/bytes16.h"
#include "platform/cp437.h"
#include "platform/utf8.h"

namespace {

void fail(ToolError* err, const char* message) {
    err->line = 0;
    err->column = 0;
    std::snprintf(err->message, sizeof err->message, "%s", message);
}

bool starts(const uint8_t* data, size_t size, const char* magic, size_t len) {
    return size >= len && std::memcmp(data, magic, len) == 0;
}

// Files that begin so are pictures, sounds, programs or archives.
bool binary_magic(const uint8_t* d, size_t n) {
    static const struct {
        const char* bytes;
        size_t len;
    } magics[] = {
        {"\x89PNG", 4},         {"GIF87a", 6},        {"GIF89a", 6},     {"\xFF\xD8\xFF", 3}, {"%PDF-", 5},
        {"PK\x03\x04", 4},      {"PK\x05\x06", 4},    {"\x1F\x8B", 2},   {"BZh", 3},          {"\xFD" "7zXZ", 5},
        {"7z\xBC\xAF\x27\x1C", 6}, {"\x28\xB5\x2F\xFD", 4}, {"\x7F" "ELF", 4}, {"RIFF", 4},     {"OggS", 4},
        {"fLaC", 4},            {"ID3", 3},           {"\xCA\xFE\xBA\xBE", 4},
    };
    for (const auto& m : magics)
        if (starts(d, n, m.bytes, m.len)) return true;
    // A PCX picture: the maker byte, a version up to 5, run-length coding.
    return n >= 128 && d[0] == 0x0A && d[1] <= 5 && d[2] == 1;
}

// Control bytes that text does not hold: not tab, line feed, form feed,
// carriage return, the DOS end of file or escape.
bool odd_control(uint8_t b) { return b < 0x20 && b != 9 && b != 10 && b != 12 && b != 13 && b != 26 && b != 27; }

struct Scan {
    size_t zeros = 0;
    size_t controls = 0;
    bool escape_bracket = false;
    bool high = false;
    bool utf8 = true;
};

// Looks at the bytes up to the DOS end of file (or n), at most the first
// TEXTMODE_SAMPLE of them: a kind is told by how a file begins.
Scan scan_bytes(const uint8_t* d, size_t n) {
    Scan s;
    size_t i = 0;
    const size_t limit = n < TEXTMODE_SAMPLE ? n : TEXTMODE_SAMPLE;
    // One byte (or UTF-8 sequence) from i on; false at the DOS end of file.
    auto step = [&]() {
        uint8_t b = d[i];
        if (b < 0x80) {
            if (b == 26) return false;
            if (b < 0x20) {
                if (b == 0) ++s.zeros;
                else if (odd_control(b)) ++s.controls;
                else if (b == 27 && i + 1 < n && d[i + 1] == '[') s.escape_bracket = true;
            }
            ++i;
            return true;
        }
        s.high = true;
        if (s.utf8) {
            char32_t cp;
            size_t len = utf8_decode(d, n, i, &cp);
            if (len == 0) {
                s.utf8 = false;
                ++i;
            } else {
                i += len;
            }
        } else {
            ++i;
        }
        return true;
    };
    // Printable ASCII, most of a text, tells nothing: sixteen bytes at a
    // time, only the others are looked at (a UTF-8 sequence may run on
    // into the next block).
    const Bytes16 space = bytes16_splat(0x20);
    while (i < limit && limit - i >= 16) {
        const Bytes16 v = bytes16_load(d + i);
        const uint32_t others = bytes16_bits(v) | bytes16_bits((Bytes16)(v < space));
        const size_t start = i;
        for (;;) {
            const uint32_t rest = i - start < 16 ? others >> (i - start) : 0;
            if (rest == 0) break;
            i += static_cast<size_t>(__builtin_ctz(rest));
            if (!step()) return s;
        }
        if (i < start + 16) i = start + 16;
    }
    while (i < limit)
        if (!step()) return s;
    return s;
}

// Upper bound of the converted text of n units of which `tabs` are tabs: a
// unit gives at most two bytes (a line end CR LF; a character and its share
// of the CR LF that wraps a long line), a tab at most ten. What is not
// written of the block is never touched, so it takes no memory.
size_t text_capacity(size_t n, size_t tabs) { return 2 * n + 8 * tabs + 16; }

// The text converter. `Next` gives the next unit: a code page 437 byte, or
// one of the controls 9, 10, 12, 13 and 26, or -1 at the end. Appends to
// out from *o; returns 1 when it met the DOS end of file. The end mark is
// left to the caller.
template <class Next>
int convert_text(uint8_t* out, size_t* at, Next next) {
    size_t o = *at;
    int col = 0;
    int eof = 0;
    auto end_line = [&]() {
        out[o++] = '\r';
        out[o++] = '\n';
        col = 0;
    };
    int u = next();
    while (u >= 0) {
        int following = -2;  // not yet taken
        if (u == TEXTMODE_DOS_EOF) {
            eof = 1;
            break;
        }
        if (u == TEXTMODE_END_MARK) {
            // A form feed that ends the text is its last page's end, no
            // break before another page.
            following = next();
            if (following < 0 || following == TEXTMODE_DOS_EOF) break;
        }
        if (u == '\r' || u == '\n' || u == TEXTMODE_END_MARK) {
            end_line();
            if (following == -2) following = next();
            // CR LF is one line end; so is a form feed with the line end
            // that follows it.
            if (u != '\n' && following == '\n') following = -2;
            if (u == TEXTMODE_END_MARK && following == '\r') {
                following = next();
                if (following == '\n') following = -2;
            }
        } else if (u == '\t') {
            if (col == TEXTMODE_COLS) end_line();
            int to = (col / TEXTMODE_TAB + 1) * TEXTMODE_TAB;
            while (col < to) out[o++] = ' ', ++col;
        } else {
            if (col == TEXTMODE_COLS) end_line();
            out[o++] = static_cast<uint8_t>(u);
            ++col;
        }
        u = following == -2 ? next() : following;
    }
    *at = o;
    return eof;
}

// The bytes that a line copied as it is must not hold.
struct LineBytes {
    bool special[256] = {};
    LineBytes() {
        for (uint8_t b : {uint8_t{'\t'}, uint8_t{'\r'}, TEXTMODE_END_MARK, TEXTMODE_DOS_EOF}) special[b] = true;
    }
};

// Code page 437 text: a line of at most 80 characters with nothing to
// convert (most lines) is copied whole; any other line goes through the
// converter.
// Converts the lines of d[0, n) into out from *o on; unless `last`, a line
// that the bytes do not end is left for the next part (when some line
// ended before it). Returns the bytes taken; *eof when the DOS end of file
// ended the text.
size_t convert_cp437_part(const uint8_t* d, size_t n, bool last, uint8_t* out, size_t* at, bool* eof) {
    static const LineBytes line_bytes;
    size_t o = *at;
    size_t i = 0;
    *eof = false;
    while (i < n) {
        const void* lf = std::memchr(d + i, '\n', n - i);
        if (!lf && !last && i > 0) break;
        const size_t e = lf ? static_cast<size_t>(static_cast<const uint8_t*>(lf) - d) : n;
        size_t le = e;
        if (lf && le > i && d[le - 1] == '\r') --le;
        bool plain = le - i <= TEXTMODE_COLS;
        for (size_t k = i; plain && k < le; ++k) plain = !line_bytes.special[d[k]];
        if (plain) {
            std::memcpy(out + o, d + i, le - i);
            o += le - i;
            if (lf) out[o++] = '\r', out[o++] = '\n';
            i = lf ? e + 1 : n;
            continue;
        }
        // The line with its LF: every line end that the converter pairs
        // with another byte lies inside it.
        const size_t end = lf ? e + 1 : n;
        size_t k = i;
        if (convert_text(out, &o, [&]() { return k < end ? static_cast<int>(d[k++]) : -1; })) {
            *eof = true;
            break;
        }
        i = end;
    }
    *at = o;
    return i;
}

size_t convert_cp437(const uint8_t* d, size_t n, uint8_t* out) {
    size_t o = 0;
    bool eof = false;
    convert_cp437_part(d, n, true, out, &o, &eof);
    out[o++] = TEXTMODE_END_MARK;
    return o;
}

size_t count_of(const uint8_t* d, size_t n, uint8_t b) { return static_cast<size_t>(std::count(d, d + n, b)); }

int read_text(const uint8_t* d, size_t n, bool utf8, TextmodeDoc* doc, ToolError* err) {
    size_t cap = text_capacity(n, count_of(d, n, '\t'));
    uint8_t* out = static_cast<uint8_t*>(std::malloc(cap));
    if (out == nullptr) {
        fail(err, "Not enough memory available");
        return 0;
    }
    size_t i = 0;
    size_t len = 0;
    if (!utf8) {
        len = convert_cp437(d, n, out);
    } else {
        if (n >= 3 && std::memcmp(d, "\xEF\xBB\xBF", 3) == 0) i = 3;  // the byte order mark
        convert_text(out, &len, [&]() {
            if (i >= n) return -1;
            char32_t cp;
            size_t l = utf8_decode(d, n, i, &cp);
            if (l == 0) {  // beyond the part that told the kind: no UTF-8 there
                ++i;
                ++doc->stand_ins;
                return static_cast<int>(TEXTMODE_STAND_IN);
            }
            i += l;
            if (cp < 0x80) return static_cast<int>(cp);
            int b = cp437_from_unicode(cp);
            if (b < 0) {
                ++doc->stand_ins;
                return static_cast<int>(TEXTMODE_STAND_IN);
            }
            return b;
        });
        out[len++] = TEXTMODE_END_MARK;
    }
    uint8_t* shrunk = static_cast<uint8_t*>(std::realloc(out, len));
    doc->text = shrunk ? shrunk : out;
    doc->text_len = len;
    return 1;
}

std::string sauce_field(const uint8_t* p, size_t len) {
    std::string s(reinterpret_cast<const char*>(p), len);
    size_t end = s.find('\0');
    if (end != std::string::npos) s.resize(end);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// UTF-8 art decoded into code page 437 bytes; the sequences are ASCII and
// stay as they are.
std::vector<uint8_t> utf8_to_cp437(const uint8_t* d, size_t n, size_t* stand_ins) {
    std::vector<uint8_t> out;
    out.reserve(n);
    for (size_t i = 0; i < n;) {
        char32_t cp;
        size_t l = utf8_decode(d, n, i, &cp);
        if (l == 0) {
            out.push_back(d[i++]);
            continue;
        }
        i += l;
        int b = cp < 0x80 ? static_cast<int>(cp) : cp437_from_unicode(cp);
        if (b < 0) {
            ++*stand_ins;
            b = TEXTMODE_STAND_IN;
        }
        out.push_back(static_cast<uint8_t>(b));
    }
    return out;
}

}  // namespace

TextmodeDoc::~TextmodeDoc() { std::free(text); }

const char* textmode_kind_name(TextmodeKind kind) {
    switch (kind) {
    case TEXTMODE_TEXT: return "text";
    case TEXTMODE_UTF8: return "UTF-8 text";
    case TEXTMODE_ANSI: return "ANSI";
    case TEXTMODE_BIN: return "BIN";
    case TEXTMODE_XBIN: return "XBin";
    default: return "not a textmode file";
    }
}

TextmodeKind textmode_detect(const char* name, const uint8_t* data, size_t size) {
    if (starts(data, size, "XBIN\x1A", 5)) return TEXTMODE_XBIN;
    Sauce sauce;
    sauce_read(data, size, &sauce);
    if (sauce.present) {
        if (sauce.data_type == 5) return TEXTMODE_BIN;
        if (sauce.data_type == 6) return TEXTMODE_XBIN;
        if (sauce.data_type != 0 && sauce.data_type != 1) return TEXTMODE_NONE;
        if (sauce.data_type == 1 && (sauce.file_type == 1 || sauce.file_type == 2)) return TEXTMODE_ANSI;
    }
    if (binary_magic(data, size)) return TEXTMODE_NONE;
    const size_t n = sauce.data_size;
    // Character and attribute pairs, 160 bytes a row of 80 cells.
    if (art_name_ends_with(name, ".bin") && n % 160 == 0 && n > 0) return TEXTMODE_BIN;
    Scan s = scan_bytes(data, n);
    // A few glyph bytes (a heart, a note) are art in text; many are data.
    if (s.zeros > 0 || s.controls > 4 + n / 20) return TEXTMODE_NONE;
    if (s.escape_bracket) return TEXTMODE_ANSI;
    if (s.high && s.utf8 && !sauce.present) return TEXTMODE_UTF8;
    return TEXTMODE_TEXT;
}

int textmode_read(const char* name, const uint8_t* data, size_t size, TextmodeDoc* doc, ToolError* err) {
    doc->kind = textmode_detect(name, data, size);
    Sauce sauce;
    sauce_read(data, size, &sauce);
    if (sauce.present) {
        const uint8_t* s = data + size - 128;
        doc->title = sauce_field(s + 7, 35);
        doc->author = sauce_field(s + 42, 20);
    }
    ArtPicture art;
    int ok = 0;
    switch (doc->kind) {
    case TEXTMODE_NONE:
        fail(err, "not a textmode file");
        return 0;
    case TEXTMODE_TEXT:
    case TEXTMODE_UTF8:
        return read_text(data, sauce.data_size, doc->kind == TEXTMODE_UTF8, doc, err);
    case TEXTMODE_ANSI: {
        std::vector<uint8_t> bytes;
        if (textmode_utf8_art(data, size, &bytes, &doc->stand_ins))
            ok = art_read_ansi(bytes.data(), bytes.size(), &art, err);
        else
            ok = art_read_ansi(data, size, &art, err);
        break;
    }
    case TEXTMODE_BIN: ok = art_read_bin(data, size, &art, err); break;
    case TEXTMODE_XBIN: ok = art_read_xbin(data, size, &art, err); break;
    }
    if (!ok) return 0;
    doc->width = art.width;
    doc->height = art.height;
    doc->ice = art.ice;
    doc->cells.resize(2 * art.cells.size());
    for (size_t i = 0; i < art.cells.size(); ++i) {
        const ScreenCell& c = art.cells[i];
        doc->cells[2 * i] = c.ch;
        doc->cells[2 * i + 1] = static_cast<uint8_t>((c.fg & 0x0F) | ((c.bg & 7) << 4) | (c.blink ? 0x80 : 0));
    }
    return 1;
}

bool textmode_in_dox_form(const uint8_t* d, size_t n) {
    size_t line = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = d[i];
        if (b >= 0x20 || (b != '\r' && b != '\n' && b != '\t' && b != TEXTMODE_END_MARK && b != TEXTMODE_DOS_EOF && b != 0)) {
            if (++line > TEXTMODE_COLS) return false;
            continue;
        }
        if (b == '\r') {
            if (i + 1 == n) return true;  // the sample may end between CR and LF
            if (d[i + 1] != '\n') return false;
            ++i;
            line = 0;
            continue;
        }
        if (b == TEXTMODE_END_MARK && i + 1 == n) return true;
        return false;
    }
    return true;
}

namespace {

// The bytes that are not characters of a line in the form: 0, tab, LF,
// form feed, CR and 26, as bits of a 32-bit word.
constexpr uint32_t FORM_SPECIAL = 1u << 0 | 1u << 9 | 1u << 10 | 1u << 12 | 1u << 13 | 1u << 26;

bool form_special(uint8_t b) { return b < 0x20 && ((FORM_SPECIAL >> b) & 1u) != 0; }

// The first byte from `i` on that is one of them, or n. Sixteen bytes are
// looked at a time for one below 0x20; only those are tested one by one.
size_t next_form_special(const uint8_t* d, size_t i, size_t n) {
    const Bytes16 space = bytes16_splat(0x20);
    while (n - i >= 16) {
        if (bytes16_bits((Bytes16)(bytes16_load(d + i) < space)) != 0)
            for (size_t k = 0; k < 16; ++k)
                if (form_special(d[i + k])) return i + k;
        i += 16;
    }
    for (; i < n; ++i)
        if (form_special(d[i])) return i;
    return n;
}

// Four blocks of 16 bytes as one 64-bit mask: bit k for byte k of d + i
// where test(block) marks it.
template <class Test>
uint64_t form_mask64(const uint8_t* d, size_t i, Test test) {
    uint64_t m = 0;
    for (int b = 0; b < 4; ++b) m |= static_cast<uint64_t>(bytes16_bits(test(bytes16_load(d + i + 16 * b)))) << (16 * b);
    return m;
}

// Whether one of the bytes of d + i marked in `bits` is one of the bytes
// that are not characters (the other controls below 0x20 are glyphs).
bool any_form_special(const uint8_t* d, size_t i, uint64_t bits) {
    for (; bits != 0; bits &= bits - 1)
        if (form_special(d[i + static_cast<size_t>(__builtin_ctzll(bits))])) return true;
    return false;
}

// With AVX2, blocks of 64 bytes that hold no byte a scan below would stop
// at are passed over 32 bytes at a time first, where the processor has it. The controls but LF are found as the
// search finds them: LF made 0 and the others 1-1Fh, these then moved to
// the lowest signed values.
#ifdef BYTES32

__attribute__((target("avx2"))) inline __m256i controls_but_lf32(__m256i v) {
    const __m256i moved = _mm256_add_epi8(_mm256_xor_si256(v, _mm256_set1_epi8('\n')), _mm256_set1_epi8(0x7F));
    return _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(0x9F)), moved);
}

__attribute__((target("avx2"))) inline __m256i load32(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// LF lines: no control but LF.
__attribute__((target("avx2"))) size_t pass_lf_blocks(const uint8_t* d, size_t i, size_t n) {
    while (n - i >= 64) {
        const __m256i marked = _mm256_or_si256(controls_but_lf32(load32(d + i)), controls_but_lf32(load32(d + i + 32)));
        if (!_mm256_testz_si256(marked, marked)) break;
        i += 64;
    }
    return i;
}

// CR LF lines: no control but CR and LF, an LF after every CR and a CR
// before every LF (the byte after the block is looked at too). A byte is
// marked at a CR without an LF after it, at any other control but LF
// whatever follows, and elsewhere where an LF follows.
__attribute__((target("avx2"))) inline __m256i crlf_marks32(const uint8_t* p) {
    const __m256i v = load32(p), lf_next = _mm256_cmpeq_epi8(load32(p + 1), _mm256_set1_epi8('\n'));
    return _mm256_or_si256(_mm256_xor_si256(controls_but_lf32(v), lf_next),
                           _mm256_andnot_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\r')), lf_next));
}

__attribute__((target("avx2"))) size_t pass_crlf_blocks(const uint8_t* d, size_t i, size_t n) {
    while (n - i >= 65) {
        const __m256i marked = _mm256_or_si256(crlf_marks32(d + i), crlf_marks32(d + i + 32));
        if (!_mm256_testz_si256(marked, marked)) break;
        i += 64;
    }
    return i;
}
#endif

// In LF lines: the first byte from `i` on that is one of them but LF, or a
// place in the last 64 bytes from which the bytes are to be looked at one
// by one. A block of 64 bytes in which every byte below 0x20 is an LF is
// passed over whole.
size_t skip_lf_lines(const uint8_t* d, size_t i, size_t n) {
#ifdef BYTES32
    if (bytes32_on()) i = pass_lf_blocks(d, i, n);
#endif
    const Bytes16 space = bytes16_splat(0x20), lf = bytes16_splat('\n');
    auto other = [&](Bytes16 v) { return (Bytes16)(v < space) & ~(Bytes16)(v == lf); };
    while (n - i >= 64) {
        // Most blocks hold no such byte: one test for all four.
        const Bytes16 any = other(bytes16_load(d + i)) | other(bytes16_load(d + i + 16)) | other(bytes16_load(d + i + 32)) |
                              other(bytes16_load(d + i + 48));
        if (bytes16_bits(any) != 0 && any_form_special(d, i, form_mask64(d, i, other))) break;
        i += 64;
    }
    return i;
}

// In CR LF lines: passes over blocks of 64 bytes whose every CR is followed
// by an LF and every LF follows a CR, with no other byte that is not a
// character, keeping *line_start (where the current line's characters
// began) and *long_line as the byte by byte scan would. Returns where that
// scan is to go on: never between a CR and its LF.
size_t skip_crlf_lines(const uint8_t* d, size_t i, size_t n, int64_t* line_start, bool* long_line) {
    const Bytes16 space = bytes16_splat(0x20), cr = bytes16_splat('\r'), lf = bytes16_splat('\n');
    const size_t from = i;
    if (i < n && d[i] == '\n') return i;  // an LF that no CR of these bytes comes before
#ifdef BYTES32
    // (Where lines are still measured, each block is looked at below.)
    if (*long_line && bytes32_on()) i = pass_crlf_blocks(d, i, n);
#endif
    auto is_cr = [&](Bytes16 v) { return (Bytes16)(v == cr); };
    auto other = [&](Bytes16 v) { return (Bytes16)(v < space) & ~(Bytes16)(v == cr) & ~(Bytes16)(v == lf); };
    while (n - i >= 65) {
        Bytes16 unpaired = bytes16_splat(0), any = bytes16_splat(0);
        for (size_t b = 0; b < 64; b += 16) {
            const Bytes16 v = bytes16_load(d + i + b);
            unpaired |= is_cr(v) ^ (Bytes16)(bytes16_load(d + i + b + 1) == lf);
            any |= other(v);
        }
        if (bytes16_bits(unpaired) != 0) break;
        if (bytes16_bits(any) != 0 && any_form_special(d, i, form_mask64(d, i, other))) break;
        // Lines are measured until one is found long.
        const uint64_t crs = *long_line ? 0 : form_mask64(d, i, is_cr);
        const int64_t at = static_cast<int64_t>(i);
        if (*long_line) {
        } else if (crs == 0) {
            if (at + 64 - *line_start > TEXTMODE_COLS) *long_line = true;
        } else {
            if (at + __builtin_ctzll(crs) - *line_start > TEXTMODE_COLS) *long_line = true;
            *line_start = at + (63 - __builtin_clzll(crs)) + 2;
        }
        i += 64;
    }
    // The LF of a CR that ended the last block passed over.
    if (i > from && d[i - 1] == '\r') ++i;
    return i;
}

}  // namespace

int textmode_form_scan(TextmodeFormScan* scan, const uint8_t* d, size_t n, bool last) {
    if (scan->lf_lines) {
        for (size_t j = next_form_special(d, skip_lf_lines(d, 0, n), n); j < n;
             j = next_form_special(d, skip_lf_lines(d, j + 1, n), n))
            if (d[j] != '\n') return TEXTMODE_FORM_NO;
        return last ? TEXTMODE_FORM_YES : TEXTMODE_FORM_GO_ON;
    }
    size_t i = 0;
    if (scan->ff) {
        if (n > 0) return TEXTMODE_FORM_NO;
        return last ? TEXTMODE_FORM_YES : TEXTMODE_FORM_GO_ON;
    }
    if (scan->cr) {
        if (n == 0) return last ? TEXTMODE_FORM_YES : TEXTMODE_FORM_GO_ON;
        scan->cr = false;
        if (d[0] != '\n') return TEXTMODE_FORM_NO;
        scan->line = 0;
        i = 1;
    }
    // Where the current line's characters began, before this piece for a
    // line that an earlier one cut.
    int64_t line_start = static_cast<int64_t>(i) - static_cast<int64_t>(scan->line);
    for (;;) {
        const size_t j = next_form_special(d, skip_crlf_lines(d, i, n, &line_start, &scan->long_line), n);
        if (static_cast<int64_t>(j) - line_start > TEXTMODE_COLS) scan->long_line = true;
        if (j == n) break;
        const uint8_t b = d[j];
        if (b == '\r') {
            if (j + 1 == n) {
                if (last) return TEXTMODE_FORM_YES;
                scan->cr = true;
                scan->line = 0;
                return TEXTMODE_FORM_GO_ON;
            }
            if (d[j + 1] != '\n') return TEXTMODE_FORM_NO;
            i = j + 2;
            line_start = static_cast<int64_t>(i);
            continue;
        }
        if (b != TEXTMODE_END_MARK || j + 1 != n) return TEXTMODE_FORM_NO;
        if (last) return TEXTMODE_FORM_YES;
        scan->ff = true;
        return TEXTMODE_FORM_GO_ON;
    }
    scan->line = static_cast<uint64_t>(static_cast<int64_t>(n) - line_start);
    return last ? TEXTMODE_FORM_YES : TEXTMODE_FORM_GO_ON;
}

int textmode_read_large_text(const char* path, uint64_t max_bytes, TextmodeDoc* doc, ToolError* err) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        fail(err, std::strerror(errno));
        return 0;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fail(err, "is not a regular file");
        return 0;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (size > max_bytes) {
        ::close(fd);
        return -1;
    }
    // Pieces of 64 MiB, each converted while it is fresh; a line that a
    // piece cuts goes on in the next. What the block is not written with is
    // never touched, so it takes no memory.
    const size_t piece = size_t{64} << 20;
    size_t cap = static_cast<size_t>(2 * size + 16);
    uint8_t* buf = static_cast<uint8_t*>(std::malloc(piece));
    uint8_t* out = static_cast<uint8_t*>(std::malloc(cap));
    int result = 1;
    bool no_memory = buf == nullptr || out == nullptr;
    size_t carry = 0, o = 0;
    uint64_t total = 0;
    bool eof_byte = false;
    while (buf != nullptr && out != nullptr) {
        size_t got = 0;
        bool end = false;
        while (!end && carry + got < piece) {
            ssize_t r = ::read(fd, buf + carry + got, piece - carry - got);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) {
                fail(err, std::strerror(errno));
                result = 0;
                break;
            }
            if (r == 0) end = true;
            got += static_cast<size_t>(r > 0 ? r : 0);
        }
        if (result != 1) break;
        total += got;
        const size_t n = carry + got;
        const size_t need = o + 2 * n + 8 * count_of(buf, n, '\t') + 16;
        if (need > cap) {
            uint8_t* grown = static_cast<uint8_t*>(std::realloc(out, need));
            if (grown == nullptr) {
                no_memory = true;
                break;
            }
            out = grown;
            cap = need;
        }
        const size_t taken = convert_cp437_part(buf, n, end, out, &o, &eof_byte);
        if (eof_byte || end) {
            carry = 0;
            break;
        }
        carry = n - taken;
        std::memmove(buf, buf + taken, carry);
    }
    ::close(fd);
    std::free(buf);
    if (no_memory) result = -1;
    if (result == 1 && !eof_byte && total != size) {
        fail(err, "changed while it was read");
        result = 0;
    }
    if (result != 1) {
        std::free(out);
        return result;
    }
    out[o++] = TEXTMODE_END_MARK;
    uint8_t* shrunk = static_cast<uint8_t*>(std::realloc(out, o));
    doc->kind = TEXTMODE_TEXT;
    doc->text = shrunk ? shrunk : out;
    doc->text_len = o;
    return 1;
}

int textmode_peek_large(const char* path, bool whole, const uint8_t* mapped) {
    struct stat st;
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) <= TEXTMODE_SAMPLE)
        return TEXTMODE_LARGE_NO;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return TEXTMODE_LARGE_NO;
    // (Memory of our own costs more to fill than the mapped file's pages.)
    std::vector<uint8_t> buffer(mapped ? 0 : TEXTMODE_SAMPLE);
    const uint8_t* head = mapped ? mapped : buffer.data();
    uint8_t tail[128];
    bool ok = (mapped || ::pread(fd, buffer.data(), buffer.size(), 0) == static_cast<ssize_t>(buffer.size())) &&
              ::pread(fd, tail, sizeof tail, st.st_size - 128) == 128;
    ::close(fd);
    if (!ok || std::memcmp(tail, "SAUCE00", 7) == 0) return TEXTMODE_LARGE_NO;
    if (textmode_detect(path, head, TEXTMODE_SAMPLE) != TEXTMODE_TEXT) return TEXTMODE_LARGE_NO;
    // Either form is judged over the whole file, in pieces of the sample's
    // size: a tab, a lone LF or CR or a long line further on would else be
    // shown raw.
    TextmodeFormScan scan;
    scan.lf_lines = std::memchr(head, '\r', TEXTMODE_SAMPLE) == nullptr;
    if (!whole) {
        // Lines of any length are shown in place then: none is measured.
        scan.long_line = true;
        if (textmode_form_scan(&scan, head, TEXTMODE_SAMPLE, false) == TEXTMODE_FORM_NO) return TEXTMODE_LARGE_TEXT;
        return scan.lf_lines ? TEXTMODE_LARGE_LF_FORM : TEXTMODE_LARGE_CRLF_FORM;
    }
    if (scan.lf_lines && textmode_form_scan(&scan, head, TEXTMODE_SAMPLE, false) == TEXTMODE_FORM_NO)
        return TEXTMODE_LARGE_TEXT;
    buffer.resize(TEXTMODE_SAMPLE);
    fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return TEXTMODE_LARGE_TEXT;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    int form = TEXTMODE_FORM_GO_ON;
    for (uint64_t at = 0; form == TEXTMODE_FORM_GO_ON;) {
        const size_t ask = static_cast<size_t>(std::min<uint64_t>(buffer.size(), size - at));
        const ssize_t got = ask > 0 ? ::pread(fd, buffer.data(), ask, static_cast<off_t>(at)) : 0;
        if (got != static_cast<ssize_t>(ask)) {  // the file changed: the reader says so
            form = TEXTMODE_FORM_NO;
            break;
        }
        at += ask;
        form = textmode_form_scan(&scan, buffer.data(), ask, at == size);
    }
    ::close(fd);
    if (form != TEXTMODE_FORM_YES) return TEXTMODE_LARGE_TEXT;
    if (scan.lf_lines) return TEXTMODE_LARGE_LF_FORM;
    return scan.long_line ? TEXTMODE_LARGE_CRLF_FORM : TEXTMODE_LARGE_DOX_FORM;
}

int textmode_utf8_art(const uint8_t* data, size_t size, std::vector<uint8_t>* cp437, size_t* stand_ins) {
    Sauce sauce;
    sauce_read(data, size, &sauce);
    Scan s = scan_bytes(data, sauce.data_size);
    if (sauce.present || !s.high || !s.utf8 || !s.escape_bracket) return 0;
    size_t lost = 0;
    *cp437 = utf8_to_cp437(data, size, &lost);
    if (stand_ins) *stand_ins = lost;
    return 1;
}

uint8_t* textmode_take_text(TextmodeDoc* doc) {
    uint8_t* t = doc->text;
    doc->text = nullptr;
    return t;
}

namespace {

bool dos_char(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return c != '\0' && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The characters of s that DOS keeps in a name, in capitals; others become
// '_', blanks and dots are left out. Sets *lost when anything changed.
std::string dos_part(const std::string& s, bool* lost) {
    std::string out;
    for (char c : s) {
        if (c == ' ' || c == '.') {
            *lost = true;
            continue;
        }
        char u = upper(c);
        if (!dos_char(u)) {
            *lost = true;
            // A character of several UTF-8 bytes counts once.
            if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;
            u = '_';
        }
        out.push_back(u);
    }
    return out;
}

}  // namespace

std::string textmode_short_name(const char* path) {
    std::string name = path;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    size_t slash = name.rfind('/');
    if (slash != std::string::npos && name.size() > 1) name = name.substr(slash + 1);
    size_t start = name.find_first_not_of('.');
    bool lost = start != 0 && start != std::string::npos;
    std::string rest = start == std::string::npos ? std::string() : name.substr(start);
    size_t dot = rest.rfind('.');
    std::string base = dot == std::string::npos ? rest : rest.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : rest.substr(dot + 1);
    std::string b = dos_part(base, &lost);
    std::string e = dos_part(ext, &lost);
    if (e.size() > 3) {
        e.resize(3);
        lost = true;
    }
    if (b.size() > 8) lost = true;
    if (b.empty()) b.push_back('_');
    if (lost) b = b.substr(0, 6) + "~1";
    return e.empty() ? b : b + "." + e;
}

namespace {

// Reads from fd until its end or max bytes; grows the block as it goes.
// Returns 1, -1 past max or without memory, 0 on a read error (errno).
int read_to_end(int fd, uint64_t max_bytes, uint64_t expected, uint8_t** data, size_t* size) {
    size_t cap = expected > 0 ? static_cast<size_t>(expected) + 1 : 65536;
    size_t got = 0;
    uint8_t* buf = static_cast<uint8_t*>(std::malloc(cap));
    if (buf == nullptr) return -1;
    for (;;) {
        if (got == cap) {
            if (got > max_bytes) break;
            size_t more = cap < (size_t{1} << 30) ? cap : (size_t{1} << 30);
            uint8_t* grown = static_cast<uint8_t*>(std::realloc(buf, cap + more));
            if (grown == nullptr) {
                std::free(buf);
                return -1;
            }
            buf = grown;
            cap += more;
        }
        ssize_t n = ::read(fd, buf + got, cap - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            std::free(buf);
            errno = e;
            return 0;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    if (got > max_bytes) {
        std::free(buf);
        return -1;
    }
    *data = buf;
    *size = got;
    return 1;
}

const char* not_a_file(mode_t mode) {
    if (S_ISDIR(mode)) return "is a folder, not a file";
    if (S_ISFIFO(mode)) return "is a FIFO, not a file (a pipe is read with -)";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a file";
    if (S_ISSOCK(mode)) return "is a socket, not a file";
    return "is not a regular file";
}

}  // namespace

int textmode_load_file(const char* path, uint64_t max_bytes, uint8_t** data, size_t* size, ToolError* err) {
    *data = nullptr;
    *size = 0;
    if (std::strcmp(path, "-") == 0) {
        int r = read_to_end(0, max_bytes, 0, data, size);
        if (r == 0) fail(err, std::strerror(errno));
        return r;
    }
    // Looked at before the open, so that no device or FIFO is opened at all.
    struct stat st;
    if (::stat(path, &st) != 0) {
        fail(err, std::strerror(errno));
        return 0;
    }
    if (!S_ISREG(st.st_mode)) {
        fail(err, not_a_file(st.st_mode));
        return 0;
    }
    if (static_cast<uint64_t>(st.st_size) > max_bytes) return -1;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        fail(err, std::strerror(errno));
        return 0;
    }
    // What was opened may have been put there after the look.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        fail(err, not_a_file(st.st_mode));
        ::close(fd);
        return 0;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int r = read_to_end(fd, max_bytes, static_cast<uint64_t>(st.st_size), data, size);
    int e = errno;
    ::close(fd);
    if (r == 0) fail(err, std::strerror(e));
    if (r == 1 && *size != static_cast<size_t>(st.st_size)) {
        // Cut short or grown by someone else while it was read.
        std::free(*data);
        *data = nullptr;
        *size = 0;
        fail(err, "changed while it was read");
        return 0;
    }
    return r;
}
