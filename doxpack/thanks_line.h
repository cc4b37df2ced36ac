// The thanks line of a built embedview in its reserved area
// (embedview/thanks_area.h), as doxpack reads and sets it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/area.h"

extern const AreaLayout THANKS_AREA_LAYOUT;

// The size of the line at the start of the area with its NUL, or 0.
size_t thanks_content_size(const uint8_t* area, size_t capacity);

// The stored form of an author's thanks line: text is UTF-8 that may hold
// the colour codes |NN (00-16) of the built-in line. Every character must
// have a code page 437 form that is no control byte, the line shows at most
// 80 characters (one row) and is stored in at most 255 bytes. Returns 1
// with *coded (code page 437), or 0 with the reason in *why.
int thanks_line_from_text(const char* text, std::string* coded, std::string* why);
