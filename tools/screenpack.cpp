#include "tools/screenpack.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "packscreen/packscreen.h"
#include "platform/cp437.h"
#include "platform/utf8.h"

namespace {

const size_t BUFFER_CELLS = 2240;  // the visible screen and the hidden rows


struct Key {
    int fg;  // 0-15 or FG_ANY
    int bg;  // 0-7
    int blink;
};

// The code points of a UTF-8 text, or false at a malformed sequence.
bool code_points(const std::string& t, std::vector<char32_t>* out) {
    const uint8_t* u = reinterpret_cast<const uint8_t*>(t.data());
    out->clear();
    for (size_t p = 0; p < t.size();) {
        char32_t cp = 0;
        size_t len = utf8_decode(u, t.size(), p, &cp);
        if (len == 0) return false;
        out->push_back(cp);
        p += len;
    }
    return true;
}

// A row line as read, before the keys are resolved.
struct RowText {
    std::string text;  // between the bars
    int line;          // line number in the source
};

bool parse_int(const char* s, int lo, int hi, int* out) {
    if (*s == 0) return false;
    int v = 0;
    for (; *s; ++s) {
        if (*s < '0' || *s > '9') return false;
        v = v * 10 + (*s - '0');
        if (v > hi) return false;
    }
    if (v < lo) return false;
    *out = v;
    return true;
}

// Splits a directive line into at most 5 blank-separated words.
int split_words(const std::string& line, std::string words[5]) {
    int n = 0;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
        if (n == 5) return 6;
        words[n++] = line.substr(i, j - i);
        i = j;
    }
    return n;
}

}  // namespace

