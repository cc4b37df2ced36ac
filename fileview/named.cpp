// A file named on the command line: read whole, told apart by its content
// (text, UTF-8 text, ANSI art, BIN, XBin) and made the document, text in
// the form of the text area (CR LF lines, an end mark) or art as cells.
// What cannot be shown ends the program before the screen is touched, with
// a message that says what failed and exit status 255.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fileview/fileview.h"
#include "platform/pc.h"
#include "tools/textmode.h"

namespace {

[[noreturn]] void fv_fail_named(const char* what) {
    std::string s = std::strcmp(fv.file_name, "-") == 0 ? std::string("standard input") : std::string(fv.file_name);
    s += ": ";
    s += what;
    s += "\r\n";
    pc_dos_write(s.data(), s.size());
    pc_exit(255);
}

void fv_set_start_message(const TextmodeDoc& doc) {
    std::string m;
    if (!doc.title.empty() || !doc.author.empty()) {
        m = doc.title.empty() ? std::string("(no title)") : doc.title;
        if (!doc.author.empty()) m += " by " + doc.author;
    }
    if (doc.stand_ins > 0) {
        if (!m.empty()) m += "; ";
        char buf[80];
        std::snprintf(buf, sizeof buf, "%zu character%s without a code page 437 form shown as %c", doc.stand_ins,
                      doc.stand_ins == 1 ? "" : "s", TEXTMODE_STAND_IN);
        m += buf;
    }
    std::snprintf(fv.start_message, sizeof fv.start_message, "%s", m.c_str());
}

}  // namespace

void fv_load_named() {
    const bool from_stdin = std::strcmp(fv.file_name, "-") == 0;
    std::string shown = from_stdin ? std::string("-") : textmode_short_name(fv.file_name);
    shown.resize(std::min<size_t>(shown.size(), FV_NAME_FIELD - 1));
    std::memcpy(fv.shown_name, shown.c_str(), shown.size() + 1);

    // Text that is already in the name field's form is that document.
    const int large = from_stdin ? TEXTMODE_LARGE_NO : textmode_peek_large(fv.file_name);
    // So is text of LF lines, shown by rows as its conversion would be.
    if (large == TEXTMODE_LARGE_DOX_FORM || large == TEXTMODE_LARGE_LF_FORM || large == TEXTMODE_LARGE_CRLF_FORM) {
        int loaded = fv_load_file(fv.file_name);
        if (loaded == FV_LOADED) {
            fv.line_feed = large == TEXTMODE_LARGE_LF_FORM ? 1 : large == TEXTMODE_LARGE_CRLF_FORM ? 2 : 0;
            return;
        }
        if (loaded == FV_LOAD_NO_MEMORY) fv_fail_no_memory();
        // Otherwise the reading below says what failed.
    }

    // The memory rule of the name field's document: the picture buffer and
    // the file must fit into the largest block.
    const uint32_t largest = pc_dos_largest_block();
    const uint64_t room = largest > FV_PICTURE_UNITS + 1 ? (uint64_t{largest} - FV_PICTURE_UNITS - 1) * 16 : 0;
    ToolError err{};
    static TextmodeDoc doc;  // kept to the end, as the block is
    if (large == TEXTMODE_LARGE_TEXT) {
        int read = textmode_read_large_text(fv.file_name, room, &doc, &err);
        if (read < 0) fv_fail_no_memory();
        if (read == 0) fv_fail_named(err.message);
        fv.block = static_cast<uint8_t*>(pc_dos_alloc(FV_PICTURE_UNITS));
        if (fv.block == nullptr) fv_fail_no_memory();
        fv_set_text(textmode_take_text(&doc), doc.text_len - 1);
        return;
    }
    uint8_t* data = nullptr;
    size_t size = 0;
    int got = textmode_load_file(fv.file_name, room, &data, &size, &err);
    if (got < 0) fv_fail_no_memory();
    if (got == 0) fv_fail_named(err.message);

    fv.block = static_cast<uint8_t*>(pc_dos_alloc(FV_PICTURE_UNITS));
    if (fv.block == nullptr) fv_fail_no_memory();
    int ok = textmode_read(fv.file_name, data, size, &doc, &err);
    std::free(data);
    if (!ok) {
        if (std::strcmp(err.message, "Not enough memory available") == 0) fv_fail_no_memory();
        if (err.line > 0) {
            char where[64];
            std::snprintf(where, sizeof where, "line %d, column %d: ", err.line, err.column);
            fv_fail_named((std::string(where) + err.message).c_str());
        }
        fv_fail_named(err.message);
    }
    fv_set_start_message(doc);
    if (doc.kind == TEXTMODE_TEXT || doc.kind == TEXTMODE_UTF8) {
        // The end mark is the converted text's last byte.
        fv_set_text(textmode_take_text(&doc), doc.text_len - 1);
        return;
    }
    fv.art = doc.cells.data();
    fv.art_width = doc.width;
    fv.art_rows = static_cast<uint64_t>(doc.height);
    fv.art_top = 0;
    fv.art_ice = doc.ice;
    // Searching and printing look at an empty text.
    static uint8_t no_text[1];
    fv_set_text(no_text, 0);
}
