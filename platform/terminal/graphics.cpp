// Mode 13h on a terminal, at 4:3, centred, black around it. A sixel image
// goes in the frame's own palette, pixel for pixel (libchafa would make a
// palette of its own, and miss colours of the frame's); kitty and iTerm2
// get the frame's own pixels as a PNG file, scaled by the terminal
// (picture_encode.h); the frame scaled into its place becomes character art
// in the terminal's colours: by palette_art.h in 16 and 8 colours with
// block symbols, by libchafa, dithered, in the others.
#include "platform/terminal/graphics.h"

#include <chafa.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/pc.h"
#include "platform/runner.h"
#include "platform/terminal/palette_art.h"
#include "platform/terminal/picture_encode.h"

namespace {

constexpr int W = 320, H = 200;

GraphicsForm form;
int term_cols = 80, term_rows = 25, px_w = 0, px_h = 0;
bool drawn = false;
uint8_t last_frame[64000];
uint8_t last_dac[768];

uint8_t dac8(uint8_t v) { return static_cast<uint8_t>((v & 63) * 255 / 63); }

const char* env_get(char** envp, const char* name) {
    size_t n = std::strlen(name);
    for (char** e = envp; e && *e; ++e)
        if (std::strncmp(*e, name, n) == 0 && (*e)[n] == '=') return *e + n + 1;
    return nullptr;
}

bool env_set(char** envp, const char* name) {
    const char* v = env_get(envp, name);
    return v && *v;
}

bool starts_with(const char* s, const char* prefix) { return s && std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

void cup(std::string& out, int row, int col) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row + 1, col + 1);
    out += buf;
}

// How long the multiplexer is asked at most; past it, it counts as one
// that passes no pictures through.
constexpr int MULTIPLEXER_DEADLINE_MS = 450;
constexpr int MULTIPLEXER_GRACE_MS = 50;

// Runs a program with no terminal of its own, within the multiplexer's
// deadline, the keyboard read meanwhile where a reader is given; its
// standard output, or "" when it could not run, failed or took too long.
std::string run_quietly(const std::vector<std::string>& argv, int key_fd, void (*read_keys)()) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    RunLimits limits;
    limits.deadline_ms = MULTIPLEXER_DEADLINE_MS;
    limits.term_grace_ms = MULTIPLEXER_GRACE_MS;
    limits.watch_fd = key_fd;
    limits.on_watch = read_keys;
    RunResult r = runner_run(args[0], args.data(), nullptr, limits);
    return r.status == 0 ? r.out : "";
}

// What libchafa's terminal database makes of an environment.
struct Detected {
    bool sixel = false, kitty = false, iterm2 = false;
};

Detected detect(char** envp) {
    Detected d;
    ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), envp);
    if (!info) return d;
    d.sixel = chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS);
    d.kitty = chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1);
    d.iterm2 = chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE);
    chafa_term_info_unref(info);
    // Terminals that the database of this libchafa does not know by these.
    if (env_set(envp, "KITTY_WINDOW_ID")) d.kitty = true;
    const char* program = env_get(envp, "TERM_PROGRAM");
    const char* lc_terminal = env_get(envp, "LC_TERMINAL");
    if ((program && (std::strcmp(program, "WezTerm") == 0 || std::strcmp(program, "mintty") == 0)) ||
        (lc_terminal && std::strcmp(lc_terminal, "iTerm2") == 0))
        d.iterm2 = true;
    return d;
}

// The terminal around tmux, from what tmux knows of it: its TERM, and
// what it answered tmux when asked for its name; the rest of the
// environment as tmux's client had it.
Detected detect_outer(char** envp, const GraphicsMultiplexer& mux) {
    static const struct {
        const char* type;  // how the terminal names itself
        const char* hint;  // what says the same in the environment
    } names[] = {{"kitty", "KITTY_WINDOW_ID=1"}, {"iTerm2", "LC_TERMINAL=iTerm2"}, {"WezTerm", "TERM_PROGRAM=WezTerm"},
                 {"foot", "TERM=foot"},          {"mlterm", "TERM=mlterm"}};
    std::vector<std::string> env;
    for (char** e = envp; e && *e; ++e)
        if (!starts_with(*e, "TERM=") && !starts_with(*e, "TERM_PROGRAM=")) env.push_back(*e);
    env.push_back("TERM=" + mux.outer_term);
    for (const auto& n : names)
        if (starts_with(mux.outer_type.c_str(), n.type)) env.push_back(n.hint);
    // A lookup takes the first: the hints first, then tmux's TERM.
    std::vector<char*> outer;
    for (auto it = env.rbegin(); it != env.rend(); ++it) outer.push_back(it->data());
    outer.push_back(nullptr);
    return detect(outer.data());
}

