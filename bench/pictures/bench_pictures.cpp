// Pictures: the decoding of 320x200 files into the frame (with the palette
// conversion and loading), and what the terminal presenter sends for the
// frame in each form at the sizes of an 80x25 and a 200x60 terminal (cells
// of 10x20 pixels), in time and bytes; for character art also how far each
// cell's look is from the picture's pixels under it (the cell's colours
// mixed by its symbol's shape against their mean, 0-441 in RGB). The
// half-block encoder that drew character art before is kept here as the
// baseline, and libchafa's art beside the presenter's own in 16 and 8
// colours. Then the picture encoders, each beside the one it replaced
// (libsixel, with each of its encoding policies, and libchafa's kitty and
// iTerm2 images of the terminal's pixels), at 80x25 and on a 4K screen,
// against the anchor: the frame's 64,000 bytes of pixels. The pictures
// are made by ImageMagick when the benchmark starts:
// one of large one-colour areas and a gradient, and one of noise (which
// does not compress and is cut at 65,535 bytes). Then sixel for terminals
// of very many pixels, where its picture stops growing. Prints figures;
// asserts nothing.
#include <chafa.h>
#include <sixel.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fileview/fileview.h"
#include "platform/pc.h"
#include "platform/terminal/graphics.h"
#include "platform/terminal/picture_encode.h"
#include "tests/pictures/cell_art.h"
#include "tests/pictures/pcx_samples.h"

// The release fields this program would have: fileview_core needs them.
const FvReleaseArea fv_release_area = {{'T', 'O', 'R', 'V', 'A', 'S', 'T', '.', 'D', 'O', 'X', 0, 0, '$'}, {}, {}, "FVNAMES"};
const char (&fv_doc_name)[FV_NAME_FIELD + 1] = fv_release_area.doc_name;
const char (&fv_picture_names)[10][FV_NAME_FIELD] = fv_release_area.picture_names;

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
    fv.block = buffer.data();
    fv.picture_size = static_cast<uint16_t>(n);
}

uint8_t dac8(uint8_t v) { return static_cast<uint8_t>((v & 63) * 255 / 63); }

// ------------------------------------------------- the baseline, before
// Half blocks (two pixels a cell, upper in the foreground) in the nearest
// colours of the 256-colour cube and grey ramp, over w x h cells centred
// in the terminal, cells taken as twice as tall as wide.
int dac_to_256(const uint8_t* rgb) {
    int r = dac8(rgb[0]), g = dac8(rgb[1]), b = dac8(rgb[2]);
    static const int levels[6] = {0, 95, 135, 175, 215, 255};
    auto level = [](int v) {
        int best = 0;
        for (int i = 1; i < 6; ++i)
            if (std::abs(levels[i] - v) < std::abs(levels[best] - v)) best = i;
        return best;
    };
    int lr = level(r), lg = level(g), lb = level(b);
    long dc = (long)(levels[lr] - r) * (levels[lr] - r) + (long)(levels[lg] - g) * (levels[lg] - g) +
              (long)(levels[lb] - b) * (levels[lb] - b);
    int gi = std::clamp(((r + g + b) / 3 - 8 + 5) / 10, 0, 23);
    int gv = 8 + 10 * gi;
    long dg = (long)(gv - r) * (gv - r) + (long)(gv - g) * (gv - g) + (long)(gv - b) * (gv - b);
    return dg < dc ? 232 + gi : 16 + 36 * lr + 6 * lg + lb;
}

struct HalfBlockPlace {
    int left, top, w, h;
};

HalfBlockPlace half_block_place(int cols, int rows) {
    int w = cols, h = static_cast<int>(w * 0.75 / 2.0);
    if (h > rows) {
        h = rows;
        w = static_cast<int>(h * 2.0 / 0.75);
    }
    return {(cols - w) / 2, (rows - h) / 2, w, h};
}

void half_blocks(std::string& out, const uint8_t* frame, const uint8_t* dac, const HalfBlockPlace& p) {
    int palette[256];
    for (int i = 0; i < 256; ++i) palette[i] = dac_to_256(dac + 3 * i);
    char buf[48];
    int fg = -1, bg = -1;
    for (int cy = 0; cy < p.h; ++cy) {
        std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", p.top + cy + 1, p.left + 1);
        out += buf;
        for (int cx = 0; cx < p.w; ++cx) {
            int px = cx * 320 / p.w;
            int up = palette[frame[(2 * cy) * 200 / (2 * p.h) * 320 + px]];
            int down = palette[frame[(2 * cy + 1) * 200 / (2 * p.h) * 320 + px]];
            if (up != fg || down != bg) {
                std::snprintf(buf, sizeof buf, "\x1b[38;5;%d;48;5;%dm", up, down);
                out += buf;
                fg = up;
                bg = down;
            }
            out += "\xe2\x96\x80";
        }
    }
    out += "\x1b[m";
}

