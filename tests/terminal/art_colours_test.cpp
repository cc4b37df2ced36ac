// Character art that looks like the picture: a frame of smooth gradients
// drawn in the terminal's 256, 16 and 8 colours, read back through
// libvterm, each cell's look against the picture's mean under it. Without
// dithering into the palette, or with libchafa brightening the picture
// first, the 16 colours missed this gradient by 107 a cell (54 with
// libchafa's dithering, 40 with each cell's symbol and pair of colours
// chosen for the pixels' shape and mean), the 8 by 82 (70, then 62).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/terminal/graphics.h"
#include "tests/pictures/cell_art.h"

namespace {

// 320x200: red across, green down, blue along the other diagonal, in 256
// DAC colours of 6 bits (a 6x6x6 cube and greys), each pixel the nearest.
void gradient(std::vector<uint8_t>& frame, std::vector<uint8_t>& dac) {
    frame.assign(64000, 0);
    dac.assign(768, 0);
    for (int i = 0; i < 216; ++i) {
        dac[3 * i] = static_cast<uint8_t>(i / 36 * 63 / 5);
        dac[3 * i + 1] = static_cast<uint8_t>(i / 6 % 6 * 63 / 5);
        dac[3 * i + 2] = static_cast<uint8_t>(i % 6 * 63 / 5);
    }
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const int r = x * 5 / 319, g = y * 5 / 199, b = (319 - x + 199 - y) * 5 / 518;
            frame[y * 320 + x] = static_cast<uint8_t>(r * 36 + g * 6 + b);
        }
}

TEST(ArtColours, GradientsInThePalettesTheTerminalsHave) {
    std::vector<uint8_t> frame, dac;
    gradient(frame, dac);
    const struct {
        int colors;
        double most;  // mean error a cell, of 0-441
    } cases[] = {{256, 22}, {16, 46}, {8, 68}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colors);
        GraphicsForm f;
        f.kind = GraphicsKind::Symbols;
        f.colors = c.colors;
        std::string out;
        graphics_render(out, f, frame.data(), dac.data(), 80, 25, 800, 500);
        const PictureBox b = graphics_picture_box(f.kind, 80, 25, 800, 500);
        const std::string image = graphics_box_image(b, frame.data(), dac.data());
        art::Screen screen(80, 25);
        screen.write(out);
        const art::Placed placed{&image, b.image_w, b.image_h, b.col, b.row, b.cols, b.rows};
        const art::Error e = art::colour_error(screen, placed);
        EXPECT_GT(e.cells, 1000);
        EXPECT_LE(e.mean, c.most) << "error a cell";
    }
}

}  // namespace
