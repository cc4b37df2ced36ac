// Textmode documents read from named files: the kind told by the content
// (magic numbers and the SAUCE record first, the name's extension only as a
// hint) and the document made ready to show as a PC showed it.
//
// - Text (code page 437, or UTF-8 converted to code page 437) becomes lines
//   ended by CR LF and one end mark (12) behind the last, the form that
//   fileview's text area, search and printing work on: LF, CR LF and a lone
//   CR end a line, a form feed ends a line as a page break, a tab goes on to
//   the next multiple of 8 columns, a line longer than 80 columns goes on in
//   the next line, and the DOS end-of-file byte 26 ends the text.
// - ANSI art, BIN and XBin become rows of cells (character, attribute), as
//   many columns as the art is wide.
// - Anything else (pictures, programs, archives, data with zero bytes) is
//   "not a textmode file".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/art.h"

enum TextmodeKind { TEXTMODE_NONE, TEXTMODE_TEXT, TEXTMODE_UTF8, TEXTMODE_ANSI, TEXTMODE_BIN, TEXTMODE_XBIN };

constexpr int TEXTMODE_COLS = 80;
constexpr int TEXTMODE_TAB = 8;
constexpr uint8_t TEXTMODE_END_MARK = 12;
constexpr uint8_t TEXTMODE_DOS_EOF = 26;
// What a character without a code page 437 form shows as.
constexpr uint8_t TEXTMODE_STAND_IN = '?';

struct TextmodeDoc {
    TextmodeKind kind = TEXTMODE_NONE;
    // Text: text_len bytes of CR LF lines, then the end mark at
    // text[text_len - 1]. Taken with malloc; textmode_take_text hands it on.
    uint8_t* text = nullptr;
    size_t text_len = 0;
    // Art: width * height cells, row by row, two bytes a cell (character,
    // attribute as in the PC's text memory).
    int width = 0;
    int height = 0;
    std::vector<uint8_t> cells;
    // Bit 7 of an attribute is a bright background instead of blink.
    int ice = 0;
    // UTF-8 characters shown as TEXTMODE_STAND_IN.
    size_t stand_ins = 0;
    // The SAUCE record's title and author, blanks at the end taken off.
    std::string title;
    std::string author;

    TextmodeDoc() = default;
    TextmodeDoc(const TextmodeDoc&) = delete;
    TextmodeDoc& operator=(const TextmodeDoc&) = delete;
    ~TextmodeDoc();
};

// The kind's name for messages: "text", "UTF-8 text", "ANSI", "BIN", "XBin".
const char* textmode_kind_name(TextmodeKind kind);

// The kind of the bytes, without reading them further. `name` (may be
// null) gives the extension as a hint where the content leaves it open.
TextmodeKind textmode_detect(const char* name, const uint8_t* data, size_t size);

// Reads the bytes into *doc. Returns 1, or 0 with *err: "not a textmode
// file", a fault in the art, or no memory for the converted text.
int textmode_read(const char* name, const uint8_t* data, size_t size, TextmodeDoc* doc, ToolError* err);

// Whether text bytes are already in the form of the name field's document:
// lines of at most 80 characters ended by CR LF, no tab, no lone CR or LF,
// no byte 26, and a form feed only as the last byte. Such text is shown as
// it is, without a copy.
bool textmode_in_dox_form(const uint8_t* data, size_t size);

// The same judgement made over a file piece by piece, in pieces of any
// size: feed each piece in turn (`last` for the final one, which may be
// empty). Returns TEXTMODE_FORM_GO_ON while the bytes so far may still be
// in the form, TEXTMODE_FORM_NO or TEXTMODE_FORM_YES once it is decided;
// over the whole bytes it decides as textmode_in_dox_form does.
//
// A line longer than 80 characters does not decide: it sets long_line, and
// the bytes are in the form but for their long lines (CR LF lines that
// fileview shows in place too, each 80 characters of a line in a row).
// With lf_lines it judges the other form that fileview shows in place: LF
// line ends of any length, no CR, tab, form feed, byte 26 or zero byte.
struct TextmodeFormScan {
    bool lf_lines = false;
    bool long_line = false;
    uint64_t line = 0;  // characters of the current line so far
    bool cr = false;    // the last piece ended with a CR
    bool ff = false;    // ... with a form feed, which only the end may follow
};
enum { TEXTMODE_FORM_NO, TEXTMODE_FORM_YES, TEXTMODE_FORM_GO_ON };
int textmode_form_scan(TextmodeFormScan* scan, const uint8_t* data, size_t size, bool last);

// What the file at `path` is when it is larger than its first MiB: its
// kind told by that MiB alone, as magic numbers are, and a SAUCE record
// that ends it; the form judged over the whole file: code page 437 text
// already in that form (shown as it is, mapped, as the name field's
// document is), other code page 437 text (read in pieces and converted as
// it comes, see textmode_read_large_text), code page 437 text of LF lines
// or of CR LF lines longer than 80 characters that fileview shows in place
// too (see TextmodeFormScan), or anything else.
// Unless `whole`, the form is judged over the first MiB alone: LF or CR LF
// lines there give TEXTMODE_LARGE_LF_FORM or TEXTMODE_LARGE_CRLF_FORM (never
// the name field's form, which only the whole file can show), and the
// caller judges the rest as it comes to it. A caller that has the file's
// first MiB in memory already (mapped) passes it as `head`; else it is read.
constexpr size_t TEXTMODE_SAMPLE = size_t{1} << 20;
enum { TEXTMODE_LARGE_NO, TEXTMODE_LARGE_DOX_FORM, TEXTMODE_LARGE_TEXT, TEXTMODE_LARGE_LF_FORM,
       TEXTMODE_LARGE_CRLF_FORM };
int textmode_peek_large(const char* path, bool whole = true, const uint8_t* head = nullptr);
// Reads a large code page 437 text into *doc in pieces, converting each as
// it comes, so that the file is never held whole beside the text. Returns
// as textmode_load_file does: 1, -1 beyond max_bytes or without memory, 0
// with *err.
int textmode_read_large_text(const char* path, uint64_t max_bytes, TextmodeDoc* doc, ToolError* err);

// ANSI art in UTF-8 (as character art tools write it: no SAUCE record,
// valid UTF-8 beyond ASCII): 1 with *cp437 set to the same art in code page
// 437 (stand-ins counted in *stand_ins, which may be null), for the ANSI
// reader; 0 for any other bytes.
int textmode_utf8_art(const uint8_t* data, size_t size, std::vector<uint8_t>* cp437, size_t* stand_ins);

// Hands the text over to the caller, who frees it with std::free.
uint8_t* textmode_take_text(TextmodeDoc* doc);

// A DOS name for the last part of `path`, as DOS showed a long name: an
// 8.3 name in capitals as it is, a longer one shortened as LONGNA~1.TXT.
// At most 12 characters.
std::string textmode_short_name(const char* path);

// Reads the whole file at `path` ("-": standard input, to its end) into a
// block taken with malloc (*data, *size; freed by the caller with
// std::free). Only a regular file (or standard input) is read. Returns 1;
// -1 when it holds more than max_bytes (or no memory is left for it); 0
// with *err for anything else: the message says what failed ("Permission
// denied", "is a folder", "changed while it was read").
int textmode_load_file(const char* path, uint64_t max_bytes, uint8_t** data, size_t* size, ToolError* err);