int screen_source_parse(const char* text, size_t size, ScreenSource* src, ToolError* err, int rules) {
    std::memset(src, 0, sizeof *src);
    src->end_foreground = -1;
    src->authored = rules == SCREEN_AUTHORED;
    std::map<char32_t, Key> keys;
    RowText chars[SCREEN_ROWS];
    RowText colours[SCREEN_ROWS];
    int char_rows = -1;    // rows read into the chars block; -1 before it
    int colour_rows = -1;
    enum { NONE, CHARS, COLOURS } mode = NONE;

    size_t pos = 0;
    int line_no = 0;
    while (pos < size) {
        size_t end = pos;
        while (end < size && text[end] != '\n') ++end;
        std::string line(text + pos, end - pos);
        pos = end < size ? end + 1 : end;
        ++line_no;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();

        if (mode != NONE) {
            if (line.empty() || line[0] == '#') continue;
            if (line[0] != '|' || line.size() < 2 || line.back() != '|') {
                int rows = mode == CHARS ? char_rows : colour_rows;
                tool_error(err, line_no, 0, "expected a row line between '|' and '|': the %s block has %d rows here; %d are needed",
                           mode == CHARS ? "chars" : "colours", rows, SCREEN_ROWS);
                return 0;
            }
            RowText row{line.substr(1, line.size() - 2), line_no};
            if (mode == CHARS) {
                chars[char_rows++] = row;
                if (char_rows == SCREEN_ROWS) mode = NONE;
            } else {
                colours[colour_rows++] = row;
                if (colour_rows == SCREEN_ROWS) mode = NONE;
            }
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '|') {
            tool_error(err, line_no, 0, "a row line after the %d rows of a block; %d are needed, no more", SCREEN_ROWS, SCREEN_ROWS);
            return 0;
        }
        std::string w[5];
        int n = split_words(line, w);
        if (n == 1 && w[0] == "chars") {
            if (char_rows >= 0) {
                tool_error(err, line_no, 0, "a second chars block");
                return 0;
            }
            char_rows = 0;
            mode = CHARS;
        } else if (n == 1 && w[0] == "colours") {
            if (colour_rows >= 0) {
                tool_error(err, line_no, 0, "a second colours block");
                return 0;
            }
            colour_rows = 0;
            mode = COLOURS;
        } else if ((n == 4 || n == 5) && w[0] == "colour") {
            int fg = 0;
            int bg = 0;
            std::vector<char32_t> k;
            if (!code_points(w[1], &k) || k.size() != 1 || k[0] <= ' ' || k[0] == 127 || k[0] == '|' ||
                (k[0] >= 0x80 && k[0] < 0xA0)) {
                tool_error(err, line_no, 0, "a colour key is one printable character other than '|'");
                return 0;
            }
            if (w[2] == "*") {
                fg = FG_ANY;
            } else if (!parse_int(w[2].c_str(), 0, 15, &fg)) {
                tool_error(err, line_no, 0, "foreground must be 0 to 15 or '*'");
                return 0;
            }
            if (!parse_int(w[3].c_str(), 0, 7, &bg)) {
                tool_error(err, line_no, 0, "background must be 0 to 7");
                return 0;
            }
            if (n == 5 && (w[4] != "blink" || !src->authored)) {
                tool_error(err, line_no, 0, src->authored ? "the word after the background can only be 'blink'"
                                                      : "this screen cannot blink");
                return 0;
            }
            if (keys.count(k[0])) {
                tool_error(err, line_no, 0, "colour key '%s' defined twice", w[1].c_str());
                return 0;
            }
            keys[k[0]] = Key{fg, bg, n == 5};
        } else if (n == 2 && w[0] == "end-foreground") {
            if (!parse_int(w[1].c_str(), 0, 15, &src->end_foreground)) {
                tool_error(err, line_no, 0, "end-foreground must be 0 to 15");
                return 0;
            }
        } else {
            tool_error(err, line_no, 0, "unknown line (expected colour, end-foreground, chars or colours)");
            return 0;
        }
    }
    if (mode != NONE || char_rows != SCREEN_ROWS || colour_rows != SCREEN_ROWS) {
        tool_error(err, line_no, 0, "the source needs a chars block and a colours block of %d rows each (it has %d and %d)",
                   SCREEN_ROWS, char_rows < 0 ? 0 : char_rows, colour_rows < 0 ? 0 : colour_rows);
        return 0;
    }

    for (int r = 0; r < SCREEN_ROWS; ++r) {
        std::vector<char32_t> t;
        std::vector<char32_t> k;
        if (!code_points(chars[r].text, &t)) {
            tool_error(err, chars[r].line, 0, "invalid UTF-8");
            return 0;
        }
        if (!code_points(colours[r].text, &k)) {
            tool_error(err, colours[r].line, 0, "invalid UTF-8");
            return 0;
        }
        int col = 0;
        for (char32_t cp : t) {
            int byte = cp437_from_unicode(cp);
            if (byte < 0) {
                tool_error(err, chars[r].line, 0, "column %d: U+%04X has no code page 437 form", col + 1, static_cast<unsigned>(cp));
                return 0;
            }
            if (byte < 32 && !src->authored) {
                tool_error(err, chars[r].line, 0, "column %d: characters below 32 cannot be stored", col + 1);
                return 0;
            }
            if (col == SCREEN_COLS) {
                tool_error(err, chars[r].line, 0, "row longer than 80 cells");
                return 0;
            }
            ScreenCell& cell = src->cells[r * SCREEN_COLS + col];
            cell.written = 1;
            cell.ch = static_cast<uint8_t>(byte);
            ++col;
        }
        src->row_length[r] = col;
        if (k.size() > static_cast<size_t>(col)) {
            tool_error(err, colours[r].line, 0, "colour row longer than its character row (%d cells)", col);
            return 0;
        }
        if (col > 0 && k.empty()) {
            tool_error(err, colours[r].line, 0, "row %d has characters but no colours", r + 1);
            return 0;
        }
        for (int c = 0; c < col; ++c) {
            char32_t key = c < static_cast<int>(k.size()) ? k[c] : k.back();
            auto it = keys.find(key);
            if (it == keys.end()) {
                std::string shown;
                utf8_append(&shown, key);
                tool_error(err, colours[r].line, 0, "column %d: colour key '%s' is not defined", c + 1, shown.c_str());
                return 0;
            }
            ScreenCell& cell = src->cells[r * SCREEN_COLS + c];
            if (it->second.fg == FG_ANY && cell.ch != ' ') {
                tool_error(err, colours[r].line, 0, "column %d: key '%c' (any foreground) on a cell that is not blank", c + 1,
                          static_cast<char>(key < 128 ? key : '?'));
                return 0;
            }
            cell.fg = static_cast<int8_t>(it->second.fg);
            cell.bg = static_cast<int8_t>(it->second.bg);
            cell.blink = static_cast<uint8_t>(it->second.blink);
        }
    }
    return 1;
}

