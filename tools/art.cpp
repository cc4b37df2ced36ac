/*
 * Turns files of text-mode art into one common grid of cells, then copies rows of that grid into a
 * screen. art_read picks a reader from the first bytes, the name and the SAUCE record; the BIN and
 * XBin readers bring their data to character and attribute pairs and share art_from_pairs, while
 * the ANSI reader plays its tokens onto a screen and the screen source reader copies parsed cells.
 * The readers return 1, or 0 with the reason in err, and may leave the picture partly filled on
 * failure. art_place is the second step: it needs a picture that was read successfully and does
 * not care which reader made it, apart from the screen_source and ice marks.
 */
#include "tools/art.h"

#include "tools/ansi.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace {


// Low byte first, whatever the byte order of the machine: the bytes 0x50 0x00 give 80.
uint16_t get_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Splits an attribute into bits 0-3 for the foreground, 4-6 for the background and 7 for blink.
// Attribute 0x9E gives foreground 14, background 1 and blink 1. Bit 7 stays in blink even for iCE
// art; art_place decides what it means.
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
int art_from_pairs(const uint8_t* data, size_t cells, int width, ArtPicture* art, ToolError* err) {
    if (width <= 0) {
        tool_error(err, 0, 0, "art of width 0");
        return 0;
    }
    // Rounds up, so a last row that is cut short still gets a row: 161 cells at width 80 make (161
    // + 79) / 80 = 3 rows.
    size_t rows = (cells + width - 1) / width;
    if (rows > static_cast<size_t>(ART_MAX_ROWS)) {
        tool_error(err, 0, 0, "art of %zu rows; at most %d are read", rows, ART_MAX_ROWS);
        return 0;
    }
    art->width = width;
    art->height = static_cast<int>(rows);
    // Every cell starts as a blank with attribute 0x07, which is what remains in the part of a
    // last row that the data does not reach.
    art->cells.assign(rows * width, cell_of(' ', 0x07));
    for (size_t i = 0; i < cells; ++i) art->cells[i] = cell_of(data[2 * i], data[2 * i + 1]);
    return 1;
}

}  // namespace

// Without a record, data_size is the whole size and the other fields are zero, so callers can use
// data_size without testing present first.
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
    // The comment block lies directly before the record: 5 bytes of identifier and 64 bytes a
    // comment line, so 2 lines take 133 bytes. If the identifier is not found there, the count is
    // ignored and those bytes stay part of the art.
    size_t block = 5 + 64 * comments;
    if (comments > 0 && end >= block && std::memcmp(data + end - block, "COMNT", 5) == 0) end -= block;
    // Only one Ctrl-Z is taken off; an earlier one still counts as data.
    if (end > 0 && data[end - 1] == 0x1A) --end;
    sauce->data_size = end;
}

int art_read_ansi(const uint8_t* data, size_t size, ArtPicture* art, ToolError* err) {
    Sauce sauce;
    sauce_read(data, size, &sauce);
    int width = 80;
    // tinfo1 is taken as a width only for character data; with any other data type, or a width of
    // 0, the 80 columns stay.
    if (sauce.present && sauce.data_type == 1 && sauce.tinfo1 > 0) width = sauce.tinfo1;
    if (width > 1024) {
        tool_error(err, 0, 0, "SAUCE width of %d columns", width);
        return 0;
    }
    *art = ArtPicture();
    art->format = "ANSI";
    art->ice = sauce.present && (sauce.data_type == 1 || sauce.data_type == 5) && (sauce.flags & 1);
    art->sauce = sauce.present;

    AnsiScreen screen;
    ansi_screen_start(&screen, width);
    AnsiReader reader;
    // The reader stops at data_size, so the SAUCE record and its comments are not drawn as text.
    ansi_reader_start(&reader, data, sauce.data_size);
    AnsiToken token;
    for (;;) {
        int got = ansi_read(&reader, &token, err);
        if (got < 0) return 0;
        if (got == 0) break;
        if (!ansi_screen_apply(&screen, token, err)) return 0;
    }
    // Without a SAUCE record to say so, bright backgrounds asked for by
    // their own sequences are meant as such, not as blink.
    if (!sauce.present && screen.bright_backgrounds) art->ice = 1;
    art->width = width;
    art->height = screen.rows;
    // Brings the vector to exactly rows * width cells, the size that art_place relies on when it
    // steps from row to row.
    screen.cells.resize(static_cast<size_t>(screen.rows) * width);
    art->cells = std::move(screen.cells);
    // Cells that nothing wrote are blanks on black.
    for (ScreenCell& c : art->cells) {
        if (!c.written) c = cell_of(' ', 0x07);
    }
    return 1;
}

