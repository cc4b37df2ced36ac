#include "tools/docimage.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace {


void put_u32(std::vector<uint8_t>* out, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) (*out)[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

uint16_t get_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t get_u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) | (static_cast<uint32_t>(p[3]) << 24);
}

// The image's lines as they are made, and where the first one beyond the
// limit began.
struct Lines {
    std::vector<uint8_t> body;     // the lines with their NULs
    std::vector<uint32_t> starts;  // offset of each line in the image
    int over_line = 0;             // 0 while everything fits
    int over_column = 0;

    // Adds a line; first_column is the text column of its first character.
    void add(const uint8_t* chars, size_t len, int line_no, int first_column) {
        // Bytes so far: header, earlier lines and their index entries. This
        // line costs its characters, its NUL and its own index entry.
        size_t before = DOC_HEADER_SIZE + body.size() + DOC_INDEX_ENTRY_SIZE * starts.size();
        if (over_line == 0 && before + len + 5 > DOC_IMAGE_LIMIT) {
            long room = static_cast<long>(DOC_IMAGE_LIMIT) - static_cast<long>(before) - 5;
            over_line = line_no;
            over_column = first_column + (room < 0 ? 0 : static_cast<int>(room));
        }
        starts.push_back(static_cast<uint32_t>(DOC_HEADER_SIZE + body.size()));
        body.insert(body.end(), chars, chars + len);
        body.push_back(0);
    }
};

}  // namespace

namespace {

// What a control byte is, for the refusal that names it.
const char* control_name(int byte) {
    switch (byte) {
    case 0x00: return "NUL";
    case 0x07: return "the bell";
    case 0x08: return "a backspace";
    case 0x09: return "a tab";
    case 0x0A: return "a line feed";
    case 0x0C: return "a form feed";
    case 0x0D: return "a carriage return";
    case 0x1A: return "the DOS end-of-file mark";
    case 0x1B: return "an escape";
    default: return "a control byte";
    }
}

}  // namespace