// The sequences libchafa prints character art with.
ChafaTermInfo* print_info() {
    static ChafaTermInfo* info = chafa_term_db_get_fallback_info(chafa_term_db_get_default());  // a new one, kept
    return info;
}

// For tmux: each string sequence (up to its ST or BEL) wrapped as a
// passthrough, ESC doubled inside.
void append_passthrough(std::string& out, const std::string& seq) {
    size_t at = 0;
    while (at < seq.size()) {
        size_t end = at;
        while (end < seq.size()) {
            if (seq[end] == '\a') break;
            if (seq[end] == '\x1b' && end + 1 < seq.size() && seq[end + 1] == '\\' && end > at) {
                ++end;
                break;
            }
            ++end;
        }
        end = std::min(end + 1, seq.size());
        out += "\x1bPtmux;";
        for (size_t i = at; i < end; ++i) {
            if (seq[i] == '\x1b') out.push_back('\x1b');
            out.push_back(seq[i]);
        }
        out += "\x1b\\";
        at = end;
    }
}

void fill_black(std::string& out, const GraphicsForm& f, int cols, int rows) {
    const char* black = f.kind == GraphicsKind::Symbols && f.colors <= 16 ? "\x1b[0;40m"
                        : f.colors > 256                                  ? "\x1b[0;48;2;0;0;0m"
                                                                          : "\x1b[0;48;5;16m";
    out += black;
    std::string line(static_cast<size_t>(cols), ' ');
    for (int r = 0; r < rows; ++r) {
        cup(out, r, 0);
        if (r + 1 < rows) {
            out += line;
        } else {
            // Not into the last cell: that would scroll a terminal without
            // a pending wrap. The erase takes the pen's background there.
            out.append(line, 0, static_cast<size_t>(cols - 1));
            out += "\x1b[K";
        }
    }
}

ChafaCanvasMode canvas_mode(int colors) {
    if (colors > 256) return CHAFA_CANVAS_MODE_TRUECOLOR;
    if (colors >= 256) return CHAFA_CANVAS_MODE_INDEXED_240;  // not the 16 that users change
    if (colors >= 16) return CHAFA_CANVAS_MODE_INDEXED_16;
    return CHAFA_CANVAS_MODE_INDEXED_8;
}

ChafaSymbolMap* symbol_map(const GraphicsForm& f) {
    ChafaSymbolMap* map = chafa_symbol_map_new();
    if (!f.utf8) {
        chafa_symbol_map_add_by_tags(map, CHAFA_SYMBOL_TAG_ASCII);
    } else if (f.console_font) {
        // The blocks of the PC's font: space, full, half blocks.
        chafa_symbol_map_add_by_range(map, 0x20, 0x20);
        chafa_symbol_map_add_by_range(map, 0x2580, 0x2580);
        chafa_symbol_map_add_by_range(map, 0x2584, 0x2584);
        chafa_symbol_map_add_by_range(map, 0x2588, 0x2588);
        chafa_symbol_map_add_by_range(map, 0x258C, 0x258C);
        chafa_symbol_map_add_by_range(map, 0x2590, 0x2590);
    } else {
        chafa_symbol_map_add_by_tags(
            map, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID | CHAFA_SYMBOL_TAG_BLOCK));
        // Shades draw a pattern of their own, not a colour.
        chafa_symbol_map_remove_by_tags(map, CHAFA_SYMBOL_TAG_STIPPLE);
    }
    return map;
}

}  // namespace

