// The frame as a PNG file, compressed by zlib, and the kitty and iTerm2
// sequences that carry one; the choice of the black around a picture.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/terminal/picture_encode.h"

namespace {

constexpr int W = 320, H = 200;

int brightness(const uint8_t* dac, int c) { return (dac[3 * c] & 63) + (dac[3 * c + 1] & 63) + (dac[3 * c + 2] & 63); }

uint8_t dac8(uint8_t v) { return static_cast<uint8_t>((v & 63) * 255 / 63); }

int rounded(int64_t v, int64_t to, int64_t from) { return static_cast<int>((v * to + from / 2) / from); }

void put_be32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift & 0xFF));
}

void put_chunk(std::string& out, const char* type, const std::string& data) {
    put_be32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.append(type, 4);
    out += data;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out.data() + start), static_cast<uInt>(out.size() - start));
    put_be32(out, static_cast<uint32_t>(crc));
}

void put_base64(std::string& out, const std::string& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    out.reserve(out.size() + (n + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        uint32_t v = uint32_t(b[i]) << 16 | uint32_t(b[i + 1]) << 8 | b[i + 2];
        const char quad[4] = {digits[v >> 18], digits[v >> 12 & 63], digits[v >> 6 & 63], digits[v & 63]};
        out.append(quad, 4);
    }
    if (i < n) {
        uint32_t v = uint32_t(b[i]) << 16 | (i + 1 < n ? uint32_t(b[i + 1]) << 8 : 0);
        out += digits[v >> 18];
        out += digits[v >> 12 & 63];
        out += i + 1 < n ? digits[v >> 6 & 63] : '=';
        out += '=';
    }
}

}  // namespace

FramePlace frame_own_scale(int area_w, int area_h, int pic_x, int pic_y, int pic_w, int pic_h) {
    if (area_w <= 0 || area_h <= 0 || pic_w <= 0 || pic_h <= 0) return FramePlace{0, 0, 0, 0, 0, 0};
    FramePlace p;
    p.pw = W;
    p.ph = H;
    p.x = std::max(0, rounded(pic_x, W, pic_w));
    p.y = std::max(0, rounded(pic_y, H, pic_h));
    p.w = std::max(rounded(area_w, W, pic_w), p.x + W);
    p.h = std::max(rounded(area_h, H, pic_h), p.y + H);
    // A picture of fewer pixels than the frame in a much larger area (a
    // cell claimed very large): the image shrinks to FRAME_IMAGE_MAX a side,
    // the frame with it, so that the black around costs no more.
    if (p.w > FRAME_IMAGE_MAX) {
        p.x = rounded(p.x, FRAME_IMAGE_MAX, p.w);
        p.pw = std::max(1, rounded(W, FRAME_IMAGE_MAX, p.w));
        p.w = FRAME_IMAGE_MAX;
    }
    if (p.h > FRAME_IMAGE_MAX) {
        p.y = rounded(p.y, FRAME_IMAGE_MAX, p.h);
        p.ph = std::max(1, rounded(H, FRAME_IMAGE_MAX, p.h));
        p.h = FRAME_IMAGE_MAX;
    }
    return p;
}

int frame_surround_colour(const uint8_t* frame, const uint8_t* dac, bool* made_black) {
    bool used[256] = {};
    for (int i = 0; i < W * H; ++i) used[frame[i]] = true;
    *made_black = false;
    for (int c = 0; c < 256; ++c)
        if (used[c] && brightness(dac, c) == 0) return c;
    for (int c = 0; c < 256; ++c)
        if (!used[c]) {
            *made_black = true;
            return c;
        }
    int darkest = 0;
    for (int c = 1; c < 256; ++c)
        if (brightness(dac, c) < brightness(dac, darkest)) darkest = c;
    return darkest;
}

