// Time of a search over the largest document image for a text that is not
// in it: every page from the first one is tested and none is shown, up to
// "  End of Search!  ". The headless clock does not sleep, so the message
// box's 1.5 s cost nothing; the figures are wall time.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "embedview/embedview.h"
#include "platform/headless/headless.h"

namespace {

// One search: the dialog's text and the Enter of its case field come from
// the key script.
double one_search_ms(const char* pattern) {
    headless_push_text(std::string(pattern) + "\r\r");
    top_line = 0;
    const auto start = std::chrono::steady_clock::now();
    search_run();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

}  // namespace

int main() {
    headless_reset();
    headless_set_mouse_setup(0);
    embedview_setup();
    pager_draw_page(0);

    // The pages a search from the first page tests: every page once, the
    // last full page after an advance, then the end.
    int pages = 0;
    bool at_end = false;
    for (int16_t p = 0;;) {
        ++pages;
        if (at_end) break;
        p = p + 2 * page_lines - 1 < last_line ? static_cast<int16_t>(p + page_lines)
                                               : static_cast<int16_t>(last_line - page_lines + 1);
        at_end = p + page_lines - 1 >= last_line;
    }

    const char* pattern = "not in this text";
    one_search_ms(pattern);  // warm-up
    constexpr int runs = 200;
    double total = 0, best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const double ms = one_search_ms(pattern);
        total += ms;
        if (ms < best) best = ms;
    }
    std::printf("search of a %d-line document (65,536-byte image) for a text not in it\n",
                line_count);
    std::printf("  page tests per search: %d (%d lines copied and searched)\n", pages,
                pages * page_lines);
    std::printf("  wall time per search: mean %.3f ms, best %.3f ms over %d runs\n", total / runs,
                best, runs);
    std::printf("  headless clock after all runs: %llu ms (the boxes' 1.5 s, not slept)\n",
                static_cast<unsigned long long>(headless_clock_ms()));
    return 0;
}