// ------------------------------------------------------------ the choice

GraphicsMultiplexer graphics_multiplexer(char** envp, int key_fd, void (*read_keys)()) {
    GraphicsMultiplexer mux;
    const char* term = env_get(envp, "TERM");
    bool tmux = env_set(envp, "TMUX");
    mux.inside = tmux || env_set(envp, "STY") || starts_with(term, "screen") || starts_with(term, "tmux");
    if (!tmux) return mux;
    std::vector<std::string> argv = {"tmux", "display-message", "-p"};
    const char* pane = env_get(envp, "TMUX_PANE");
    if (pane && *pane) {
        argv.push_back("-t");
        argv.push_back(pane);
    }
    argv.push_back(
        "#{allow-passthrough}|#{pane_left}|#{pane_top}|#{client_termname}|#{client_termfeatures}|#{client_termtype}");
    std::string reply = run_quietly(argv, key_fd, read_keys);
    while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r')) reply.pop_back();
    std::vector<std::string> fields;
    size_t at = 0;
    for (size_t bar; (bar = reply.find('|', at)) != std::string::npos; at = bar + 1) fields.push_back(reply.substr(at, bar - at));
    fields.push_back(reply.substr(at));
    if (fields.size() < 6) return mux;
    mux.passthrough = fields[0] == "on" || fields[0] == "all" || fields[0] == "1";
    mux.pane_left = std::atoi(fields[1].c_str());
    mux.pane_top = std::atoi(fields[2].c_str());
    mux.outer_term = fields[3];
    mux.outer_features = fields[4];
    mux.outer_type = fields[5];
    return mux;
}

std::string graphics_questions(char** envp, const GraphicsMultiplexer& mux) {
    std::string q;
    if (!mux.inside && !starts_with(env_get(envp, "TERM"), "linux"))
        q += "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[?2;1;0S";
    q += "\x1b[14t\x1b[c";
    return q;
}

GraphicsForm graphics_choose(char** envp, const TerminalReplies& replies, int colors, bool utf8,
                             const GraphicsMultiplexer& mux) {
    GraphicsForm f;
    if (env_set(envp, "NO_COLOR")) return f;
    const bool said = replies.sixel_max_width > 0 && replies.sixel_max_height > 0;
    f.sixel_max_w = said ? replies.sixel_max_width : GRAPHICS_ASSUMED_SIXEL_W;
    f.sixel_max_h = said ? replies.sixel_max_height : GRAPHICS_ASSUMED_SIXEL_H;
    // Inside GNU screen 24-bit colour codes are dropped: direct colour only
    // where the description has it (more than 256 colours).
    bool direct = colorterm_direct(env_get(envp, "COLORTERM")) &&
                  !inside_gnu_screen(env_get(envp, "STY"), env_get(envp, "TERM"), env_get(envp, "TMUX"));
    f.utf8 = utf8;
    f.console_font = starts_with(env_get(envp, "TERM"), "linux");
    if (mux.inside) {
        if (mux.passthrough) {
            Detected d = detect_outer(envp, mux);
            bool sixel = ("," + mux.outer_features + ",").find(",sixel,") != std::string::npos || d.sixel;
            f.kind = d.kitty ? GraphicsKind::Kitty : d.iterm2 ? GraphicsKind::Iterm2 : sixel ? GraphicsKind::Sixel
                                                                                               : GraphicsKind::None;
            if (f.kind != GraphicsKind::None) {
                f.passthrough = true;
                f.pane_left = mux.pane_left;
                f.pane_top = mux.pane_top;
                return f;
            }
        }
    } else {
        Detected d = detect(envp);
        bool sixel_attribute = (";" + replies.attributes + ";").find(";4;") != std::string::npos;
        bool sixel = sixel_attribute || (d.sixel && !replies.attributes_seen);
        if (replies.graphics_ok || d.kitty)
            f.kind = GraphicsKind::Kitty;
        else if (d.iterm2)
            f.kind = GraphicsKind::Iterm2;
        else if (sixel)
            f.kind = GraphicsKind::Sixel;
        if (f.kind != GraphicsKind::None) return f;
    }
    // Character art in the colours the terminal has; without colours there
    // is no picture.
    if (colors < 8) return f;
    f.kind = GraphicsKind::Symbols;
    f.colors = (direct && colors >= 256) || colors > 256 ? 1 << 24 : colors >= 256 ? 256 : colors >= 16 ? 16 : 8;
    return f;
}