std::string png_encode(const uint8_t* frame, const uint8_t* dac, const FramePlace& p) {
    if (p.w <= 0 || p.h <= 0) return "";
    bool made_black = false;
    const int surround = frame_surround_colour(frame, dac, &made_black);
    const bool covered = p.x <= 0 && p.y <= 0 && p.x + p.pw >= p.w && p.y + p.ph >= p.h;
    // Indexed, unless the black around has no number of its own.
    const bool indexed = covered || made_black || brightness(dac, surround) == 0;
    const size_t bytes = indexed ? 1 : 3;
    std::vector<int> src_col(static_cast<size_t>(p.w), -1);
    for (int x = std::max(p.x, 0); x < p.w && x < p.x + p.pw; ++x)
        src_col[static_cast<size_t>(x)] = static_cast<int>(static_cast<int64_t>(x - p.x) * W / p.pw);

    // The rows, each after its filter byte (0: none); a row that shows the
    // same frame row as the one before is a copy of it.
    const size_t stride = 1 + bytes * static_cast<size_t>(p.w);
    std::string raw(stride * static_cast<size_t>(p.h), '\0');
    int last_src = -2;
    for (int y = 0; y < p.h; ++y) {
        const int sy = y >= p.y && y < p.y + p.ph ? static_cast<int>(static_cast<int64_t>(y - p.y) * H / p.ph) : -1;
        char* row = &raw[stride * static_cast<size_t>(y)];
        if (sy == last_src) {
            std::memcpy(row, row - stride, stride);
            continue;
        }
        last_src = sy;
        for (int x = 0; x < p.w; ++x) {
            const int sx = src_col[static_cast<size_t>(x)];
            const int c = sx < 0 || sy < 0 ? -1 : frame[sy * W + sx];
            if (indexed) {
                row[1 + x] = static_cast<char>(c < 0 ? surround : c);
            } else {
                for (int k = 0; k < 3; ++k)
                    row[1 + 3 * x + k] = static_cast<char>(c < 0 ? 0 : dac8(dac[3 * c + k]));
            }
        }
    }

    // zlib's default level: twice as fast as its best on a picture, for a
    // few per cent more bytes. RGB (three times the bytes) at its fastest:
    // the default takes four times as long there and saves a few per cent.
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packed_size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), indexed ? Z_DEFAULT_COMPRESSION : 1) != Z_OK)
        return "";
    packed.resize(packed_size);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    put_be32(header, static_cast<uint32_t>(p.w));
    put_be32(header, static_cast<uint32_t>(p.h));
    header += '\x08';                    // bits a sample
    header += indexed ? '\x03' : '\x02';  // palette or RGB
    header.append(3, '\0');              // deflate, adaptive filtering, not interlaced
    put_chunk(png, "IHDR", header);
    if (indexed) {
        std::string palette(768, '\0');
        for (int i = 0; i < 768; ++i) palette[static_cast<size_t>(i)] = static_cast<char>(dac8(dac[i]));
        if (made_black) std::memset(&palette[3 * static_cast<size_t>(surround)], 0, 3);
        put_chunk(png, "PLTE", palette);
    }
    put_chunk(png, "IDAT", packed);
    put_chunk(png, "IEND", "");
    return png;
}

void kitty_png(std::string& out, const std::string& png, int cols, int rows) {
    // Base64 in pieces of at most 4096 bytes, each in a sequence of its own.
    std::string text;
    put_base64(text, png);
    constexpr size_t PIECE = 4096;
    size_t at = 0;
    do {
        const size_t n = std::min(PIECE, text.size() - at);
        const bool more = at + n < text.size();
        if (at == 0)
            out += "\x1b_Ga=T,f=100,c=" + std::to_string(cols) + ",r=" + std::to_string(rows) + ",q=2,m=" + (more ? "1;" : "0;");
        else
            out += more ? "\x1b_Gm=1;" : "\x1b_Gm=0;";
        out.append(text, at, n);
        out += "\x1b\\";
        at += n;
    } while (at < text.size());
}

void iterm2_png(std::string& out, const std::string& png, int cols, int rows) {
    out += "\x1b]1337;File=inline=1;size=" + std::to_string(png.size()) + ";width=" + std::to_string(cols) +
           ";height=" + std::to_string(rows) + ";preserveAspectRatio=0:";
    put_base64(out, png);
    out += '\a';
}
