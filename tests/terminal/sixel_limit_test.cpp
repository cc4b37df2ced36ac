// The largest sixel graphic a terminal shows: asked with the other
// questions, taken from the reply (or xterm's 1000x1000 when none came),
// and the picture sent for the cells it covers never larger.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/terminal/graphics.h"

namespace {

TEST(SixelLimit, AskedWhereAskingIsSafe) {
    char term[] = "TERM=xterm-256color";
    char* env[] = {term, nullptr};
    EXPECT_NE(graphics_questions(env, GraphicsMultiplexer{}).find("\x1b[?2;1;0S"), std::string::npos);
    GraphicsMultiplexer mux;
    mux.inside = true;
    EXPECT_EQ(graphics_questions(env, mux).find("\x1b[?2;1;0S"), std::string::npos) << "not inside a multiplexer";
}

TEST(SixelLimit, PictureWithinTheLargestGraphic) {
    const struct {
        const char* name;
        int cols, rows, px_w, px_h;  // the terminal
        int reply_w, reply_h;        // its answer, 0 for none
        int want_w, want_h;          // the largest the image may be
    } cases[] = {
        // xterm -ti vt340 -geometry 200x59 with its 6x13 font: 1200x767
        // pixels of text area, a picture of 1008x754 before.
        {"a large xterm that does not answer", 200, 59, 1200, 767, 0, 0, 1000, 1000},
        {"the same answering 1000x1000", 200, 59, 1200, 767, 1000, 1000, 1000, 1000},
        {"a terminal that shows more", 200, 59, 1200, 767, 4096, 4096, 1200, 767},
        {"a small limit", 80, 25, 800, 500, 320, 200, 320, 200},
        {"a terminal of its own small size", 80, 25, 640, 400, 0, 0, 640, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalReplies r;
        r.attributes_seen = true;
        r.attributes = "63;1;4";  // sixel
        r.sixel_max_width = c.reply_w;
        r.sixel_max_height = c.reply_h;
        char term[] = "TERM=xterm";
        char* env[] = {term, nullptr};
        const GraphicsForm f = graphics_choose(env, r, 256, true, GraphicsMultiplexer{});
        ASSERT_EQ(f.kind, GraphicsKind::Sixel);
        const PictureBox b = graphics_picture_box(f.kind, c.cols, c.rows, c.px_w, c.px_h, f.sixel_max_w, f.sixel_max_h);
        EXPECT_LE(b.image_w, c.want_w);
        EXPECT_LE(b.image_h, c.want_h);
        EXPECT_GE(b.image_w, c.want_w * 8 / 10) << "not much smaller than it may be";
        // The picture inside the image, at 4:3.
        EXPECT_LE(b.image_x + b.image_pw, b.image_w);
        EXPECT_LE(b.image_y + b.image_ph, b.image_h);
        EXPECT_NEAR(b.w * 3.0 / 4.0, b.h, 2.0);
        // What is sent says that size.
        std::vector<uint8_t> frame(64000, 1), dac(768, 63);
        std::string out;
        graphics_render(out, f, frame.data(), dac.data(), c.cols, c.rows, c.px_w, c.px_h);
        const size_t raster = out.find('"', out.find("\x1bP"));
        ASSERT_NE(raster, std::string::npos);
        int pan = 0, pad = 0, w = 0, h = 0;
        ASSERT_EQ(std::sscanf(out.c_str() + raster, "\"%d;%d;%d;%d", &pan, &pad, &w, &h), 4);
        EXPECT_LE(w, c.want_w);
        EXPECT_LE(h, c.want_h);
    }
}

}  // namespace
