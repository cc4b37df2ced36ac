#include "tools/art.h"

#include "platform/ansi_colors.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

void set_error(ArtError* err, int line, int column, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
void set_error(ArtError* err, int line, int column, const char* fmt, ...) {
    err->line = line;
    err->column = column;
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(err->message, sizeof err->message, fmt, ap);
    va_end(ap);
}

uint16_t get_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

ScreenCell cell_of(uint8_t ch, uint8_t attr) {
    ScreenCell c{};
    c.written = 1;
    c.ch = ch;
    c.fg = static_cast<int8_t>(attr & 0x0F);
    c.bg = static_cast<int8_t>((attr >> 4) & 7);
    c.blink = static_cast<uint8_t>(attr >> 7);
    return c;
}

// Art from character and attribute pairs, width cells a row.
int art_from_pairs(const uint8_t* data, size_t cells, int width, ArtPicture* art, ArtError* err) {
    if (width <= 0) {
        set_error(err, 0, 0, "art of width 0");
        return 0;
    }
    size_t rows = (cells + width - 1) / width;
    if (rows > static_cast<size_t>(ART_MAX_ROWS)) {
        set_error(err, 0, 0, "art of %zu rows; at most %d are read", rows, ART_MAX_ROWS);
        return 0;
    }
    art->width = width;
    art->height = static_cast<int>(rows);
    art->cells.assign(rows * width, cell_of(' ', 0x07));
    for (size_t i = 0; i < cells; ++i) art->cells[i] = cell_of(data[2 * i], data[2 * i + 1]);
    return 1;
}

// The ANSI canvas: rows of cells that grow as the cursor writes.
struct Canvas {
    int width;
    std::vector<ScreenCell> cells;  // rows * width
    int rows = 0;                   // rows with something written

    ScreenCell* at(int row, int col) {
        size_t need = static_cast<size_t>(row + 1) * width;
        if (cells.size() < need) {
            ScreenCell blank{};
            cells.resize(need, blank);
        }
        return &cells[static_cast<size_t>(row) * width + col];
    }
};

}  // namespace

void sauce_read(const uint8_t* data, size_t size, Sauce* sauce) {
    std::memset(sauce, 0, sizeof *sauce);
    sauce->data_size = size;
    if (size < 128 || std::memcmp(data + size - 128, "SAUCE00", 7) != 0) return;
    const uint8_t* s = data + size - 128;
    sauce->present = 1;
    sauce->data_type = s[94];
    sauce->file_type = s[95];
    sauce->tinfo1 = get_u16(s + 96);
    sauce->tinfo2 = get_u16(s + 98);
    sauce->flags = s[105];
    size_t end = size - 128;
    size_t comments = s[104];
    size_t block = 5 + 64 * comments;
    if (comments > 0 && end >= block && std::memcmp(data + end - block, "COMNT", 5) == 0) end -= block;
    if (end > 0 && data[end - 1] == 0x1A) --end;
    sauce->data_size = end;
}

