// Pictures: the decoding of 320x200 files into the frame (with the palette
// conversion and loading), and what the terminal presenter makes of the
// frame: sixel images at whole scales and half blocks over a few terminal
// sizes, in time and bytes. The pictures are made by ImageMagick when the
// benchmark starts: one of large one-colour areas and a gradient, and one of
// noise (which does not compress and is cut at 65,535 bytes). Prints
// figures; asserts nothing.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fileview/fileview.h"
#include "platform/pc.h"
#include "platform/terminal/graphics.h"
#include "tests/pictures/pcx_samples.h"

// The release fields this program would have: fileview_core needs them.
const char fv_doc_name[FV_NAME_FIELD + 1] = {'T', 'O', 'R', 'V', 'A', 'S', 'T', '.', 'D', 'O', 'X', 0, 0, '$'};
const char fv_picture_names[10][FV_NAME_FIELD] = {};

namespace {

using Clock = std::chrono::steady_clock;

// Runs fn until at least min_s seconds have passed; seconds per run.
template <typename Fn>
double time_per_run(Fn fn, double min_s = 0.5) {
    int runs = 0;
    Clock::time_point start = Clock::now();
    double spent = 0;
    do {
        fn();
        ++runs;
        spent = std::chrono::duration<double>(Clock::now() - start).count();
    } while (spent < min_s);
    return spent / runs;
}

std::vector<uint8_t> buffer(FV_PICTURE_BUFFER);

// Puts the file's first 65,535 bytes into the picture buffer, as F1 reads it.
void load(const std::string& file) {
    size_t n = file.size() < FV_PICTURE_MAX ? file.size() : FV_PICTURE_MAX;
    std::memcpy(buffer.data(), file.data(), n);
    fv_block = buffer.data();
    fv_picture_size = static_cast<uint16_t>(n);
}

void bench_picture(const char* title, const std::string& file) {
    load(file);
    std::printf("\n%s: file %zu bytes, %u read\n", title, file.size(), unsigned(fv_picture_size));
    double decode = time_per_run([] { fv_decode_picture(); });
    std::printf("  decode into the frame          %8.1f us   (%.0f MB/s of pixels)\n", decode * 1e6,
                64000 / decode / 1e6);
    double palette = time_per_run([&] {
        load(file);
        fv_palette_to_dac();
        fv_set_palette(0, FV_PALETTE_BYTES, fv_picture_buffer() + fv_picture_size - FV_PALETTE_BYTES);
    });
    std::printf("  copy, convert, load palette    %8.1f us\n", palette * 1e6);

    // The frame and DAC as the picture leaves them.
    load(file);
    fv_palette_to_dac();
    fv_set_palette(0, FV_PALETTE_BYTES, fv_picture_buffer() + fv_picture_size - FV_PALETTE_BYTES);
    fv_decode_picture();
    const uint8_t* frame = pc_vga_frame();
    const uint8_t* dac = pc_vga_dac();

    for (int scale : {1, 2, 3}) {
        std::string out;
        double t = time_per_run([&] {
            out.clear();
            graphics_encode_sixel(out, frame, dac, scale);
        });
        std::printf("  sixel, scale %d (%4dx%3d)      %8.2f ms   %8zu bytes\n", scale, 320 * scale, 200 * scale,
                    t * 1e3, out.size());
    }
    struct Size {
        int cols, rows, w, h;
    };
    // Cells taken as twice as high as wide, the 4:3 picture fitted.
    const Size sizes[] = {{80, 25, 66, 25}, {132, 43, 114, 43}, {240, 67, 178, 67}};
    for (const Size& s : sizes) {
        graphics_set_terminal_size(s.cols, s.rows, 0, 0);
        std::string out;
        double t = time_per_run([&] {
            out.clear();
            graphics_encode_half_blocks(out, frame, dac, s.w, s.h);
        });
        std::printf("  half blocks, %3dx%2d cells     %8.2f ms   %8zu bytes\n", s.w, s.h, t * 1e3, out.size());
    }
}

}  // namespace

int main() {
    TempDir tmp("bench-pictures");
    const std::string& dir = tmp.path();
    int status = 0;
    for (const char* name : {"shapes.pcx", "noise.pcx"}) {
        const pcx::Sample* s = pcx::find_sample(name);
        if (!s || !pcx::make_sample(dir, *s)) {
            std::printf("could not make %s with ImageMagick\n", name);
            status = 1;
            continue;
        }
        bench_picture(name, read_file(dir + "/" + name));
    }
    return status;
}
