// WebAssembly 128-bit SIMD instructions that the compiler does not make of the code's own
// operations, or makes into slower ones.
//
// Conversions between doubles and their low halves as floats or 32-bit integers, one
// instruction each: clang 14 takes the wasm_simd128.h forms of these apart lane by lane (an
// extract, a scalar conversion and an insert for each lane), so there they are written as
// the instructions themselves, under the names its assembler knows; later compilers get the
// header's functions.
#pragma once

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>

namespace simd128 {

#if defined(__clang__) && __clang_major__ < 15
// The two doubles rounded to floats in the low lanes, zeros above.
inline v128_t demoteZero(v128_t x) {
    v128_t r;
    __asm__("local.get %1\n\tf32x4.demote_zero_f64x2\n\tlocal.set %0" : "=r"(r) : "r"(x));
    return r;
}
// The two doubles rounded to floats and back: one block, so that the compiler does not
// compare the floats instead of the doubles (and widen the lanes of that mask again).
inline v128_t roundToFloat(v128_t x) {
    v128_t r;
    __asm__("local.get %1\n\tf32x4.demote_zero_f64x2\n\tf64x2.promote_low_f32x4\n\tlocal.set %0"
            : "=r"(r)
            : "r"(x));
    return r;
}
// The two doubles truncated toward zero, saturated, in the low 32-bit lanes, zeros above.
inline v128_t truncSatZero(v128_t x) {
    v128_t r;
    __asm__("local.get %1\n\ti32x4.trunc_sat_zero_f64x2_s\n\tlocal.set %0" : "=r"(r) : "r"(x));
    return r;
}
// The low two 32-bit integers as doubles.
inline v128_t convertLow(v128_t x) {
    v128_t r;
    __asm__("local.get %1\n\tf64x2.convert_low_i32x4_s\n\tlocal.set %0" : "=r"(r) : "r"(x));
    return r;
}
#else
inline v128_t demoteZero(v128_t x) {
    return wasm_f32x4_demote_f64x2_zero(x);
}
inline v128_t truncSatZero(v128_t x) {
    return wasm_i32x4_trunc_sat_f64x2_zero(x);
}
inline v128_t convertLow(v128_t x) {
    return wasm_f64x2_convert_low_i32x4(x);
}
inline v128_t roundToFloat(v128_t x) {
    return wasm_f64x2_promote_low_f32x4(wasm_f32x4_demote_f64x2_zero(x));
}
#endif

// 32-bit lanes A and B of x and y together (0 to 3: x's, 4 to 7: y's) in lanes 0 and 1, and
// again in 2 and 3. A shuffle whose upper lanes are not needed gets bytes of 0 there from
// the compiler, which engines take as a general byte shuffle (its mask built in a register
// each time); named in full, it is one 32-bit lane shuffle, or two and a blend.
template <int A, int B>
inline v128_t pickPair(v128_t x, v128_t y) {
    static_assert(A >= 0 && A < 8 && B >= 0 && B < 8);
    v128_t r;
    __asm__(
        "local.get %1\n\tlocal.get %2\n\ti8x16.shuffle %3, %4, %5, %6, %7, %8, %9, %10, "
        "%3, %4, %5, %6, %7, %8, %9, %10\n\tlocal.set %0"
        : "=r"(r)
        : "r"(x), "r"(y), "n"(4 * A), "n"(4 * A + 1), "n"(4 * A + 2), "n"(4 * A + 3), "n"(4 * B),
          "n"(4 * B + 1), "n"(4 * B + 2), "n"(4 * B + 3));
    return r;
}

// The low two 32-bit lanes sign-extended to 64 bits: one instruction, where the compiler
// shuffles and shifts (and engines take an arithmetic shift of 64-bit lanes in several).
inline v128_t extendLow(v128_t x) {
    v128_t r;
    __asm__("local.get %1\n\ti64x2.extend_low_i32x4_s\n\tlocal.set %0" : "=r"(r) : "r"(x));
    return r;
}

}  // namespace simd128

#endif
