// Test pictures made at test time by two independent PCX encoders
// (ImageMagick's convert and netpbm's ppmtopcx), read back by the same
// tools, and what a 320x200 frame must hold after a picture was decoded.
// Shared by the unit tests, the end-to-end tests and the benchmark.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/common/command.h"
#include "tests/common/files.h"

namespace pcx {

enum class Encoder { ImageMagick, Netpbm };

// A picture as an encoder wrote it and as the same family of tools reads it.
struct Sample {
    const char* name;     // file name in the sample folder
    Encoder encoder;
    int width, height;
    const char* drawing;  // ImageMagick arguments that draw the source picture
};

// Pictures of 320x200 and of other sizes. Large areas of one colour keep
// them under 65,535 bytes; "noise" is the one that does not fit.
inline const std::vector<Sample>& samples() {
    static const std::vector<Sample> list = {
        // A gradient under shapes: many colours, runs of every length.
        {"shapes.pcx", Encoder::ImageMagick, 320, 200,
         "gradient:red-blue -fill yellow -draw 'rectangle 100,50 250,120' "
         "-fill '#00ff80' -draw 'circle 60,150 60,110'"},
        // Diagonal bands: colour areas cross every row end.
        // (Not grey only: a grey picture is written with three planes.)
        {"bands.pcx", Encoder::ImageMagick, 320, 200,
         "xc:'#000080' -fill '#ffff00' -draw 'polygon 0,0 200,0 319,120 319,199 260,199 0,20' "
         "-fill '#00c0c0' -draw 'polygon 0,60 319,180 319,199 0,90'"},
        // Colours of the terminal's 256-colour cube, without blended edges.
        {"pattern.pcx", Encoder::Netpbm, 320, 200,
         "+antialias xc:'#5f87af' -fill '#d75f00' -draw 'rectangle 0,0 159,99' "
         "-fill '#00d700' -draw 'rectangle 160,100 319,199' -fill white -draw 'circle 160,100 160,40'"},
        // Other sizes come out distorted, as one stream of pixels.
        {"narrow.pcx", Encoder::ImageMagick, 321, 50, "gradient:green-white"},
        {"small.pcx", Encoder::Netpbm, 101, 61, "xc:red -fill blue -draw 'rectangle 10,10 60,40'"},
        // 76,800 pixels: the last rows wrap over the top of the frame.
        {"tall.pcx", Encoder::ImageMagick, 320, 240,
         "xc:navy -fill orange -draw 'circle 160,120 160,20' -fill green -draw 'rectangle 0,200 319,239'"},
        // Noise does not compress: the file is longer than 65,535 bytes.
        // Seeded, so that it is the same picture each time (and the
        // benchmark's figures compare from run to run).
        {"noise.pcx", Encoder::ImageMagick, 320, 200, "xc: -seed 1 +noise Random"},
    };
    return list;
}

inline const Sample* find_sample(const std::string& name) {
    for (const Sample& s : samples())
        if (name == s.name) return &s;
    return nullptr;
}

// Writes the sample into folder `dir`; false when the encoder failed.
inline bool make_sample(const std::string& dir, const Sample& s) {
    std::string size = std::to_string(s.width) + "x" + std::to_string(s.height);
    std::string path = shell_quote(dir + "/" + s.name);
    std::string cmd;
    if (s.encoder == Encoder::ImageMagick)
        cmd = "convert -size " + size + " " + s.drawing + " -colors 256 PCX:" + path;
    else
        cmd = "convert -size " + size + " " + s.drawing + " ppm:- | ppmtopcx -8bit > " + path;
    std::string out;
    return run_command(cmd, &out) == 0;
}

// The encoder family's own reading of a file: 8-bit RGB, row after row.
inline std::string read_rgb(const std::string& path, Encoder encoder) {
    if (encoder == Encoder::ImageMagick) return command_output("convert " + shell_quote(path) + " -depth 8 rgb:-");
    std::string ppm = command_output("pcxtoppm " + shell_quote(path) + " 2>/dev/null");
    // P6, width, height, maxval, one whitespace byte, then the pixels.
    size_t at = 0;
    int fields = 0;
    while (fields < 4 && at < ppm.size()) {
        while (at < ppm.size() && (ppm[at] == ' ' || ppm[at] == '\n' || ppm[at] == '\t' || ppm[at] == '\r')) ++at;
        if (at < ppm.size() && ppm[at] == '#') {
            while (at < ppm.size() && ppm[at] != '\n') ++at;
            continue;
        }
        while (at < ppm.size() && !(ppm[at] == ' ' || ppm[at] == '\n' || ppm[at] == '\t' || ppm[at] == '\r')) ++at;
        ++fields;
    }
    return at < ppm.size() ? ppm.substr(at + 1) : std::string();
}

// Bytes per line as the file's header gives it (offset 66, little-endian).
inline int bytes_per_line(const std::string& file) {
    return file.size() > 67 ? static_cast<uint8_t>(file[66]) | static_cast<uint8_t>(file[67]) << 8 : 0;
}

// What each byte of the 64 KiB frame must show after a file with the given
// geometry was decoded as one stream of pixels: the 6-bit colour (r<<12 |
// g<<6 | b) of the picture's pixel that was written there last, or one of
// the markers below.
constexpr int32_t FRAME_UNTOUCHED = -2;  // nothing was written: still 0
constexpr int32_t FRAME_UNKNOWN = -1;    // line padding the reading does not give
constexpr int32_t FRAME_MARKER = -3;     // the palette marker, 12, as one more pixel

inline int32_t six_bit(uint8_t r, uint8_t g, uint8_t b) { return (r >> 2) << 12 | (g >> 2) << 6 | (b >> 2); }

inline std::vector<int32_t> expected_frame(const std::string& rgb, int width, int height, int bpl) {
    std::vector<int32_t> e(65536, FRAME_UNTOUCHED);
    for (long p = 0; p < static_cast<long>(height) * bpl; ++p) {
        long y = p / bpl, x = p % bpl;
        int32_t v = FRAME_UNKNOWN;
        if (x < width) {
            size_t i = 3 * static_cast<size_t>(y * width + x);
            v = six_bit(static_cast<uint8_t>(rgb[i]), static_cast<uint8_t>(rgb[i + 1]), static_cast<uint8_t>(rgb[i + 2]));
        }
        e[static_cast<size_t>(p & 0xFFFF)] = v;
    }
    e[static_cast<size_t>((static_cast<long>(height) * bpl) & 0xFFFF)] = FRAME_MARKER;
    return e;
}

// Frame bytes that disagree with `expected` under the 6-bit palette `dac`
// (the first few are described in *where).
inline int frame_mismatches(const uint8_t* frame, const uint8_t* dac, const std::vector<int32_t>& expected,
                            std::string* where) {
    int bad = 0;
    for (size_t i = 0; i < 65536; ++i) {
        int32_t e = expected[i];
        bool ok = true;
        if (e == FRAME_UNTOUCHED)
            ok = frame[i] == 0;
        else if (e == FRAME_MARKER)
            ok = frame[i] == 12;
        else if (e >= 0) {
            const uint8_t* c = dac + 3 * frame[i];
            ok = (c[0] << 12 | c[1] << 6 | c[2]) == e;
        }
        if (!ok && ++bad <= 5 && where)
            *where += " byte " + std::to_string(i) + " holds colour " + std::to_string(frame[i]);
    }
    return bad;
}

// Re-packs a 256-colour file's pixels as one stream whose runs go on across
// row ends, with a count-0 run header (C0h and a colour) put in every
// `empty_every` items; the header, the marker and the palette are kept.
// Runs of colours from C0h up and single bytes below C0h, as encoders do.
inline std::string repack_across_rows(const std::string& file, int empty_every) {
    const size_t end = file.size() - 769;
    std::vector<uint8_t> pixels;
    for (size_t i = 128; i < end;) {
        uint8_t b = static_cast<uint8_t>(file[i++]);
        if ((b & 0xC0) == 0xC0) {
            uint8_t c = static_cast<uint8_t>(file[i++]);
            pixels.insert(pixels.end(), b & 0x3F, c);
        } else {
            pixels.push_back(b);
        }
    }
    std::string out = file.substr(0, 128);
    int items = 0;
    for (size_t i = 0; i < pixels.size();) {
        size_t n = 1;
        while (i + n < pixels.size() && pixels[i + n] == pixels[i] && n < 63) ++n;
        if (n == 1 && pixels[i] < 0xC0) {
            out.push_back(static_cast<char>(pixels[i]));
        } else {
            out.push_back(static_cast<char>(0xC0 | n));
            out.push_back(static_cast<char>(pixels[i]));
        }
        i += n;
        if (empty_every > 0 && ++items % empty_every == 0) {
            out.push_back(static_cast<char>(0xC0));
            out.push_back(static_cast<char>(0xC7));
        }
    }
    return out + file.substr(end);
}

// Runs of a file's pixel part that go on across the end of a row of `bpl`.
inline int runs_across_rows(const std::string& file, int bpl) {
    const size_t end = file.size() - 769;
    long pos = 0;
    int across = 0;
    for (size_t i = 128; i < end;) {
        uint8_t b = static_cast<uint8_t>(file[i++]);
        int n = 1;
        if ((b & 0xC0) == 0xC0) {
            n = b & 0x3F;
            ++i;
        }
        if (n > 0 && pos / bpl != (pos + n - 1) / bpl) ++across;
        pos += n;
    }
    return across;
}

}  // namespace pcx