namespace {

struct Packer {
    std::vector<uint8_t>* out;
    int fg;
    int bg;
    int blink;

    void set_colour(int want_fg, int want_bg, int want_blink) {
        if (want_bg != bg) {
            out->push_back(static_cast<uint8_t>(16 + want_bg));
            bg = want_bg;
        }
        if (want_fg != FG_ANY && want_fg != fg) {
            out->push_back(static_cast<uint8_t>(want_fg));
            fg = want_fg;
        }
        if (want_blink != blink) {
            out->push_back(27);
            blink = want_blink;
        }
    }
    void blanks(int n) {
        while (n > 0) {
            if (n == 1) {
                out->push_back(' ');
                return;
            }
            int k = n < 256 ? n : 256;
            out->push_back(25);
            out->push_back(static_cast<uint8_t>(k - 1));
            n -= k;
        }
    }
    void repeat(uint8_t ch, int n) {
        // A character below 32 can only be written by a run.
        int shortest = ch < 32 ? 1 : 4;
        while (n >= shortest) {
            int k = n < 256 ? n : 256;
            out->push_back(26);
            out->push_back(static_cast<uint8_t>(k - 1));
            out->push_back(ch);
            n -= k;
        }
        for (; n > 0; --n) out->push_back(ch);
    }
};

// What an author's screen needs beyond the stored screens' codes.
struct Needs {
    bool blink = false;
    bool low_chars = false;
};

Needs needs_of(const ScreenSource* src) {
    Needs n;
    for (const ScreenCell& cell : src->cells) {
        if (!cell.written) continue;
        n.blink = n.blink || cell.blink;
        n.low_chars = n.low_chars || cell.ch < 32;
    }
    return n;
}

}  // namespace

int screen_pack(const ScreenSource* src, std::vector<uint8_t>* out, ToolError* err) {
    out->clear();
    int first_bg = 0;
    for (const ScreenCell& cell : src->cells) {
        if (cell.written) {
            first_bg = cell.bg;
            break;
        }
    }
    Packer pk{out, 15, first_bg, 0};
    out->push_back(15);
    out->push_back(static_cast<uint8_t>(16 + first_bg));

    for (int r = 0; r < SCREEN_ROWS; ++r) {
        const ScreenCell* row = src->cells + r * SCREEN_COLS;
        int len = src->row_length[r];
        int c = 0;
        while (c < len) {
            const ScreenCell& first = row[c];
            int j = c + 1;
            if (first.ch == ' ') {
                // Blanks share one run while one attribute suits them all.
                int fg = first.fg;
                while (j < len && row[j].ch == ' ' && row[j].bg == first.bg && row[j].blink == first.blink &&
                       (row[j].fg == FG_ANY || fg == FG_ANY || row[j].fg == fg)) {
                    if (fg == FG_ANY) fg = row[j].fg;
                    ++j;
                }
                pk.set_colour(fg, first.bg, first.blink);
                pk.blanks(j - c);
            } else {
                while (j < len && row[j].ch == first.ch && row[j].fg == first.fg && row[j].bg == first.bg &&
                       row[j].blink == first.blink)
                    ++j;
                pk.set_colour(first.fg, first.bg, first.blink);
                pk.repeat(first.ch, j - c);
            }
            c = j;
        }
        out->push_back(24);
    }
    if (src->end_foreground >= 0) out->push_back(static_cast<uint8_t>(src->end_foreground));

    if (out->size() > 65535) {
        tool_error(err, 0, 0, "packed screen of %zu bytes is longer than 65535", out->size());
        return 0;
    }
    return screen_verify(src, out->data(), out->size(), err);
}