int art_read_ansi(const uint8_t* data, size_t size, ArtPicture* art, ArtError* err) {
    Sauce sauce;
    sauce_read(data, size, &sauce);
    int width = 80;
    if (sauce.present && sauce.data_type == 1 && sauce.tinfo1 > 0) width = sauce.tinfo1;
    if (width > 1024) {
        set_error(err, 0, 0, "SAUCE width of %d columns", width);
        return 0;
    }
    *art = ArtPicture();
    art->format = "ANSI";
    art->ice = sauce.present && (sauce.data_type == 1 || sauce.data_type == 5) && (sauce.flags & 1);

    Canvas canvas{width, {}, 0};
    int row = 0;
    int col = 0;
    int saved_row = 0;
    int saved_col = 0;
    int fg = 7, bg = 0, bold = 0, blink = 0, reverse = 0, conceal = 0;
    int line = 1;
    size_t line_start = 0;
    for (size_t i = 0; i < sauce.data_size; ++i) {
        uint8_t b = data[i];
        if (b == 0x1A) break;
        if (b == '\r') {
            col = 0;
            continue;
        }
        if (b == '\n') {
            if (row < ART_MAX_ROWS) ++row;
            col = 0;
            ++line;
            line_start = i + 1;
        } else if (b == '\t') {
            col = (col / 8 + 1) * 8;
        } else if (b == 0x1B) {
            int column = static_cast<int>(i - line_start) + 1;
            if (i + 1 >= sauce.data_size || data[i + 1] != '[') {
                set_error(err, line, column, "escape character not followed by '['");
                return 0;
            }
            // ESC [ parameters final
            int params[16];
            int count = 0;
            int value = -1;  // -1: no digits yet
            size_t j = i + 2;
            bool private_mode = false;
            if (j < sauce.data_size && (data[j] == '?' || data[j] == '=')) {
                private_mode = true;
                ++j;
            }
            for (; j < sauce.data_size; ++j) {
                uint8_t c = data[j];
                if (c >= '0' && c <= '9') {
                    value = (value < 0 ? 0 : value) * 10 + (c - '0');
                    if (value > 9999) value = 9999;
                } else if (c == ';') {
                    if (count < 16) params[count++] = value;
                    value = -1;
                } else {
                    break;
                }
            }
            if (j >= sauce.data_size || data[j] < 0x40 || data[j] > 0x7E) {
                set_error(err, line, column, "escape sequence without its final letter");
                return 0;
            }
            if (value >= 0 || count > 0) {
                if (count < 16) params[count++] = value;
            }
            uint8_t final = data[j];
            i = j;
            if (private_mode) continue;  // modes such as ESC [ ? 7 h change nothing drawn
            auto param = [&](int k, int dflt) { return k < count && params[k] >= 0 ? params[k] : dflt; };
            int n = param(0, 1);
            switch (final) {
            case 'A':
                row = row - n < 0 ? 0 : row - n;
                break;
            case 'B':
                row = row + n < ART_MAX_ROWS ? row + n : ART_MAX_ROWS;
                break;
            case 'C':
                col = col + n < 10000 ? col + n : 10000;
                break;
            case 'D':
                col = col - n < 0 ? 0 : col - n;
                break;
            case 'H':
            case 'f':
                row = param(0, 1) - 1;
                col = param(1, 1) - 1;
                if (row < 0) row = 0;
                if (col < 0) col = 0;
                if (col >= width) col = width - 1;
                break;
            case 's':
                saved_row = row;
                saved_col = col;
                break;
            case 'u':
                row = saved_row;
                col = saved_col;
                break;
            case 'J':
                if (param(0, 0) == 2) {
                    canvas.cells.clear();
                    canvas.rows = 0;
                    row = col = 0;
                }
                break;
            case 'K':
                if (param(0, 0) == 0 && row < canvas.rows) {
                    for (int c = col; c < width; ++c) *canvas.at(row, c) = ScreenCell{};
                }
                break;
            case 'm':
                if (count == 0) params[count++] = 0;
                for (int k = 0; k < count; ++k) {
                    int p = params[k] < 0 ? 0 : params[k];
                    if (p == 0) {
                        fg = 7, bg = 0, bold = 0, blink = 0, reverse = 0, conceal = 0;
                    } else if (p == 1) {
                        bold = 1;
                    } else if (p == 5 || p == 6) {
                        blink = 1;
                    } else if (p == 7) {
                        reverse = 1;
                    } else if (p == 8) {
                        conceal = 1;
                    } else if (p == 22) {
                        bold = 0;
                    } else if (p == 25) {
                        blink = 0;
                    } else if (p == 27) {
                        reverse = 0;
                    } else if (p == 28) {
                        conceal = 0;
                    } else if (p >= 30 && p <= 37) {
                        fg = ansi_to_pc(p - 30);
                    } else if (p == 39) {
                        fg = 7;
                    } else if (p >= 40 && p <= 47) {
                        bg = ansi_to_pc(p - 40);
                    } else if (p == 49) {
                        bg = 0;
                    }
                }
                break;
            default:
                break;  // other sequences draw nothing
            }
            continue;
        } else {
            // Every other byte is a character, control bytes as their glyphs.
            if (col >= width) {
                col = 0;
                ++row;
            }
            if (row >= ART_MAX_ROWS) {
                set_error(err, line, static_cast<int>(i - line_start) + 1, "art taller than %d rows", ART_MAX_ROWS);
                return 0;
            }
            int f = fg | (bold ? 8 : 0);
            int k = bg;
            if (reverse) {
                f = bg | (bold ? 8 : 0);
                k = fg;
            }
            if (conceal) f = k;
            *canvas.at(row, col) = cell_of(b, static_cast<uint8_t>(f | (k << 4) | (blink ? 0x80 : 0)));
            if (row + 1 > canvas.rows) canvas.rows = row + 1;
            // The cursor goes on to the next row at once after the last column.
            if (++col == width) {
                col = 0;
                if (row < ART_MAX_ROWS) ++row;
            }
        }
    }
    art->width = width;
    art->height = canvas.rows;
    canvas.cells.resize(static_cast<size_t>(canvas.rows) * width);
    art->cells = canvas.cells;
    // Cells that nothing wrote are blanks on black.
    for (ScreenCell& c : art->cells) {
        if (!c.written) c = cell_of(' ', 0x07);
    }
    return 1;
}

