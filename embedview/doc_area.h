// The reserved block of embedview's static data that holds the carried
// document: seven blocks of 30,000 bytes (the document image from the first
// byte; the digits "2" to "7" at the starts of the blocks the image does not
// reach) and the 16-byte end marker "STOP". Defined by a source that the
// image producer generates at build time.
#pragma once

#include <cstdint>

extern const uint8_t doc_area[210016];
