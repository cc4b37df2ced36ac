// The 320x200 frame of mode 13h as a terminal's image, by functions of the
// frame, the DAC and where the picture goes, holding no state: a sixel
// image in the frame's own colours, and a PNG image of the frame's own
// pixels in a kitty or iTerm2 sequence, which the terminal scales to the
// cells it is placed in.
#pragma once

#include <cstdint>
#include <string>

// An image of w x h pixels that holds the frame scaled (nearest pixel) to
// pw x ph, from (x, y); black around it. Whatever part of the frame's
// place lies outside the image is left out.
struct FramePlace {
    int w, h;
    int x, y, pw, ph;
};

// The image for a picture area of area_w x area_h terminal pixels in which
// the picture is pic_w x pic_h from (pic_x, pic_y): the frame at its own
// 320x200 pixels, with as much black around it as keeps its place and
// shape when the terminal scales the image to the area; at most
// FRAME_IMAGE_MAX pixels a side.
constexpr int FRAME_IMAGE_MAX = 2048;
FramePlace frame_own_scale(int area_w, int area_h, int pic_x, int pic_y, int pic_w, int pic_h);

// The colour number that the black around the picture takes when every
// colour of the image is a number of the frame's palette: one that is black
// in the DAC and used by the frame, else one the frame does not use (which
// the encoder makes black), else the darkest. *made_black says whether it
// is an unused one, to be made black. dac: 256 x 3 six-bit values.
int frame_surround_colour(const uint8_t* frame, const uint8_t* dac, bool* made_black);

// Appends a sixel image (ESC P ... ESC \) of place: every colour the DAC's,
// none quantised; each of the frame's pixels becomes a block of whole
// pixels of the image. Appends nothing for an empty place.
void sixel_encode(std::string& out, const uint8_t* frame, const uint8_t* dac, const FramePlace& place);

// A PNG file of place: indexed in the DAC's colours where 256 numbers hold
// them and the black around, else 8-bit RGB. "" for an empty place.
std::string png_encode(const uint8_t* frame, const uint8_t* dac, const FramePlace& place);

// The image sequence that shows a PNG file over cols x rows cells from the
// cursor, the terminal scaling it to them. Kitty's asks for no reply.
void kitty_png(std::string& out, const std::string& png, int cols, int rows);
void iterm2_png(std::string& out, const std::string& png, int cols, int rows);
