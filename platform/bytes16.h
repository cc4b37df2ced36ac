// Sixteen bytes at a time, for the scans over large texts: a vector of 16
// bytes loaded from any address, one filled with a single byte, and a bit
// for each byte of a comparison.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__EMSCRIPTEN__)
// The scans that have a form for 32-byte vectors (AVX2) use it where the
// processor has them.
#define BYTES32 1
#include <immintrin.h>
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

#ifdef BYTES32
// Whether the scans use 32-byte vectors: where the processor has them,
// unless a test turns them off.
inline bool& bytes32_flag() {
    static bool on = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return on;
}
inline bool bytes32_on() { return bytes32_flag(); }
#endif

// Lets a test turn the 32-byte vectors off (and on again, where the
// processor has them).
inline void bytes32_allow_for_test(bool allowed) {
#ifdef BYTES32
    static const bool had = bytes32_flag();
    bytes32_flag() = allowed && had;
#else
    (void)allowed;
#endif
}
