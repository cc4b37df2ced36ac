// fileview's loading of TORVAST.DOX from a real file: the input's first
// byte chooses how the file is reached (directly or through a link),
// whether the rest is repeated (so that short inputs also cross the reads of
// 65,520 bytes), how much memory the system has and whether the document
// is mapped or copied (bit 4); the rest is the file.
// After loading, the text area is drawn, a page on as well.
// Aborts when the loaded text is not the file's bytes with an end mark
// behind them, when a file that fits is refused or one that does not fit is
// taken, or when the first end mark is not where the file has it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fileview/fileview.h"
#include "platform/headless/headless.h"
#include "platform/pc.h"

namespace {

char folder[] = "/tmp/fuzz_loader.XXXXXX";

void check(bool ok) {
    if (!ok) std::abort();
}

void remove_folder() {
    std::remove("TORVAST.DOX");
    std::remove("real.dox");
    if (chdir("/") == 0) rmdir(folder);
}

void setup() {
    if (!mkdtemp(folder) || chdir(folder) != 0) std::abort();
    std::atexit(remove_folder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = (setup(), true);
    (void)once;
    if (size == 0) return 0;
    const uint8_t how = data[0];
    std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((how & 0x0E) == 0x02 && !body.empty()) {
        std::string part = body;
        while (body.size() <= FV_READ_PIECE + (how >> 4)) body += part;
    }
    const bool link = how & 1;
    std::remove("TORVAST.DOX");
    std::remove("real.dox");
    FILE* f = std::fopen(link ? "real.dox" : "TORVAST.DOX", "wb");
    if (!f || std::fwrite(body.data(), 1, body.size(), f) != body.size() || std::fclose(f) != 0) std::abort();
    if (link && symlink("real.dox", "TORVAST.DOX") != 0) std::abort();

    headless_reset();
    fv_set_map_min_for_test((how & 0x10) ? 0 : UINT64_MAX);
    // Memory: plenty, or just enough, or one unit too little.
    const uint64_t need = fv_requirement(body.size());
    const int memory = (how >> 2) & 3;
    const uint64_t kept_back = 1u << 20;  // what the largest block keeps for the allocator
    if (memory == 1) pc_set_memory_limit_for_test(need * 16 + kept_back);
    if (memory == 2) pc_set_memory_limit_for_test((need - 1) * 16 + kept_back);
    fv.block = nullptr;
    fv.text = nullptr;
    int status = -2;
    try {
        fv_load_document();
    } catch (const HeadlessStop& stop) {
        status = stop.status;
    }
    pc_set_memory_limit_for_test(0);
    if (memory == 2) {
        check(status == 255 && fv.block == nullptr);
        check(headless_console() == "Not enough memory available\r\n");
        return 0;
    }
    if (fv.block == nullptr) {
        // Only when the machine itself has too little.
        check(status == 255);
        return 0;
    }
    check(status == -2);
    check(fv.text_len == body.size());
    check(std::memcmp(fv.text, body.data(), body.size()) == 0);
    check(fv.text[fv.text_len] == FV_END_MARK);
    size_t mark = body.find(static_cast<char>(FV_END_MARK));
    check(fv_text_end() == (mark == std::string::npos ? body.size() : mark));

    // The loaded text on screen once, and a page on (the moves and the
    // drawing themselves are fuzz_document's).
    fv_draw_text();
    fv_page_down();
    fv_draw_text();
    check(fv.doc_pos <= fv_text_end());
    fv_release_document();
    return 0;
}