int art_read_bin(const uint8_t* data, size_t size, ArtPicture* art, ToolError* err) {
    Sauce sauce;
    sauce_read(data, size, &sauce);
    *art = ArtPicture();
    art->format = "BIN";
    int width = 80;
    // The file type byte holds half the width: 40 means 80 columns. The largest possible width is
    // 2 * 255 = 510, so no upper limit is tested here.
    if (sauce.present && sauce.data_type == 5 && sauce.file_type > 0) width = 2 * sauce.file_type;
    art->ice = sauce.present && (sauce.flags & 1);
    art->sauce = sauce.present;
    // Two bytes a cell: at 80 columns a row takes 160 bytes, and 4000 bytes make 25 rows.
    const size_t row_bytes = 2 * static_cast<size_t>(width);
    if (sauce.data_size == 0) {
        tool_error(err, 0, 0, "an empty BIN file");
        return 0;
    }
    if (sauce.data_size % row_bytes != 0) {
        tool_error(err, 0, 0, "a BIN file of %zu bytes is not a whole number of %zu-byte rows (%d cells of a character and an attribute)",
                   sauce.data_size, row_bytes, width);
        return 0;
    }
    return art_from_pairs(data, sauce.data_size / 2, width, art, err);
}

int art_read_xbin(const uint8_t* data, size_t size, ArtPicture* art, ToolError* err) {
    *art = ArtPicture();
    art->format = "XBin";
    if (size < 11 || std::memcmp(data, "XBIN\x1A", 5) != 0) {
        tool_error(err, 0, 0, "not an XBin file (no \"XBIN\" signature)");
        return 0;
    }
    int width = get_u16(data + 5);
    int height = get_u16(data + 7);
    uint8_t flags = data[10];
    // Behind the 11-byte header come the palette, the font and the cells, in that order and each
    // of the first two only if flagged. pos has to pass each part that is present, and it never
    // exceeds size, so size - pos cannot wrap around.
    size_t pos = 11;
    if (flags & 0x01) {
        // A palette of 16 RGB triples (0-63): taken when it is the default one.
        static const uint8_t default_palette[48] = {0,  0,  0,  0,  0,  42, 0,  42, 0,  0,  42, 42, 42, 0,  0,  42,
                                                    0,  42, 42, 21, 0,  42, 42, 42, 21, 21, 21, 21, 21, 63, 21, 63,
                                                    21, 21, 63, 63, 63, 21, 21, 63, 21, 63, 63, 63, 21, 63, 63, 63};
        if (size - pos < sizeof default_palette || std::memcmp(data + pos, default_palette, sizeof default_palette) != 0) {
            tool_error(err, 0, 0, "XBin with its own palette; only the default palette can be shown");
            return 0;
        }
        pos += sizeof default_palette;
    }
    // Either bit is refused, because pos is not moved past font data and the cells would be read
    // from the wrong place.
    if (flags & 0x12) {
        tool_error(err, 0, 0, "XBin with its own font; only the default font can be shown");
        return 0;
    }
    // These limits also bound the buffer below, to 2 * 1024 * 4000 bytes. A height of 0 is
    // accepted and gives a picture without rows.
    if (width == 0 || width > 1024 || height > ART_MAX_ROWS) {
        tool_error(err, 0, 0, "XBin of %d by %d cells", width, height);
        return 0;
    }
    art->ice = (flags & 0x08) != 0;
    size_t cells = static_cast<size_t>(width) * height;
    std::vector<uint8_t> pairs(2 * cells);
    if (!(flags & 0x04)) {
        if (size - pos < 2 * cells) {
            tool_error(err, 0, 0, "XBin data of %zu bytes; %d by %d cells need %zu", size - pos, width, height, 2 * cells);
            return 0;
        }
        // Bytes behind the last cell, such as a SAUCE record, are ignored.
        if (cells > 0) std::memcpy(pairs.data(), data + pos, 2 * cells);
    } else {
        // Runs: two bits of kind, six bits of count - 1.
        size_t done = 0;
        while (done < cells) {
            if (pos >= size) {
                tool_error(err, 0, 0, "compressed XBin data ends after %zu of %zu cells", done, cells);
                return 0;
            }
            uint8_t head = data[pos++];
            int kind = head >> 6;
            size_t count = (head & 0x3F) + 1;
            // A run that goes beyond the last cell is cut, so that it cannot write past the end of
            // pairs. need is then worked out from the cut count.
            if (count > cells - done) count = cells - done;
            // Kind 0 stores each pair, kinds 1 and 2 store one shared byte and count others, and
            // kind 3 stores a single pair. The head 0xC4 is kind 3 with count 5: two bytes fill
            // five cells. The head 0x42 is kind 1 with count 3 and needs four bytes.
            size_t need = kind == 0 ? 2 * count : kind == 3 ? 2 : 1 + count;
            if (size - pos < need) {
                tool_error(err, 0, 0, "compressed XBin data ends inside a run");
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
            // pos moves only after the whole run, since the cases above index from the run's first
            // byte.
            pos += need;
            done += count;
        }
    }
    return art_from_pairs(pairs.data(), cells, width, art, err);
}

int art_read_screen_source(const uint8_t* data, size_t size, ArtPicture* art, ToolError* err) {
    // Being static, it is shared by all calls, so two calls must not run at the same time. The
    // picture gets its own copy of the cells.
    static ScreenSource src;  // 10 KB: off the stack
    ToolError e{};
    *art = ArtPicture();
    art->format = "screen source";
    if (!screen_source_parse(reinterpret_cast<const char*>(data), size, &src, &e, SCREEN_AUTHORED)) {
        tool_error(err, e.line, 0, "%s", e.message);
        return 0;
    }
    // The height reaches to the last row that has a length, counting empty rows above it: text in
    // rows 1 and 5 gives 5, and no text gives 0.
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

// Only the name is folded to lower case, so an ext with capitals would never match.
bool art_name_ends_with(const char* name, const char* ext) {
    if (name == nullptr) return false;
    size_t n = std::strlen(name), e = std::strlen(ext);
    if (n < e) return false;
    for (size_t i = 0; i < e; ++i) {
        char c = name[n - e + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != ext[i]) return false;
    }
    return true;
}

// The order of the tests matters: the XBin signature wins over any name, and a SAUCE data type of
// 5 wins over a name ending in ".scr". A file named ".xb" without the signature still goes to the
// XBin reader, which refuses it with a fitting message.
int art_read(const char* name, const uint8_t* data, size_t size, ArtPicture* art, ToolError* err) {
    if (size >= 5 && std::memcmp(data, "XBIN\x1A", 5) == 0) return art_read_xbin(data, size, art, err);
    if (art_name_ends_with(name, ".xb")) return art_read_xbin(data, size, art, err);
    Sauce sauce;
    sauce_read(data, size, &sauce);
    if (art_name_ends_with(name, ".bin") || (sauce.present && sauce.data_type == 5)) return art_read_bin(data, size, art, err);
    if (art_name_ends_with(name, ".scr")) return art_read_screen_source(data, size, art, err);
    return art_read_ansi(data, size, art, err);
}

// All refusals come before the first write, so dst is unchanged when 0 is returned. The caller
// must pass rows that lie inside dst; this is not tested here.
int art_place(const ArtPicture& art, int first_row, int rows, int crop_row, int ice, ScreenSource* dst, ToolError* err) {
    int from = crop_row > 0 ? crop_row - 1 : 0;
    // A crop_row of 1 starts at the same row as 0 but allows taller art, whose lower rows are then
    // cut off. For 30 rows in a place of 25, 0 is refused and 3 takes rows 3 to 27.
    if (art.width > SCREEN_COLS || (crop_row == 0 && art.height > rows)) {
        tool_error(err, 0, 0, "the art is %d columns by %d rows; its place is %d columns by %d rows%s", art.width,
                  art.height, SCREEN_COLS, rows, art.width > SCREEN_COLS ? "" : " (--crop ROW takes the rows from ROW on)");
        return 0;
    }
    if (crop_row > 0 && from >= art.height) {
        tool_error(err, 0, 0, "--crop %d lies beyond the art's %d rows", crop_row, art.height);
        return 0;
    }
    // iCE colours matter only where a cell has the attribute's bit 7 set.
    bool bright_backgrounds = false;
    for (const ScreenCell& c : art.cells) bright_backgrounds = bright_backgrounds || (c.written && c.blink);
    if (art.ice && bright_backgrounds && !ice) {
        tool_error(err, 0, 0,
                  "the art asks for bright backgrounds instead of blink (iCE colours), which the screen cannot show; "
                  "--ice maps them to their dark halves");
        return 0;
    }
    for (int r = 0; r < rows; ++r) {
        int dr = first_row - 1 + r;
        ScreenCell* out = dst->cells + dr * SCREEN_COLS;
        // Clearing comes first, so rows of the place below the end of the art become empty instead
        // of keeping their earlier content.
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
                    // A blank shows no foreground, so its colour is left open and its blink
                    // dropped; only the background counts.
                    cell.fg = FG_ANY;
                    cell.blink = 0;
                }
            }
            out[c] = cell;
            // Decides how far the row reaches. "AB" followed by 78 blanks on black gives length 2,
            // while blanks on a coloured background count. Blanks on black that have something
            // visible to their right are kept.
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
