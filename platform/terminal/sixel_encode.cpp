// The sixel image of the frame, encoded from its own colour numbers: the
// frame's pixels become blocks of whole image pixels, so a band of six
// image rows comes from at most six frame rows, and a run of image columns
// from one frame column. Each band is encoded column run by column run,
// never pixel by pixel; runs of one pattern side by side become one
// repeat, and sixels painted later cover those painted before.
#include <algorithm>
#include <charconv>
#include <vector>

#include "platform/terminal/picture_encode.h"

namespace {

constexpr int W = 320, H = 200;

void put_number(std::string& out, int n) {
    char buf[16];
    auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
    out.append(buf, end);
}

// n sixels of one pattern, by a repeat where that is shorter.
void put_sixels(std::string& out, char sixel, int n) {
    if (n > 3) {
        out += '!';
        put_number(out, n);
        out += sixel;
    } else {
        out.append(static_cast<size_t>(n), sixel);
    }
}

// A six-bit DAC value as a sixel colour's percentage, rounded.
int percent(uint8_t v) { return ((v & 63) * 200 + 63) / 126; }

// For each image column or row: the frame's column or row it shows, or -1
// in the black around the picture.
std::vector<int> source_of(int size, int at, int scaled, int frame_size) {
    std::vector<int> src(static_cast<size_t>(std::max(size, 0)), -1);
    for (int i = std::max(at, 0); i < size && i < at + scaled; ++i)
        src[static_cast<size_t>(i)] = static_cast<int>(static_cast<int64_t>(i - at) * frame_size / scaled);
    return src;
}

// The image's columns as runs that show one column of the frame each, and
// what each run has in the band at hand: its colours, the base first, and
// the pixels of each (the base takes all six: the others, painted later,
// cover it).
struct Run {
    int src, x, n;
};
struct Column {
    int n;
    uint8_t colour[7], bits[7];  // six and a base that the run lacks
};

// The band's layers, each across the whole band after a carriage return
// (but for the first), a colour chosen where it changes.
void put_layers(std::string& out, const std::vector<Column>& columns, const std::vector<Run>& runs, int layers) {
    int selected = -1;
    for (int layer = 0; layer < layers; ++layer) {
        if (layer > 0) out += '$';
        char six = '?';
        int n = 0;
        for (size_t i = 0; i < runs.size(); ++i) {
            const Column& col = columns[i];
            const bool has = layer < col.n;
            const char next = has ? static_cast<char>('?' + col.bits[layer]) : '?';
            const bool switch_colour = has && col.colour[layer] != selected;
            if (next != six || switch_colour) {
                put_sixels(out, six, n);
                n = 0;
                six = next;
            }
            if (switch_colour) {
                selected = col.colour[layer];
                out += '#';
                put_number(out, selected);
            }
            n += runs[i].n;
        }
        if (six != '?') put_sixels(out, six, n);
    }
}

}  // namespace

void sixel_encode(std::string& out, const uint8_t* frame, const uint8_t* dac, const FramePlace& p) {
    if (p.w <= 0 || p.h <= 0) return;
    bool made_black = false;
    const int surround = frame_surround_colour(frame, dac, &made_black);
    const std::vector<int> src_col = source_of(p.w, p.x, p.pw, W), src_row = source_of(p.h, p.y, p.ph, H);

    std::vector<Run> runs;
    for (int x = 0; x < p.w; ++x) {
        int s = src_col[static_cast<size_t>(x)];
        if (!runs.empty() && runs.back().src == s)
            ++runs.back().n;
        else
            runs.push_back({s, x, 1});
    }

    // The colours defined: those that the image shows.
    bool used[256] = {};
    bool rows_used[H] = {}, black_around = false;
    for (int s : src_row) {
        if (s < 0)
            black_around = true;
        else
            rows_used[s] = true;
    }
    for (const Run& r : runs) {
        if (r.src < 0) {
            black_around = true;
            continue;
        }
        for (int y = 0; y < H; ++y)
            if (rows_used[y]) used[frame[y * W + r.src]] = true;
    }
    if (black_around) used[surround] = true;

    out += "\x1bPq\"1;1;";
    put_number(out, p.w);
    out += ';';
    put_number(out, p.h);
    for (int c = 0; c < 256; ++c) {
        if (!used[c]) continue;
        const bool black = c == surround && made_black;
        out += '#';
        put_number(out, c);
        out += ";2;";
        put_number(out, black ? 0 : percent(dac[3 * c]));
        out += ';';
        put_number(out, black ? 0 : percent(dac[3 * c + 1]));
        out += ';';
        put_number(out, black ? 0 : percent(dac[3 * c + 2]));
    }

    // One band after another, in layers: first every column run in its
    // base colour, all six pixels painted; then over it each run's other
    // colours, one a layer, those of more pixels first. A colour is chosen
    // where it changes along a layer.
    std::vector<Column> columns(runs.size());
    for (int top = 0; top < p.h; top += 6) {
        const int rows = std::min(6, p.h - top);
        for (size_t i = 0; i < runs.size(); ++i) {
            const Run& r = runs[i];
            Column& col = columns[i];
            col.n = 0;
            for (int k = 0; k < rows; ++k) {
                const int sy = src_row[static_cast<size_t>(top + k)];
                const uint8_t c = static_cast<uint8_t>(r.src < 0 || sy < 0 ? surround : frame[sy * W + r.src]);
                int j = 0;
                while (j < col.n && col.colour[j] != c) ++j;
                if (j == col.n) {
                    col.colour[col.n] = c;
                    col.bits[col.n++] = 0;
                }
                col.bits[j] = static_cast<uint8_t>(col.bits[j] | 1 << k);
            }
            // Most pixels first.
            for (int j = 1; j < col.n; ++j)
                for (int m = j; m > 0 && __builtin_popcount(col.bits[m]) > __builtin_popcount(col.bits[m - 1]); --m) {
                    std::swap(col.colour[m], col.colour[m - 1]);
                    std::swap(col.bits[m], col.bits[m - 1]);
                }
        }
        // The base: the colour of the run before, so that the base layer
        // changes colour seldom (the other colour of a dithered area is
        // painted over it in one line), where the run has it or the run
        // after has it again (its own colours all go over it then); else
        // the colour of most pixels.
        auto place_of = [](const Column& c, int colour) {
            int j = 0;
            while (j < c.n && c.colour[j] != colour) ++j;
            return j;  // c.n: not there
        };
        int layers = 0;
        for (size_t i = 0; i < runs.size(); ++i) {
            Column& col = columns[i];
            const int before = i > 0 ? columns[i - 1].colour[0] : -1;
            const int j = place_of(col, before);
            if (j < col.n) {
                std::swap(col.colour[j], col.colour[0]);
                std::swap(col.bits[j], col.bits[0]);
            } else if (before >= 0 && i + 1 < runs.size() && place_of(columns[i + 1], before) < columns[i + 1].n) {
                for (int m = col.n; m > 0; --m) {
                    col.colour[m] = col.colour[m - 1];
                    col.bits[m] = col.bits[m - 1];
                }
                col.colour[0] = static_cast<uint8_t>(before);
                ++col.n;
            }
            col.bits[0] = static_cast<uint8_t>((1 << rows) - 1);
            layers = std::max(layers, col.n);
        }
        put_layers(out, columns, runs, layers);
        if (top + 6 < p.h) out += '-';
    }
    out += "\x1b\\";
}
