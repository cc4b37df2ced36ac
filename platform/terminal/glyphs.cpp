#include "platform/cp437.h"
#include "platform/terminal/term.h"

namespace {

bool utf8 = true;
bool ascii_only = false;

// What a terminal without UTF-8 shows for each byte: plain ASCII that keeps
// lines, boxes and accented letters recognisable.
const char fallback_low[33] = " @@vo+*.o0o%%!!*><|!PS_|^v><L-^v";
const char fallback_high[129] =
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"   // 80-9F
    "aiounNao?++%%!<>"                   // A0-AF
    "###|++++++|+++++"                   // B0-BF
    "++++-++++++++=++"                   // C0-CF
    "+++++++++++#_||\""                  // D0-DF, then the blocks
    ;
const char fallback_greek[33] = "aBGpSsutFTOd8fen=+><[]/~o..vn2# ";

}  // namespace

void glyphs_set_utf8(bool on) { utf8 = on; }
bool glyphs_utf8() { return utf8; }
void glyphs_set_ascii_only(bool on) { ascii_only = on; }
bool glyphs_ascii_only() { return ascii_only; }

void glyph_append(std::string& out, uint8_t b) {
    if (utf8 && !ascii_only) {
        char buf[4];
        int n = cp437_to_utf8(b, buf);
        out.append(buf, static_cast<size_t>(n));
        return;
    }
    if (b >= 32 && b < 127) {
        out.push_back(static_cast<char>(b));
    } else if (b < 32) {
        out.push_back(fallback_low[b]);
    } else if (b == 127) {
        out.push_back('^');
    } else if (b < 0xE0) {
        out.push_back(fallback_high[b - 0x80]);
    } else {
        out.push_back(fallback_greek[b - 0xE0]);
    }
}