// The bytes that a document line cannot hold although code page 437 shows a
// glyph for them: the image ends its lines with NUL, and the export and the
// printer would take the others as tabs, line ends, page breaks, the DOS
// end-of-file mark and the start of printer commands. (Other bytes below 32
// and 127 are glyphs that the export keeps and --extract gives back.)
namespace {

// Adds a refusal to the report, or counts it once DOC_FAULTS_SHOWN are there.
void add_fault(DocImageReport* report, int line, int column, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
void add_fault(DocImageReport* report, int line, int column, const char* fmt, ...) {
    if (report->faults.size() >= static_cast<size_t>(DOC_FAULTS_SHOWN)) {
        ++report->more;
        return;
    }
    ToolError e{};
    e.line = line;
    e.column = column;
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(e.message, sizeof e.message, fmt, ap);
    va_end(ap);
    report->faults.push_back(e);
}

}  // namespace

bool cp437_breaks_text(int byte) {
    switch (byte) {
    case 0x00: case 0x09: case 0x0A: case 0x0C: case 0x0D: case 0x1A: case 0x1B: return true;
    default: return false;
    }
}

namespace {

// Whether a line holds only a form feed: the byte at pos, then the line end
// (LF, CR LF) or the end of the text.
bool form_feed_alone(const uint8_t* text, size_t size, size_t pos) {
    if (text[pos] != 0x0C) return false;
    size_t next = pos + 1;
    return next == size || text[next] == '\n' || (text[next] == '\r' && next + 1 < size && text[next + 1] == '\n');
}

}  // namespace

int doc_image_build(const uint8_t* text, size_t size, std::vector<uint8_t>* image, DocImageReport* report,
                    const DocImageOptions& options) {
    report->faults.clear();
    report->more = 0;
    report->form_feeds = 0;
    Lines lines;
    uint8_t line_buf[DOC_LINE_LIMIT];
    size_t pos = 0;
    if (!options.cp437 && size >= 3 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF) pos = 3;

    int line_no = 1;
    while (pos < size) {
        if (form_feed_alone(text, size, pos)) {
            // A page break between lines: an empty line of the document.
            ++report->form_feeds;
            lines.add(line_buf, 0, line_no, 1);
            pos += 1;
            if (pos < size && text[pos] == '\r') ++pos;
            if (pos < size && text[pos] == '\n') ++pos;
            ++line_no;
            continue;
        }
        size_t len = 0;  // characters in line_buf
        int base = 0;    // text columns before line_buf (wrapped parts)
        bool at_break = false;
        int over_column = 0;  // without wrapping: the first column past 80, then columns are only counted
        int columns = 0;      // the line's length so far, in columns
        int skipped = 0;      // refused characters of the line (a column each)
        auto skip = [&](size_t bytes) {  // past a refused character
            pos += bytes;
            ++columns;
            ++skipped;
        };
        // With wrapping: ends the part in line_buf after its last blank (or
        // at 80 characters) and keeps what follows the blanks.
        auto wrap_line = [&]() {
            size_t cut = len;
            while (cut > 0 && line_buf[cut - 1] != ' ') --cut;
            size_t keep_from = cut;
            while (cut > 0 && line_buf[cut - 1] == ' ') --cut;
            if (cut == 0) keep_from = cut = len;  // no blank after a word: a hard break
            lines.add(line_buf, cut, line_no, base + 1);
            size_t rest = len - keep_from;
            std::memmove(line_buf, line_buf + keep_from, rest);
            base += static_cast<int>(keep_from);
            len = rest;
            at_break = false;
        };
        while (pos < size) {
            uint8_t b = text[pos];
            int column = over_column ? columns + 1 : base + static_cast<int>(len) + skipped + 1;
            if (b == '\n') {
                ++pos;
                break;
            }
            if (b == '\r') {
                if (pos + 1 < size && text[pos + 1] == '\n') {
                    pos += 2;
                    break;
                }
                add_fault(report, line_no, column, "carriage return without a line feed");
                ++pos;
                continue;
            }
            if (b == '\t') {
                size_t to = ((base + len) / 8 + 1) * 8 - base;
                if (over_column) {
                    columns = (columns / 8 + 1) * 8;
                    ++pos;
                    continue;
                }
                if (to > DOC_LINE_LIMIT) {
                    if (!options.wrap) {
                        over_column = column;
                        columns = (columns / 8 + 1) * 8;
                        ++pos;
                        continue;
                    }
                    // The tab's blanks end this part; the next part starts after them.
                    lines.add(line_buf, len, line_no, base + 1);
                    base = static_cast<int>(((base + len) / 8 + 1) * 8);
                    len = 0;
                    at_break = true;
                    ++pos;
                    continue;
                }
                while (len < to) line_buf[len++] = ' ';
                columns = base + static_cast<int>(len) + skipped;
                ++pos;
                continue;
            }
            int byte = b;
            size_t n = 1;
            if (b == 0) {
                add_fault(report, line_no, column, "NUL character");
                skip(1);
                continue;
            }
            if (b == 0x0C) {
                add_fault(report, line_no, column, "a form feed inside a line (one alone on its line is taken as an empty line)");
                skip(1);
                continue;
            }
            if (!options.cp437) {
                char32_t cp = 0;
                n = utf8_decode(text, size, pos, &cp);
                if (n == 0) {
                    add_fault(report, line_no, column, "invalid UTF-8");
                    skip(1);
                    continue;
                }
                if (cp < 0x20) {
                    add_fault(report, line_no, column, "character U+%04X has no code page 437 form (it is %s, not a glyph)",
                          static_cast<unsigned>(cp), control_name(static_cast<int>(cp)));
                    skip(n);
                    continue;
                }
                // U+007F is the byte that code page 437 shows as its house, as --cp437 takes it.
                byte = cp == 0x7F ? 0x7F : cp437_from_unicode(cp);
                if (byte < 0) {
                    add_fault(report, line_no, column, "character U+%04X has no code page 437 form", static_cast<unsigned>(cp));
                    skip(n);
                    continue;
                }
                if (cp437_breaks_text(byte)) {
                    std::string shown(reinterpret_cast<const char*>(text + pos), n);
                    add_fault(report, line_no, column,
                          "character U+%04X (%s) is byte 0x%02X of code page 437, %s, which the export and printing "
                          "would carry as a control byte",
                          static_cast<unsigned>(cp), shown.c_str(), static_cast<unsigned>(byte), control_name(byte));
                    skip(n);
                    continue;
                }
            } else if (cp437_breaks_text(byte)) {
                char shown[4];
                shown[cp437_to_utf8(static_cast<uint8_t>(byte), shown)] = 0;
                add_fault(report, line_no, column,
                      "byte 0x%02X (shown as %s) is %s, which the export and printing would carry as a control byte",
                      static_cast<unsigned>(byte), shown, control_name(byte));
                skip(1);
                continue;
            }
            if (over_column) {
                ++columns;
                pos += n;
                continue;
            }
            if (at_break && byte == ' ') {
                ++pos;  // blanks at a break are dropped
                ++base;
                continue;
            }
            at_break = false;
            if (len == DOC_LINE_LIMIT) {
                if (!options.wrap) {
                    over_column = column;
                    columns = column;
                    pos += n;
                    continue;
                }
                if (byte == ' ') {
                    size_t cut = len;
                    while (cut > 0 && line_buf[cut - 1] == ' ') --cut;
                    lines.add(line_buf, cut, line_no, base + 1);
                    base += static_cast<int>(len) + 1;
                    len = 0;
                    at_break = true;
                    ++pos;
                    continue;
                }
                wrap_line();
            }
            line_buf[len++] = static_cast<uint8_t>(byte);
            columns = base + static_cast<int>(len) + skipped;
            pos += n;
        }
        if (over_column)
            add_fault(report, line_no, over_column, "line longer than 80 characters (%d)%s", columns,
                  columns <= static_cast<int>(DOC_LINE_LIMIT) ? ", a tab reaches past column 80" : "");
        // A line whose last part is only the blanks of a break ends there.
        bool rest_blank = true;
        for (size_t k = 0; k < len; ++k) rest_blank = rest_blank && line_buf[k] == ' ';
        if (!(base > 0 && rest_blank)) lines.add(line_buf, len, line_no, base + 1);
        ++line_no;
    }

    size_t index_offset = DOC_HEADER_SIZE + lines.body.size();
    size_t total = index_offset + DOC_INDEX_ENTRY_SIZE * lines.starts.size();
    if (lines.over_line != 0)
        add_fault(report, lines.over_line, lines.over_column, "image larger than %zu bytes (the text makes %zu bytes in %zu lines)",
              DOC_IMAGE_LIMIT, total, lines.starts.size());
    if (!report->faults.empty()) return 0;
    image->assign(total, 0);
    put_u32(image, DOC_INDEX_OFFSET_AT, static_cast<uint32_t>(index_offset));
    (*image)[DOC_LINE_COUNT_AT] = static_cast<uint8_t>(lines.starts.size());
    (*image)[DOC_LINE_COUNT_AT + 1] = static_cast<uint8_t>(lines.starts.size() >> 8);
    if (!lines.body.empty()) std::memcpy(image->data() + DOC_HEADER_SIZE, lines.body.data(), lines.body.size());
    for (size_t i = 0; i < lines.starts.size(); ++i) put_u32(image, index_offset + DOC_INDEX_ENTRY_SIZE * i, lines.starts[i]);
    return 1;
}

int doc_image_build(const uint8_t* text, size_t size, std::vector<uint8_t>* image, ToolError* err,
                    const DocImageOptions& options) {
    DocImageReport report;
    if (doc_image_build(text, size, image, &report, options)) return 1;
    *err = report.faults.front();
    return 0;
}

void doc_area_fill(const std::vector<uint8_t>& image, std::vector<uint8_t>* area) {
    area_fill(DOC_AREA_LAYOUT, image.data(), image.size(), area);
}

size_t doc_image_size(const uint8_t* area, size_t capacity) {
    if (capacity < DOC_HEADER_SIZE) return 0;
    uint32_t index_offset = get_u32(area + DOC_INDEX_OFFSET_AT);
    size_t count = get_u16(area + DOC_LINE_COUNT_AT);
    size_t total = static_cast<size_t>(index_offset) + DOC_INDEX_ENTRY_SIZE * count;
    if (index_offset < DOC_HEADER_SIZE + count || total > DOC_IMAGE_LIMIT || total > capacity) return 0;
    // The lines and the index must agree: then nothing else in a program
    // is taken for an image by chance.
    std::vector<std::string> lines;
    if (!doc_image_lines(area, total, &lines)) return 0;
    return total;
}

int doc_image_lines(const uint8_t* image, size_t size, std::vector<std::string>* lines) {
    lines->clear();
    if (size < DOC_HEADER_SIZE) return 0;
    uint32_t index_offset = get_u32(image + DOC_INDEX_OFFSET_AT);
    size_t count = get_u16(image + DOC_LINE_COUNT_AT);
    if (index_offset < DOC_HEADER_SIZE || index_offset > size || (size - index_offset) / DOC_INDEX_ENTRY_SIZE < count ||
        size - index_offset != DOC_INDEX_ENTRY_SIZE * count)
        return 0;
    size_t expect = DOC_HEADER_SIZE;
    for (size_t i = 0; i < count; ++i) {
        uint32_t start = get_u32(image + index_offset + DOC_INDEX_ENTRY_SIZE * i);
        if (start != expect) return 0;
        const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(image + start, 0, index_offset - start));
        if (!nul) return 0;
        size_t len = static_cast<size_t>(nul - (image + start));
        if (len > DOC_LINE_LIMIT) return 0;
        lines->emplace_back(reinterpret_cast<const char*>(image + start), len);
        expect = start + len + 1;
    }
    return expect == index_offset ? 1 : 0;
}