namespace {

// Walks the codes of packed data as the layout rules allow them, up to the
// 25th code 24. Returns the offset behind it, or 0 with *err set.
size_t check_codes(const uint8_t* data, size_t length, const Needs& allowed, ToolError* err) {
    if (length > 65535) {
        tool_error(err, 0, 0, "packed screen of %zu bytes is longer than 65535", length);
        return 0;
    }
    if (length < 2 || data[0] != 15 || data[1] < 16 || data[1] > 23) {
        tool_error(err, 0, 0, "the data must begin with foreground 15 and a background code");
        return 0;
    }
    int rows = 0;
    size_t i = 0;
    while (i < length && rows < SCREEN_ROWS) {
        uint8_t b = data[i];
        if (b >= 27 && b <= 31 && !(b == 27 && allowed.blink)) {
            tool_error(err, 0, 0, "byte %zu: code %d", i, b);
            return 0;
        }
        if (b == 24) ++rows;
        size_t size = b == 25 ? 2 : b == 26 ? 3 : 1;
        if (length - i < size) {
            tool_error(err, 0, 0, "byte %zu: code %d cut off by the end of the data", i, b);
            return 0;
        }
        if (b == 26 && data[i + 2] < 32 && !allowed.low_chars) {
            tool_error(err, 0, 0, "byte %zu: run of character %d", i, data[i + 2]);
            return 0;
        }
        i += size;
    }
    if (rows != SCREEN_ROWS) {
        tool_error(err, 0, 0, "the data must end with the 25th code 24");
        return 0;
    }
    return i;
}

}  // namespace

int screen_verify(const ScreenSource* src, const uint8_t* data, size_t length, ToolError* err) {
    Needs allowed;
    if (src->authored) allowed = needs_of(src);
    size_t i = check_codes(data, length, allowed, err);
    if (i == 0) return 0;
    size_t tail = src->end_foreground >= 0 ? 1 : 0;
    if (length - i != tail || (tail && data[i] != src->end_foreground)) {
        tool_error(err, 0, 0, "the data must end with the 25th code 24%s", tail ? " and the end foreground" : "");
        return 0;
    }

    // The cells, decoded onto a screen of cells that no packed screen writes.
    static uint8_t screen[BUFFER_CELLS * 2];
    std::memset(screen, 0, sizeof screen);
    unpack_screen(data, screen, static_cast<uint16_t>(length), BUFFER_CELLS);
    for (size_t cell = 0; cell < BUFFER_CELLS; ++cell) {
        uint8_t ch = screen[2 * cell];
        uint8_t attr = screen[2 * cell + 1];
        int row = static_cast<int>(cell / SCREEN_COLS) + 1;
        int col = static_cast<int>(cell % SCREEN_COLS) + 1;
        if (cell >= static_cast<size_t>(SCREEN_ROWS * SCREEN_COLS) || !src->cells[cell].written) {
            if (ch != 0 || attr != 0) {
                tool_error(err, 0, 0, "row %d column %d is written but should not be", row, col);
                return 0;
            }
            continue;
        }
        const ScreenCell& want = src->cells[cell];
        bool ok = ch == want.ch && (attr & 0xF0) == ((want.blink << 7) | (want.bg << 4)) &&
                  (want.fg == FG_ANY || (attr & 0x0F) == want.fg);
        if (!ok) {
            tool_error(err, 0, 0, "row %d column %d decodes as %d/%02Xh", row, col, ch, attr);
            return 0;
        }
    }
    return 1;
}

