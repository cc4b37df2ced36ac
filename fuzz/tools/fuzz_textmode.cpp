// fuzz_textmode: any bytes through the reader of named files: the kind told
// by content, text converted into lines, art read into cells, the test of
// the document's own form, and DOS short names. The first byte picks the
// name's extension, the hint the reader may take.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/textmode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const names[] = {"x.txt", "x.bin", "x.xb", "x.ans", "x.nfo", "x"};
    const char* name = size > 0 ? names[data[0] % 6] : "x";
    TextmodeDoc doc;
    ToolError err{};
    if (textmode_read(name, data, size, &doc, &err)) {
        if (doc.kind == TEXTMODE_TEXT || doc.kind == TEXTMODE_UTF8) {
            // One end mark, the last byte.
            if (doc.text_len == 0 || doc.text[doc.text_len - 1] != TEXTMODE_END_MARK) __builtin_trap();
        } else if (doc.cells.size() != static_cast<size_t>(2) * doc.width * doc.height) {
            __builtin_trap();
        }
    }
    (void)textmode_in_dox_form(data, size);
    std::string path(reinterpret_cast<const char*>(data), size);
    if (path.find('\0') == std::string::npos && textmode_short_name(path.c_str()).size() > 12) __builtin_trap();
    return 0;
}