std::string doc_area_source(const std::vector<uint8_t>& image, const char* input_name) {
    std::vector<uint8_t> area;
    doc_area_fill(image, &area);
    // Pieces: the header, one document line each, the index.
    std::vector<size_t> breaks;
    size_t lines_end = image.size() >= DOC_HEADER_SIZE ? get_u32(image.data() + DOC_INDEX_OFFSET_AT) : 0;
    breaks.push_back(DOC_HEADER_SIZE);
    for (size_t i = DOC_HEADER_SIZE; i < lines_end && i < image.size(); ++i)
        if (image[i] == 0) breaks.push_back(i + 1);
    breaks.push_back(lines_end);

    std::string name;
    for (const char* p = input_name; *p; ++p) name += (*p >= 32 && *p < 127) ? *p : '?';
    std::string comment = "Generated by dox_mkimage from " + name + "; do not edit.\n\n" +
                          "doc_area: seven blocks of 30,000 bytes and the 16-byte end marker, one\n" +
                          "object. The document image (" + std::to_string(image.size()) +
                          " bytes) starts at its first byte. The\n" +
                          "area is written as one string literal; the bytes after the literal are\n" + "zero.";
    return area_literal_source(area, "doc_area", "\"embedview/doc_area.h\"", "", comment, breaks);
}