int screen_source_from_packed(const uint8_t* data, size_t length, ScreenSource* src, ToolError* err) {
    std::memset(src, 0, sizeof *src);
    src->authored = 1;
    src->end_foreground = -1;
    Needs any{true, true};
    size_t i = check_codes(data, length, any, err);
    if (i == 0) return 0;
    if (length - i == 1 && data[i] <= 15) {
        src->end_foreground = data[i];
    } else if (length != i) {
        tool_error(err, 0, 0, "%zu bytes after the 25th code 24", length - i);
        return 0;
    }
    // Decoded twice, onto cells of all zero bits and of all one bits: a cell
    // that comes out the same both times was written.
    static uint8_t zeros[BUFFER_CELLS * 2];
    static uint8_t ones[BUFFER_CELLS * 2];
    std::memset(zeros, 0, sizeof zeros);
    std::memset(ones, 0xFF, sizeof ones);
    unpack_screen(data, zeros, static_cast<uint16_t>(length), BUFFER_CELLS);
    unpack_screen(data, ones, static_cast<uint16_t>(length), BUFFER_CELLS);
    for (size_t cell = 0; cell < BUFFER_CELLS; ++cell) {
        bool written = zeros[2 * cell] == ones[2 * cell] && zeros[2 * cell + 1] == ones[2 * cell + 1];
        int row = static_cast<int>(cell / SCREEN_COLS);
        int col = static_cast<int>(cell % SCREEN_COLS);
        if (!written) continue;
        if (row >= SCREEN_ROWS) {
            tool_error(err, 0, 0, "row %d column %d lies beyond the screen", row + 1, col + 1);
            return 0;
        }
        if (src->row_length[row] != col) {
            tool_error(err, 0, 0, "row %d is not written from column 1 on without gaps (column %d)", row + 1, col + 1);
            return 0;
        }
        ScreenCell& c = src->cells[cell];
        uint8_t attr = zeros[2 * cell + 1];
        c.written = 1;
        c.ch = zeros[2 * cell];
        c.fg = static_cast<int8_t>(attr & 0x0F);
        c.bg = static_cast<int8_t>((attr >> 4) & 7);
        c.blink = static_cast<uint8_t>(attr >> 7);
        src->row_length[row] = col + 1;
    }
    bool stored = true;
    for (const ScreenCell& c : src->cells) stored = stored && (!c.written || (!c.blink && c.ch >= 32));
    if (stored) src->authored = 0;
    return screen_verify(src, data, length, err);
}

std::string screen_source_text(const ScreenSource* src, const char* comment) {
    // One key for each colour in use, in order of first use.
    std::map<std::pair<int, int>, char32_t> key_of;  // (fg, bg + 8 * blink) -> key
    std::vector<std::pair<std::pair<int, int>, char32_t>> order;
    // Keys: a few letters first, then the other printable ASCII characters,
    // then letters beyond ASCII.
    std::vector<char32_t> pool;
    for (const char* p = "WRCYBLGMKwrcyblgmk"; *p; ++p) pool.push_back(static_cast<char32_t>(*p));
    for (char32_t c = 33; c < 127; ++c) {
        bool used = c == '|';
        for (char32_t k : pool) used = used || k == c;
        if (!used) pool.push_back(c);
    }
    for (char32_t c = 0xC0; pool.size() < 300; ++c)
        if (c != 0xD7 && c != 0xF7) pool.push_back(c);  // not the multiplication and division signs
    for (const ScreenCell& c : src->cells) {
        if (!c.written) continue;
        std::pair<int, int> colour{c.fg, c.bg + 8 * c.blink};
        if (key_of.count(colour)) continue;
        char32_t key = pool[order.size()];
        key_of[colour] = key;
        order.push_back({colour, key});
    }
    std::string s;
    if (comment && *comment) {
        std::string c = comment;
        size_t from = 0;
        while (from <= c.size()) {
            size_t nl = c.find('\n', from);
            if (nl == std::string::npos) nl = c.size();
            s += "# " + c.substr(from, nl - from) + "\n";
            from = nl + 1;
        }
        s += "\n";
    }
    for (const auto& [colour, key] : order) {
        s += "colour ";
        utf8_append(&s, key);
        s += colour.first == FG_ANY ? std::string(" *") : " " + std::to_string(colour.first);
        s += " " + std::to_string(colour.second & 7);
        s += colour.second >= 8 ? " blink\n" : "\n";
    }
    if (src->end_foreground >= 0) s += "end-foreground " + std::to_string(src->end_foreground) + "\n";
    s += "\nchars\n";
    for (int r = 0; r < SCREEN_ROWS; ++r) {
        s += "|";
        for (int c = 0; c < src->row_length[r]; ++c) utf8_append(&s, cp437_unicode[src->cells[r * SCREEN_COLS + c].ch]);
        s += "|\n";
    }
    s += "colours\n";
    for (int r = 0; r < SCREEN_ROWS; ++r) {
        s += "|";
        for (int c = 0; c < src->row_length[r]; ++c) {
            const ScreenCell& cell = src->cells[r * SCREEN_COLS + c];
            utf8_append(&s, key_of[{cell.fg, cell.bg + 8 * cell.blink}]);
        }
        s += "|\n";
    }
    return s;
}