// ------------------------------------------------------------ the state

void graphics_set_form(const GraphicsForm& f) {
    form = f;
    drawn = false;
}
const GraphicsForm& graphics_form() { return form; }
GraphicsKind graphics_kind() { return form.kind; }

void graphics_set_terminal_size(int c, int r, int pw, int ph) {
    term_cols = c;
    term_rows = r;
    px_w = pw;
    px_h = ph;
    drawn = false;
}

void graphics_invalidate() { drawn = false; }

// --------------------------------------------------------- the drawing

namespace {

// Places the picture of at most fit_w x fit_h pixels, at 4:3, centred in
// avail_w x avail_h pixels of cells of b's size, and the image sent for it.
void place_picture(PictureBox& b, GraphicsKind kind, int avail_w, int avail_h, int fit_w, int fit_h) {
    int w = fit_w, h = (w * 3 + 2) / 4;
    if (h > fit_h) {
        h = fit_h;
        w = std::min(fit_w, (h * 4 + 1) / 3);
    }
    w = std::max(1, w);
    h = std::max(1, h);
    int left = (avail_w - w) / 2, top = (avail_h - h) / 2;
    b.col = left / b.cell_w;
    b.cols = (left + w + b.cell_w - 1) / b.cell_w - b.col;
    b.x = left - b.col * b.cell_w;
    b.w = w;
    b.h = h;
    b.row = top / b.cell_h;
    b.rows = (top + h + b.cell_h - 1) / b.cell_h - b.row;
    b.y = top - b.row * b.cell_h;
    // The image's own pixels a cell: the terminal's for sixel; libchafa's
    // 8x8 for character art; for kitty and iTerm2, which the terminal scales
    // to the cells, as few as still keep every pixel of the frame.
    switch (kind) {
        case GraphicsKind::Symbols:
            b.image_cell_w = b.image_cell_h = 8;
            break;
        case GraphicsKind::Kitty:
        case GraphicsKind::Iterm2:
            b.image_cell_w = std::min(b.cell_w, (b.cell_w * W + w - 1) / w);
            b.image_cell_h = std::min(b.cell_h, (b.cell_h * H + h - 1) / h);
            break;
        default:
            b.image_cell_w = b.cell_w;
            b.image_cell_h = b.cell_h;
            break;
    }
    b.image_w = b.cols * b.image_cell_w;
    b.image_h = b.rows * b.image_cell_h;
    // The picture in the image's pixels, each edge scaled on its own.
    auto scaled = [](int v, int to, int from) { return (v * to + from / 2) / from; };
    b.image_x = scaled(b.x, b.image_cell_w, b.cell_w);
    b.image_y = scaled(b.y, b.image_cell_h, b.cell_h);
    b.image_pw = std::max(1, scaled(b.x + w, b.image_cell_w, b.cell_w) - b.image_x);
    b.image_ph = std::max(1, scaled(b.y + h, b.image_cell_h, b.cell_h) - b.image_y);
}

}  // namespace

