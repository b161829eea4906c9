// Lanes of 32-bit integers, four (v4i) or eight (v8i), with one set of helpers for every
// width. Sums, differences and products go through the unsigned type, so they wrap as
// numeric/wrap.h's scalar helpers do; right shifts are arithmetic.
//
// The helpers are compiled for the target of the section that includes this header: a file
// with AVX2 kernels includes it after raytrace/simd/avx2_begin.h, any other file outside
// such a section (and after the standard headers, which stay compiled for the build's own
// target). They have internal linkage, so a file's AVX2 copies never stand in for another
// file's portable ones. Only source files and headers built on it in the same way include
// it, never a header that a file with AVX2 kernels takes in before its section.
#pragma once

#include <cstdint>
#include <cstring>

namespace simd {
namespace {

using v4i = int32_t __attribute__((vector_size(16)));
using v8i = int32_t __attribute__((vector_size(32)));

template <class V>
struct LaneTypes;
template <>
struct LaneTypes<v4i> {
    using Unsigned = uint32_t __attribute__((vector_size(16)));
    using Shorts = int16_t __attribute__((vector_size(16)));
    using Bytes = uint8_t __attribute__((vector_size(8)));
};
template <>
struct LaneTypes<v8i> {
    using Unsigned = uint32_t __attribute__((vector_size(32)));
    using Shorts = int16_t __attribute__((vector_size(32)));
    using Bytes = uint8_t __attribute__((vector_size(16)));
};
template <class V>
using Unsigned = typename LaneTypes<V>::Unsigned;

template <class V>
inline V load(const int32_t* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class V>
inline void store(int32_t* p, V v) {
    std::memcpy(p, &v, sizeof v);
}
template <class V>
inline V splat(int32_t x) {
    return V{} + x;
}
template <class V>
inline V vadd(V a, V b) {
    return (V)((Unsigned<V>)a + (Unsigned<V>)b);
}
template <class V>
inline V vsub(V a, V b) {
    return (V)((Unsigned<V>)a - (Unsigned<V>)b);
}
template <class V>
inline V vneg(V a) {
    return (V)(Unsigned<V>{} - (Unsigned<V>)a);
}
// The low 32 bits of each product.
template <class V>
inline V vmul(V a, V b) {
    return (V)((Unsigned<V>)a * (Unsigned<V>)b);
}
template <class V>
inline V vshl(V a, int n) {
    return (V)((Unsigned<V>)a << n);
}
// (a + b) / 2, the sum wrapping, rounded toward minus infinity.
template <class V>
inline V vavg(V a, V b) {
    return vadd(a, b) >> 1;
}
// The fixed-point product of each lane: the low 32 bits of a x b shifted right by 12.
template <class V>
inline V vfpMul(V a, V b) {
    return vmul(a, b) >> 12;
}
// a where mask is all ones, b where it is zero. The mask may be a comparison's result, whose
// lane type some targets name differently (wasm32: long).
template <class V, class Mask>
inline V select(Mask mask, V a, V b) {
    static_assert(sizeof(Mask) == sizeof(V));
    const V m = (V)mask;
    return (a & m) | (b & ~m);
}
// Two pixel rows of byte values (each lane's low byte), interleaved: even[0], odd[0],
// even[1], ... Each lane packs its pair so that the 16-bit half at the lower address, as
// the machine orders bytes, holds the even pixel. (The compiler's own macro says the order:
// a standard header here could be compiled for an AVX2 section.)
template <class V>
inline void storeInterleaved(uint8_t* out, V even, V odd) {
    using Shorts = typename LaneTypes<V>::Shorts;
    using Bytes = typename LaneTypes<V>::Bytes;
    constexpr bool little = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
    const V pairs = little ? even | vshl(odd, 16) : odd | vshl(even, 16);
    const Bytes w = __builtin_convertvector((Shorts)pairs, Bytes);
    std::memcpy(out, &w, sizeof w);
}

}  // namespace
}  // namespace simd