std::string screen_source_cpp(const std::vector<uint8_t>& data, const char* symbol, const char* input_name) {
    std::string s = "// Generated by dox_packscr from ";
    for (const char* p = input_name; *p; ++p) s += (*p >= 32 && *p < 127) ? *p : '?';
    s += "; do not edit.\n#include <cstdint>\n\n";
    std::string n = std::to_string(data.size());
    s += std::string("extern const uint8_t ") + symbol + "[];\n";
    s += std::string("extern const uint16_t ") + symbol + "_len;\n\n";
    s += std::string("const uint8_t ") + symbol + "[" + n + "] = {";
    for (size_t i = 0; i < data.size(); ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02x,", data[i]);
        s += i % 16 == 0 ? "\n    " : " ";
        s += hex;
    }
    s += "\n};\n";
    s += std::string("const uint16_t ") + symbol + "_len = " + n + ";\n";
    return s;
}

size_t screen_area_content_size(const uint8_t* area, size_t capacity) {
    size_t length = area[0] | (area[1] << 8);
    if (length + 2 > capacity) return 0;
    ToolError err{};
    Needs any{true, true};
    size_t end = check_codes(area + 2, length, any, &err);
    if (end == 0 || length - end > 1) return 0;
    return length + 2;
}

int screen_area_fill(const AreaLayout& layout, const std::vector<uint8_t>& data, std::vector<uint8_t>* area,
                     ToolError* err) {
    if (data.size() + 2 > area_capacity(layout)) {
        tool_error(err, 0, 0, "packed screen of %zu bytes; the %s holds %zu", data.size(), layout.name,
                  area_capacity(layout) - 2);
        return 0;
    }
    std::vector<uint8_t> content;
    content.push_back(static_cast<uint8_t>(data.size()));
    content.push_back(static_cast<uint8_t>(data.size() >> 8));
    content.insert(content.end(), data.begin(), data.end());
    area_fill(layout, content.data(), content.size(), area);
    return 1;
}

std::string screen_area_cpp(const AreaLayout& layout, const std::vector<uint8_t>& data, const char* symbol,
                            const char* input_name) {
    std::vector<uint8_t> area;
    ToolError err{};
    if (!screen_area_fill(layout, data, &area, &err)) return std::string();
    std::string name;
    for (const char* p = input_name; *p; ++p) name += (*p >= 32 && *p < 127) ? *p : '?';
    // The area is declared here rather than through embedview/screens.h:
    // nothing that reads the packed length may see the bytes at compile
    // time, or it would not follow a change made to the built program.
    std::string comment = "Generated by dox_packscr from " + name + "; do not edit.\n\n" + std::string(symbol) +
                          ": the " + layout.name + " (" + std::to_string(area.size()) + " bytes): the packed length,\n" +
                          "the " + std::to_string(data.size()) + " packed bytes, the block digits and the marker \"" +
                          layout.marker + "\".";
    std::string decl = std::string("extern const uint8_t ") + symbol + "[" + std::to_string(area.size()) + "];\n\n";
    std::vector<size_t> breaks;
    breaks.push_back(2);
    for (size_t i = 0; i < data.size(); ++i)
        if (data[i] == 24) breaks.push_back(i + 3);
    return area_literal_source(area, symbol, "<cstdint>", decl, comment, breaks);
}