void print_row(const char* name, double seconds, size_t bytes, const art::Error* e) {
    std::printf("    %-40s %9.2f ms %10zu bytes", name, seconds * 1e3, bytes);
    if (e) std::printf("   error %5.1f a cell, %5.1f a part", e->mean, e->parts);
    std::printf("\n");
}

// ------------------------------------ the picture encoders, before and after
// Before: libsixel given the frame's palette, as the presenter called it,
// and with its other encoding policies; libchafa's kitty and iTerm2 images
// of the terminal's pixels (RGBA and TIFF, uncompressed). After: the
// encoders of picture_encode.h.

int sixel_append(char* data, int size, void* priv) {
    static_cast<std::string*>(priv)->append(data, static_cast<size_t>(size));
    return size;
}

void libsixel_encode(std::string& out, const uint8_t* frame, const uint8_t* dac, const FramePlace& p, int policy) {
    bool made_black = false;
    const int surround = frame_surround_colour(frame, dac, &made_black);
    uint8_t palette[768];
    for (int i = 0; i < 768; ++i) palette[i] = dac8(dac[i]);
    if (made_black) std::memset(palette + 3 * surround, 0, 3);
    std::vector<uint8_t> indexed(static_cast<size_t>(p.w) * p.h, static_cast<uint8_t>(surround));
    for (int y = 0; y < p.ph && p.y + y < p.h; ++y)
        for (int x = 0; x < p.pw && p.x + x < p.w; ++x)
            indexed[static_cast<size_t>(p.y + y) * p.w + p.x + x] = frame[y * 200 / p.ph * 320 + x * 320 / p.pw];
    sixel_dither_t* dither = nullptr;
    sixel_output_t* output = nullptr;
    if (SIXEL_FAILED(sixel_dither_new(&dither, 256, nullptr))) return;
    sixel_dither_set_palette(dither, palette);
    sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
    if (SIXEL_SUCCEEDED(sixel_output_new(&output, sixel_append, &out, nullptr))) {
        sixel_output_set_8bit_availability(output, 0);
        sixel_output_set_encode_policy(output, policy);
        sixel_encode(indexed.data(), p.w, p.h, 8, dither, output);
        sixel_output_unref(output);
    }
    sixel_dither_unref(dither);
}

void libchafa_image(std::string& out, GraphicsKind kind, const PictureBox& b, const uint8_t* frame, const uint8_t* dac) {
    static ChafaTermInfo* info = nullptr;
    if (!info) {
        info = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
        chafa_term_info_set_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1,
                                "\x1b_Ga=T,f=%1,s=%2,v=%3,c=%4,r=%5,q=2,m=1\x1b\\", nullptr);
    }
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, b.cols, b.rows);
    chafa_canvas_config_set_cell_geometry(config, b.image_cell_w, b.image_cell_h);
    chafa_canvas_config_set_pixel_mode(config, kind == GraphicsKind::Kitty ? CHAFA_PIXEL_MODE_KITTY : CHAFA_PIXEL_MODE_ITERM2);
    ChafaCanvas* canvas = chafa_canvas_new(config);
    const std::string rgb = graphics_box_image(b, frame, dac);
    std::vector<uint8_t> rgba(rgb.size() / 3 * 4, 0xFF);
    for (size_t i = 0; i < rgb.size() / 3; ++i) std::memcpy(&rgba[4 * i], &rgb[3 * i], 3);
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), b.image_w, b.image_h, b.image_w * 4);
    GString* printed = chafa_canvas_print(canvas, info);
    out.append(printed->str, printed->len);
    g_string_free(printed, TRUE);
    chafa_canvas_unref(canvas);
    chafa_canvas_config_unref(config);
}

