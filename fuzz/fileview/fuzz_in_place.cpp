// A named text shown in place while its form is judged as it is read,
// against the same text converted: any bytes (breaks of the form anywhere,
// at the edges of the judgement's pieces, glyph controls, long lines).
// The input is: one byte for the form (bit 0: CR LF lines, else LF lines)
// and the judgement's piece (bits 1-7: 1 to 128 bytes), one byte for the
// length of the search text (0 to 20), its characters (mapped to printable
// ones), one byte for the number of moves (modulo 64), the moves, and the
// file's bytes. The same moves, a search answered Y a few times and a
// print go to both; every screen and the printed bytes must be the same.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fileview/fileview.h"
#include "platform/headless/headless.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "platform/printer_dest.h"
#include "tests/common/files.h"
#include "tools/textmode.h"

namespace {

char folder[] = "/tmp/fuzz_in_place.XXXXXX";
std::string doc_path, printer_path;

void remove_folder() {
    std::remove(doc_path.c_str());
    std::remove(printer_path.c_str());
    rmdir(folder);
}

void setup() {
    if (!mkdtemp(folder)) std::abort();
    doc_path = std::string(folder) + "/doc.txt";
    printer_path = std::string(folder) + "/printer.out";
    setenv("DOX_PRINTER", printer_path.c_str(), 1);
    std::atexit(remove_folder);
}

struct Run {
    std::string screens;
    std::string printed;
};

Run drive(const std::string& pattern, const std::string& walk) {
    Run run;
    auto screen = [&] { run.screens.append(reinterpret_cast<const char*>(pc_text_memory()), 2 * PC_TEXT_CELLS); };
    fv_show_header();
    fv_draw_text();
    screen();
    for (char m : walk) {
        const uint8_t scans[] = {SCAN_DOWN, SCAN_UP, SCAN_PGDN, SCAN_PGUP};
        fv_handle_key(0, scans[static_cast<uint8_t>(m) % 4]);
        fv_draw_text();
        screen();
    }
    headless_push_text(pattern + "\r" + std::string(walk.size() % 5, 'y') + "n");
    try {
        fv_search();
    } catch (const HeadlessStop&) {
    }
    screen();
    for (int i = 0; i < 6; ++i) {
        fv_line_up();
        fv_draw_text();
        screen();
    }
    std::remove(printer_path.c_str());
    headless_push_text("y");
    try {
        fv_print();
    } catch (const HeadlessStop&) {
    }
    pc_printer_finish();
    run.printed = read_file(printer_path);
    return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = (setup(), true);
    (void)once;
    size_t at = 0;
    auto take = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    const uint8_t form = take();
    const int n = take() % (FV_SEARCH_MAX + 1);
    std::string pattern;
    for (int i = 0; i < n; ++i) pattern.push_back(static_cast<char>(0x20 + take() % 95));
    const int moves = take() % 64;
    std::string walk;
    for (int i = 0; i < moves; ++i) walk.push_back(static_cast<char>(take()));
    if (!write_file(doc_path, std::string(reinterpret_cast<const char*>(data + at), size - at))) std::abort();

    // The converted text, shown as the name field's document is.
    TextmodeDoc doc;
    ToolError err{};
    if (textmode_read_large_text(doc_path.c_str(), UINT64_MAX, &doc, &err) != 1) std::abort();
    fv.file_name = doc_path.c_str();
    headless_reset();
    fv_set_text(doc.text, doc.text_len - 1);
    const Run converted = drive(pattern, walk);
    fv_release_document();

    // In place, judged as it is read.
    headless_reset();
    fv_set_map_min_for_test(0);
    const int loaded = fv_load_file(doc_path.c_str());
    fv_set_map_min_for_test(FV_MAP_MIN);
    if (loaded != FV_LOADED) std::abort();
    fv_judge_as_read(form & 1 ? 2 : 1, 1 + (form >> 1));
    const Run in_place = drive(pattern, walk);
    fv_release_document();
    fv.file_name = nullptr;

    if (in_place.screens != converted.screens) std::abort();
    if (in_place.printed != converted.printed) std::abort();
    return 0;
}