PictureBox graphics_picture_box(GraphicsKind kind, int cols, int rows, int pw, int ph, int sixel_max_w,
                                int sixel_max_h) {
    PictureBox b{};
    cols = std::max(1, cols);
    rows = std::max(1, rows);
    bool known = pw >= cols && ph >= rows;
    b.cell_w = known ? std::min(pw / cols, GRAPHICS_MAX_CELL_W) : 10;
    b.cell_h = known ? std::min(ph / rows, GRAPHICS_MAX_CELL_H) : 20;
    int usable_rows = rows > 1 ? rows - 1 : rows;
    int avail_w = cols * b.cell_w, avail_h = usable_rows * b.cell_h;
    // A sixel image goes pixel for pixel, so its cost grows with the
    // terminal's pixels; kitty, iTerm2 and character art cost the same at
    // any size.
    const bool by_pixel = kind == GraphicsKind::Sixel;
    const int max_w = std::clamp(sixel_max_w, 1, GRAPHICS_MAX_SIXEL_W);
    const int max_h = std::clamp(sixel_max_h, 1, GRAPHICS_MAX_SIXEL_H);
    const bool limited = by_pixel && (max_w < GRAPHICS_MAX_SIXEL_W || max_h < GRAPHICS_MAX_SIXEL_H);
    int fit_w = by_pixel ? std::min(avail_w, max_w) : avail_w;
    int fit_h = by_pixel ? std::min(avail_h, max_h) : avail_h;
    // The sixel image covers whole cells: where they make it larger than
    // the terminal shows, the picture is made that much smaller.
    for (;;) {
        place_picture(b, kind, avail_w, avail_h, fit_w, fit_h);
        const int over_w = b.image_w - max_w, over_h = b.image_h - max_h;
        if (!limited || (over_w <= 0 && over_h <= 0) || fit_w <= 1 || fit_h <= 1) return b;
        if (over_w > 0) fit_w = std::max(1, fit_w - over_w);
        if (over_h > 0) fit_h = std::max(1, fit_h - over_h);
    }
}

namespace {

constexpr uint16_t SURROUND = 256;  // not a colour of the frame: black around it

// The box's image as colour numbers of the frame, SURROUND around the picture.
std::vector<uint16_t> box_pixels(const PictureBox& b, const uint8_t* frame) {
    std::vector<uint16_t> pixels(static_cast<size_t>(b.image_w) * b.image_h, SURROUND);
    std::vector<int> src_x(static_cast<size_t>(b.image_pw));
    for (int x = 0; x < b.image_pw; ++x) src_x[static_cast<size_t>(x)] = x * W / b.image_pw;
    for (int y = 0; y < b.image_ph && b.image_y + y < b.image_h; ++y) {
        const uint8_t* row = frame + (y * H / b.image_ph) * W;
        uint16_t* out = &pixels[static_cast<size_t>(b.image_y + y) * b.image_w + b.image_x];
        for (int x = 0; x < b.image_pw && b.image_x + x < b.image_w; ++x) out[x] = row[src_x[static_cast<size_t>(x)]];
    }
    return pixels;
}

}  // namespace

std::string graphics_chafa_art(const GraphicsForm& f, const PictureBox& b, const uint8_t* frame, const uint8_t* dac) {
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, b.cols, b.rows);
    chafa_canvas_config_set_cell_geometry(config, b.image_cell_w, b.image_cell_h);
    chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
    chafa_canvas_config_set_canvas_mode(config, canvas_mode(f.colors));
    chafa_canvas_config_set_dither_mode(config, f.colors > 256 ? CHAFA_DITHER_MODE_NONE : CHAFA_DITHER_MODE_DIFFUSION);
    // The picture's own colours, not libchafa's brightened and saturated
    // ones: its preprocessing for 16 and 8 colours doubles the error of
    // every cell; and its most careful symbol search.
    chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    chafa_canvas_config_set_work_factor(config, 1.0f);
    // libchafa leaves cells of its background colour to the terminal's own:
    // one that no DAC colour becomes, so that black is sent as black.
    chafa_canvas_config_set_bg_color(config, 0x010101);
    ChafaSymbolMap* map = symbol_map(f);
    chafa_canvas_config_set_symbol_map(config, map);
    // No repeat sequence: not every terminal knows it.
    chafa_canvas_config_set_optimizations(config, CHAFA_OPTIMIZATION_REUSE_ATTRIBUTES);
    ChafaCanvas* canvas = chafa_canvas_new(config);
    std::vector<uint16_t> pixels = box_pixels(b, frame);
    std::vector<uint8_t> rgba(pixels.size() * 4, 0xFF);
    for (size_t i = 0; i < pixels.size(); ++i)
        for (size_t k = 0; k < 3; ++k) rgba[4 * i + k] = pixels[i] == SURROUND ? 0 : dac8(dac[3 * pixels[i] + k]);
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), b.image_w, b.image_h,
                                 b.image_w * 4);
    GString* printed = chafa_canvas_print(canvas, print_info());
    std::string image(printed->str, printed->len);
    g_string_free(printed, TRUE);
    chafa_canvas_unref(canvas);
    chafa_canvas_config_unref(config);
    chafa_symbol_map_unref(map);
    return image;
}