int art_read_bin(const uint8_t* data, size_t size, ArtPicture* art, ArtError* err) {
    Sauce sauce;
    sauce_read(data, size, &sauce);
    *art = ArtPicture();
    art->format = "BIN";
    int width = 80;
    if (sauce.present && sauce.data_type == 5 && sauce.file_type > 0) width = 2 * sauce.file_type;
    art->ice = sauce.present && (sauce.flags & 1);
    return art_from_pairs(data, sauce.data_size / 2, width, art, err);
}

int art_read_xbin(const uint8_t* data, size_t size, ArtPicture* art, ArtError* err) {
    *art = ArtPicture();
    art->format = "XBin";
    if (size < 11 || std::memcmp(data, "XBIN\x1A", 5) != 0) {
        set_error(err, 0, 0, "not an XBin file (no \"XBIN\" signature)");
        return 0;
    }
    int width = get_u16(data + 5);
    int height = get_u16(data + 7);
    uint8_t flags = data[10];
    if (flags & 0x01) {
        set_error(err, 0, 0, "XBin with its own palette; only the default palette can be shown");
        return 0;
    }
    if (flags & 0x12) {
        set_error(err, 0, 0, "XBin with its own font; only the default font can be shown");
        return 0;
    }
    if (width == 0 || width > 1024 || height > ART_MAX_ROWS) {
        set_error(err, 0, 0, "XBin of %d by %d cells", width, height);
        return 0;
    }
    art->ice = (flags & 0x08) != 0;
    size_t cells = static_cast<size_t>(width) * height;
    std::vector<uint8_t> pairs(2 * cells);
    size_t pos = 11;
    if (!(flags & 0x04)) {
        if (size - pos < 2 * cells) {
            set_error(err, 0, 0, "XBin data of %zu bytes; %d by %d cells need %zu", size - pos, width, height, 2 * cells);
            return 0;
        }
        if (cells > 0) std::memcpy(pairs.data(), data + pos, 2 * cells);
    } else {
        // Runs: two bits of kind, six bits of count - 1.
        size_t done = 0;
        while (done < cells) {
            if (pos >= size) {
                set_error(err, 0, 0, "compressed XBin data ends after %zu of %zu cells", done, cells);
                return 0;
            }
            uint8_t head = data[pos++];
            int kind = head >> 6;
            size_t count = (head & 0x3F) + 1;
            if (count > cells - done) count = cells - done;
            size_t need = kind == 0 ? 2 * count : kind == 3 ? 2 : 1 + count;
            if (size - pos < need) {
                set_error(err, 0, 0, "compressed XBin data ends inside a run");
                return 0;
            }
            for (size_t k = 0; k < count; ++k) {
                uint8_t ch, attr;
                switch (kind) {
                case 0: ch = data[pos + 2 * k], attr = data[pos + 2 * k + 1]; break;
                case 1: ch = data[pos], attr = data[pos + 1 + k]; break;
                case 2: attr = data[pos], ch = data[pos + 1 + k]; break;
                default: ch = data[pos], attr = data[pos + 1]; break;
                }
                pairs[2 * (done + k)] = ch;
                pairs[2 * (done + k) + 1] = attr;
            }
            pos += need;
            done += count;
        }
    }
    return art_from_pairs(pairs.data(), cells, width, art, err);
}

