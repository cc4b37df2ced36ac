// Arbitrary documents through drawing, every move, the search and printing.
// The input is: one byte for the length of the search text (0 to 20), its
// characters (mapped to printable ones), one byte for the number of moves
// (taken modulo 64), the moves, and the document itself (a seed:
// fuzz/corpus/fuzz_document/two_lines). The document lies in a heap block of exactly its length
// plus the end mark's byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fileview/fileview.h"
#include "platform/headless/headless.h"
#include "platform/pc.h"

namespace {

// The byte-by-byte scan that fv_find must agree with.
int64_t plain_find(const uint8_t* t, uint64_t from, const char* pat, size_t n) {
    for (uint64_t p = from;; ++p) {
        if (t[p] == 12 || t[p + 1] == 12) return -1;
        size_t i = 0;
        while (i < n && t[p + i] == static_cast<uint8_t>(pat[i])) ++i;
        if (n > 0 && i == n) return static_cast<int64_t>(p);
    }
}

// Everything but the text area and its row 22 must keep what it held.
void check_outside_area(const uint8_t* before) {
    const uint8_t* m = pc_text_memory();
    if (std::memcmp(m, before, 2 * 480) != 0 || std::memcmp(m + 2 * 1680, before + 2 * 1680, 2 * (2000 - 1680)) != 0)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        setenv("DOX_PRINTER", "/dev/null", 1);
        return true;
    }();
    (void)once;
    size_t at = 0;
    auto take = [&]() -> uint8_t { return at < size ? data[at++] : 0; };

    int n = take() % (FV_SEARCH_MAX + 1);
    std::string pattern;
    for (int i = 0; i < n; ++i) pattern.push_back(static_cast<char>(0x20 + take() % 95));
    int moves = take() % 64;
    std::string walk;
    for (int i = 0; i < moves; ++i) walk.push_back(static_cast<char>(take()));

    size_t len = size - at;
    std::unique_ptr<uint8_t[]> doc(new uint8_t[len + 1]);
    if (len) std::memcpy(doc.get(), data + at, len);
    headless_reset();
    fv_show_header();
    fv_set_text(doc.get(), len);
    const uint64_t end = fv_text_end();
    uint8_t before[2 * 2000];
    std::memcpy(before, pc_text_memory(), sizeof before);

    fv_draw_text();
    for (char m : walk) {
        switch (static_cast<uint8_t>(m) % 4) {
            case 0: fv_line_down(); break;
            case 1: fv_line_up(); break;
            case 2: fv_page_down(); break;
            default: fv_page_up(); break;
        }
        if (fv.doc_pos > end) std::abort();
        fv_draw_text();
        check_outside_area(before);
    }

    // The fast scan against the plain one, along the chain of hits.
    std::memcpy(fv.search_text, pattern.data(), pattern.size());
    fv.search_text[pattern.size()] = '\0';
    fv.search_len = n;
    int64_t fast = fv_find(0), plain = plain_find(fv.text, 0, fv.search_text, n);
    for (int hits = 0; hits < 64; ++hits) {
        if (fast != plain) std::abort();
        if (fast < 0) break;
        if (static_cast<uint64_t>(fast) + 1 >= end) std::abort();
        fast = fv_find(static_cast<uint64_t>(fast) + 1);
        plain = plain_find(fv.text, static_cast<uint64_t>(plain) + 1, fv.search_text, n);
    }

    // The S action itself: a few hits in turn, then N; and a print.
    headless_push_text(pattern + "\r" + std::string(walk.size() % 5, 'y') + "n");
    try {
        fv_search();
    } catch (const HeadlessStop&) {
    }
    if (fv.doc_pos > end) std::abort();
    fv_draw_text();
    headless_push_text("y");
    try {
        fv_print();
    } catch (const HeadlessStop&) {
    }
    return 0;
}
