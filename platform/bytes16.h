// Sixteen bytes at a time, for the scans over large texts: a vector of 16
// bytes loaded from any address, one filled with a single byte, and a bit
// for each byte of a comparison.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdint>
#include <cstring>

typedef uint8_t Bytes16 __attribute__((vector_size(16)));
// The same bytes as signed ones, for comparisons of signed values.
typedef int8_t SBytes16 __attribute__((vector_size(16)));

inline Bytes16 bytes16_load(const uint8_t* p) {
    Bytes16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline Bytes16 bytes16_splat(uint8_t b) {
    Bytes16 v;
    std::memset(&v, b, sizeof v);
    return v;
}

// A bit for every byte of v that is not zero (bit i for byte i); the bytes
// of a comparison are all ones or all zeros.
inline uint32_t bytes16_bits(Bytes16 v) {
#if defined(__SSE2__)
    return static_cast<uint32_t>(_mm_movemask_epi8(reinterpret_cast<__m128i>(v)));
#else
    uint32_t bits = 0;
    for (int i = 0; i < 16; ++i)
        if (v[i]) bits |= 1u << i;
    return bits;
#endif
}