int art_read_screen_source(const uint8_t* data, size_t size, ArtPicture* art, ArtError* err) {
    static ScreenSource src;  // 10 KB: off the stack
    ScreenError e{};
    *art = ArtPicture();
    art->format = "screen source";
    if (!screen_source_parse(reinterpret_cast<const char*>(data), size, &src, &e, SCREEN_AUTHORED)) {
        set_error(err, e.line, 0, "%s", e.message);
        return 0;
    }
    int height = 0;
    for (int r = 0; r < SCREEN_ROWS; ++r)
        if (src.row_length[r] > 0) height = r + 1;
    art->width = SCREEN_COLS;
    art->height = height;
    art->screen_source = 1;
    art->end_foreground = src.end_foreground;
    art->cells.assign(src.cells, src.cells + height * SCREEN_COLS);
    return 1;
}

namespace {

bool ends_with(const char* name, const char* ext) {
    size_t n = std::strlen(name), e = std::strlen(ext);
    if (n < e) return false;
    for (size_t i = 0; i < e; ++i) {
        char c = name[n - e + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != ext[i]) return false;
    }
    return true;
}

}  // namespace

int art_read(const char* name, const uint8_t* data, size_t size, ArtPicture* art, ArtError* err) {
    if (size >= 5 && std::memcmp(data, "XBIN\x1A", 5) == 0) return art_read_xbin(data, size, art, err);
    if (ends_with(name, ".xb")) return art_read_xbin(data, size, art, err);
    Sauce sauce;
    sauce_read(data, size, &sauce);
    if (ends_with(name, ".bin") || (sauce.present && sauce.data_type == 5)) return art_read_bin(data, size, art, err);
    if (ends_with(name, ".scr")) return art_read_screen_source(data, size, art, err);
    return art_read_ansi(data, size, art, err);
}

int art_place(const ArtPicture& art, int first_row, int rows, int crop_row, int ice, ScreenSource* dst, ArtError* err) {
    int from = crop_row > 0 ? crop_row - 1 : 0;
    if (art.width > SCREEN_COLS || (crop_row == 0 && art.height > rows)) {
        set_error(err, 0, 0, "the art is %d columns by %d rows; its place is %d columns by %d rows%s", art.width,
                  art.height, SCREEN_COLS, rows, art.width > SCREEN_COLS ? "" : " (--crop ROW takes the rows from ROW on)");
        return 0;
    }
    if (crop_row > 0 && from >= art.height) {
        set_error(err, 0, 0, "--crop %d lies beyond the art's %d rows", crop_row, art.height);
        return 0;
    }
    if (art.ice && !ice) {
        set_error(err, 0, 0,
                  "the art asks for bright backgrounds instead of blink (iCE colours), which the screen cannot show; "
                  "--ice maps them to their dark halves");
        return 0;
    }
    for (int r = 0; r < rows; ++r) {
        int dr = first_row - 1 + r;
        ScreenCell* out = dst->cells + dr * SCREEN_COLS;
        for (int c = 0; c < SCREEN_COLS; ++c) out[c] = ScreenCell{};
        dst->row_length[dr] = 0;
        int ar = from + r;
        if (ar >= art.height) continue;
        const ScreenCell* in = art.cells.data() + static_cast<size_t>(ar) * art.width;
        int len = 0;
        for (int c = 0; c < art.width; ++c) {
            ScreenCell cell = in[c];
            if (!cell.written) continue;
            if (art.ice) cell.blink = 0;  // a bright background shown as its dark half
            if (!art.screen_source) {
                if (cell.ch == 0) cell.ch = ' ';  // the glyph of byte 0 is a blank
                if (cell.ch == ' ') {
                    cell.fg = FG_ANY;
                    cell.blink = 0;
                }
            }
            out[c] = cell;
            bool shows = art.screen_source || cell.ch != ' ' || cell.bg != 0;
            if (shows) len = c + 1;
        }
        // Cells behind the row's last visible one are left to the cleared
        // screen; a screen source says itself which cells it writes.
        for (int c = len; c < SCREEN_COLS; ++c) out[c] = ScreenCell{};
        dst->row_length[dr] = len;
    }
    return 1;
}