void bench_encoders(const uint8_t* frame, const uint8_t* dac) {
    const struct {
        const char* name;
        int cols, rows, px_w, px_h;
    } terminals[] = {{"80x25 (800x500 pixels)", 80, 25, 800, 500}, {"4K, 240x67 (3840x2144 pixels)", 240, 67, 3840, 2144}};
    std::printf("  the encoders, before and after (anchor: the frame is 64000 bytes of pixels)\n");
    for (const auto& t : terminals) {
        const PictureBox sb = graphics_picture_box(GraphicsKind::Sixel, t.cols, t.rows, t.px_w, t.px_h);
        const FramePlace sp{sb.image_w, sb.image_h, sb.image_x, sb.image_y, sb.image_pw, sb.image_ph};
        std::printf("  terminal %s: sixel %dx%d\n", t.name, sb.w, sb.h);
        const struct {
            const char* name;
            int policy;  // -1: the encoder of our own
        } sixels[] = {{"before: sixel, libsixel (auto)", SIXEL_ENCODEPOLICY_AUTO},
                      {"sixel, libsixel (fast)", SIXEL_ENCODEPOLICY_FAST},
                      {"sixel, libsixel (size)", SIXEL_ENCODEPOLICY_SIZE},
                      {"after: sixel, own encoder", -1}};
        for (const auto& e : sixels) {
            std::string out;
            double s = time_per_run([&] {
                out.clear();
                if (e.policy < 0)
                    sixel_encode(out, frame, dac, sp);
                else
                    libsixel_encode(out, frame, dac, sp, e.policy);
            });
            print_row(e.name, s, out.size(), nullptr);
        }
        const PictureBox kb = graphics_picture_box(GraphicsKind::Kitty, t.cols, t.rows, t.px_w, t.px_h);
        const FramePlace kp = frame_own_scale(kb.cols * kb.cell_w, kb.rows * kb.cell_h, kb.x, kb.y, kb.w, kb.h);
        for (GraphicsKind kind : {GraphicsKind::Kitty, GraphicsKind::Iterm2}) {
            const bool kitty = kind == GraphicsKind::Kitty;
            std::string out;
            double s = time_per_run([&] {
                out.clear();
                libchafa_image(out, kind, kb, frame, dac);
            });
            char name[80];
            std::snprintf(name, sizeof name, "before: %s, libchafa %dx%d", kitty ? "kitty" : "iTerm2", kb.image_w, kb.image_h);
            print_row(name, s, out.size(), nullptr);
            s = time_per_run([&] {
                out.clear();
                const std::string png = png_encode(frame, dac, kp);
                if (kitty)
                    kitty_png(out, png, kb.cols, kb.rows);
                else
                    iterm2_png(out, png, kb.cols, kb.rows);
            });
            std::snprintf(name, sizeof name, "after: %s, PNG %dx%d", kitty ? "kitty" : "iTerm2", kp.w, kp.h);
            print_row(name, s, out.size(), nullptr);
        }
    }
}

// ------------------------------------------------------------ figures

struct Size {
    const char* name;
    int cols, rows, px_w, px_h;
};
const Size sizes[] = {{"80x25", 80, 25, 800, 500}, {"200x60", 200, 60, 2000, 1200}};

struct Form {
    const char* name;
    GraphicsKind kind;
    int colors;
    bool utf8;
};
const Form forms[] = {
    {"sixel", GraphicsKind::Sixel, 256, true},
    {"kitty", GraphicsKind::Kitty, 256, true},
    {"iTerm2", GraphicsKind::Iterm2, 256, true},
    {"blocks, direct colour", GraphicsKind::Symbols, 1 << 24, true},
    {"blocks, 256 colours", GraphicsKind::Symbols, 256, true},
    {"blocks, 16 colours", GraphicsKind::Symbols, 16, true},
    {"blocks, 8 colours", GraphicsKind::Symbols, 8, true},
    {"ASCII, 256 colours", GraphicsKind::Symbols, 256, false},
    {"ASCII, 16 colours", GraphicsKind::Symbols, 16, false},
};

