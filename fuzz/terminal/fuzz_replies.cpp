// The terminal's answers to the presenter's questions (device attributes,
// a graphics query, the text area's size in pixels), in any order and mixed
// with keys, and then what they set going into the picture path. The
// input's first two bytes are the terminal's size in cells, the rest
// arrives in pieces split at the bytes 0xFE, and the replies choose the
// kind of graphics and the pixel size with which mode 13h is drawn.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <chafa.h>

#include "platform/pc.h"
#include "platform/presenter.h"
#include "platform/terminal/graphics.h"
#include "platform/terminal/term.h"
#include "fuzz/terminal/pieces.h"

namespace {

void drop_key(uint8_t, uint8_t) {}
void drop_mouse(int, int) {}

}  // namespace

// One thread draws: the library's pool of workers costs more to start and
// wake than the pictures here take, and the sanitizers follow it poorly.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    chafa_set_n_threads(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int cols = 1 + data[0] % 250, rows = 1 + data[1] % 100;
    data += 2;
    size -= 2;

    input_reset();
    input_set_sink(InputSink{drop_key, drop_mouse});
    feed_in_pieces(data, size, [] {});
    const TerminalReplies& replies = input_replies();

    // As the presenter takes the replies; the picture is drawn only when
    // they change how (drawing it costs the most).
    const bool sized = replies.pixel_width > 0 && replies.pixel_height > 0;
    if (!sized && !replies.graphics_ok && !replies.attributes_seen) return 0;
    static char term[] = "TERM=xterm-256color";
    static char* env[] = {term, nullptr};
    graphics_set_form(graphics_choose(env, replies, 256, true, GraphicsMultiplexer{}));
    graphics_set_terminal_size(cols, rows, sized ? replies.pixel_width : 0, sized ? replies.pixel_height : 0);
    uint8_t* frame = pc_vga_frame();
    for (size_t i = 0; i < 64000; ++i) frame[i] = static_cast<uint8_t>(i * 7 + size);
    std::string out;
    graphics_present(out);
    graphics_leave(out);
    return 0;
}