std::string graphics_box_image(const PictureBox& b, const uint8_t* frame, const uint8_t* dac) {
    std::vector<uint16_t> pixels = box_pixels(b, frame);
    std::string rgb(pixels.size() * 3, '\0');
    for (size_t i = 0; i < pixels.size(); ++i)
        if (pixels[i] != SURROUND)
            for (int k = 0; k < 3; ++k) rgb[3 * i + static_cast<size_t>(k)] = static_cast<char>(dac8(dac[3 * pixels[i] + k]));
    return rgb;
}

void graphics_render(std::string& out, const GraphicsForm& f, const uint8_t* frame, const uint8_t* dac, int cols,
                     int rows, int pw, int ph) {
    if (f.kind == GraphicsKind::None) return;
    fill_black(out, f, cols, rows);
    PictureBox b = graphics_picture_box(f.kind, cols, rows, pw, ph, f.sixel_max_w, f.sixel_max_h);
    std::string image;
    if (f.kind == GraphicsKind::Sixel) {
        sixel_encode(image, frame, dac, FramePlace{b.image_w, b.image_h, b.image_x, b.image_y, b.image_pw, b.image_ph});
    } else if (f.kind == GraphicsKind::Symbols && f.utf8 && f.colors <= 16) {
        // The box's image has 8x8 pixels a cell. The Linux console shows
        // bright backgrounds dim.
        ArtOptions o;
        o.colors = f.colors;
        o.symbols = f.console_font ? ArtSymbols::PcFont : ArtSymbols::Blocks;
        o.dim_backgrounds = f.console_font;
        const std::string rgb = graphics_box_image(b, frame, dac);
        image = palette_art(reinterpret_cast<const uint8_t*>(rgb.data()), b.cols, b.rows, o);
    } else if (f.kind == GraphicsKind::Symbols) {
        image = graphics_chafa_art(f, b, frame, dac);
    } else {
        const std::string png =
            png_encode(frame, dac, frame_own_scale(b.cols * b.cell_w, b.rows * b.cell_h, b.x, b.y, b.w, b.h));
        if (f.kind == GraphicsKind::Kitty)
            kitty_png(image, png, b.cols, b.rows);
        else
            iterm2_png(image, png, b.cols, b.rows);
    }

    if (f.kind == GraphicsKind::Symbols) {
        // One line of cells after another, each put in its place.
        size_t at = 0;
        for (int r = 0; r < b.rows && at <= image.size(); ++r) {
            size_t end = image.find('\n', at);
            if (end == std::string::npos) end = image.size();
            cup(out, b.row + r, b.col);
            out.append(image, at, end - at);
            at = end + 1;
        }
    } else if (f.passthrough) {
        std::string placed;
        cup(placed, f.pane_top + b.row, f.pane_left + b.col);
        placed += image;
        append_passthrough(out, placed);
    } else {
        cup(out, b.row, b.col);
        out += image;
    }
    out += "\x1b[m";
}

void graphics_present(std::string& out) {
    const uint8_t* frame = pc_vga_frame();
    const uint8_t* dac = pc_vga_dac();
    if (drawn && std::memcmp(frame, last_frame, sizeof last_frame) == 0 && std::memcmp(dac, last_dac, 768) == 0)
        return;
    std::memcpy(last_frame, frame, sizeof last_frame);
    std::memcpy(last_dac, dac, 768);
    drawn = true;
    graphics_render(out, form, frame, dac, term_cols, term_rows, px_w, px_h);
}

void graphics_leave(std::string& out) {
    if (form.kind == GraphicsKind::Kitty) {
        if (form.passthrough)
            append_passthrough(out, "\x1b_Ga=d,q=2\x1b\\");
        else
            out += "\x1b_Ga=d,q=2\x1b\\";
    }
    drawn = false;
}