void bench_picture(const char* title, const std::string& file) {
    load(file);
    std::printf("\n%s: file %zu bytes, %u read\n", title, file.size(), unsigned(fv.picture_size));
    double decode = time_per_run([] { fv_decode_picture(); });
    std::printf("  decode into the frame          %8.1f us   (%.0f MB/s of pixels)\n", decode * 1e6,
                64000 / decode / 1e6);
    double palette = time_per_run([&] {
        load(file);
        fv_palette_to_dac();
        fv_set_palette(0, FV_PALETTE_BYTES, fv_picture_buffer() + fv.picture_size - FV_PALETTE_BYTES);
    });
    std::printf("  copy, convert, load palette    %8.1f us\n", palette * 1e6);

    // The frame and DAC as the picture leaves them.
    load(file);
    fv_palette_to_dac();
    fv_set_palette(0, FV_PALETTE_BYTES, fv_picture_buffer() + fv.picture_size - FV_PALETTE_BYTES);
    fv_decode_picture();
    const uint8_t* frame = pc_vga_frame();
    const uint8_t* dac = pc_vga_dac();
    std::string frame_rgb(320 * 200 * 3, '\0');
    for (int i = 0; i < 64000; ++i)
        for (int k = 0; k < 3; ++k) frame_rgb[3 * i + k] = static_cast<char>(dac8(dac[3 * frame[i] + k]));

    bench_encoders(frame, dac);

    std::printf("  what the presenter sends, every form\n");
    for (const Size& s : sizes) {
        std::printf("  terminal %s (%dx%d pixels)\n", s.name, s.px_w, s.px_h);
        {
            HalfBlockPlace p = half_block_place(s.cols, s.rows);
            std::string out;
            double t = time_per_run([&] {
                out.clear();
                half_blocks(out, frame, dac, p);
            });
            art::Screen screen(s.cols, s.rows);
            screen.write(out);
            art::Placed placed{&frame_rgb, 320, 200, p.left, p.top, p.w, p.h};
            art::Error e = art::colour_error(screen, placed);
            char name[64];
            std::snprintf(name, sizeof name, "before: half blocks %dx%d", p.w, p.h);
            print_row(name, t, out.size(), &e);
        }
        for (const Form& f : forms) {
            GraphicsForm form;
            form.kind = f.kind;
            form.colors = f.colors;
            form.utf8 = f.utf8;
            std::string out;
            double t = time_per_run([&] {
                out.clear();
                graphics_render(out, form, frame, dac, s.cols, s.rows, s.px_w, s.px_h);
            });
            if (f.kind != GraphicsKind::Symbols) {
                print_row(f.name, t, out.size(), nullptr);
                continue;
            }
            PictureBox b = graphics_picture_box(f.kind, s.cols, s.rows, s.px_w, s.px_h);
            std::string image = graphics_box_image(b, frame, dac);
            const art::Placed placed{&image, b.image_w, b.image_h, b.col, b.row, b.cols, b.rows};
            if (f.utf8 && f.colors <= 16) {
                // Before: libchafa, as in the other forms; its rows put in place.
                std::string art;
                double before = time_per_run([&] { art = graphics_chafa_art(form, b, frame, dac); });
                std::string placed_art;
                size_t at = 0;
                for (int r = 0; r < b.rows && at <= art.size(); ++r) {
                    size_t end = std::min(art.find('\n', at), art.size());
                    placed_art += "\x1b[" + std::to_string(b.row + r + 1) + ";" + std::to_string(b.col + 1) + "H";
                    placed_art.append(art, at, end - at);
                    at = end + 1;
                }
                art::Screen screen(s.cols, s.rows, f.utf8);
                screen.write(placed_art);
                art::Error e = art::colour_error(screen, placed);
                print_row((std::string("before: ") + f.name + ", libchafa").c_str(), before, art.size(), &e);
            }
            art::Screen screen(s.cols, s.rows, f.utf8);
            screen.write(out);
            art::Error e = art::colour_error(screen, placed);
            print_row(f.name, t, out.size(), &e);
        }
    }

    // Sixel, which goes pixel for pixel, where the terminal tells (or a
    // reply claims) very many pixels: a 4K screen, and 80x25 and 250x100
    // cells of 64x128, the most the presenter takes a cell to have.
    const Size large[] = {{"240x67 (4K)", 240, 67, 3840, 2144},
                          {"80x25 of 64x128", 80, 25, 5120, 3200},
                          {"250x100 of 64x128", 250, 100, 16000, 12800}};
    GraphicsForm sixel;
    sixel.kind = GraphicsKind::Sixel;
    sixel.colors = 256;
    for (const Size& s : large) {
        PictureBox b = graphics_picture_box(GraphicsKind::Sixel, s.cols, s.rows, s.px_w, s.px_h);
        std::string out;
        double t = time_per_run([&] {
            out.clear();
            graphics_render(out, sixel, frame, dac, s.cols, s.rows, s.px_w, s.px_h);
        });
        char name[96];
        std::snprintf(name, sizeof name, "sixel %s: %dx%d", s.name, b.w, b.h);
        print_row(name, t, out.size(), nullptr);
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
