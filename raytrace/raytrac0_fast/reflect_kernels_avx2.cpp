// The reflected-ray kernels with four doubles a lane group, compiled for AVX2 and used only
// where the processor reports it (see row_kernels_avx2.cpp for the build's rules).
#include "raytrace/raytrac0_fast/reflect_kernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

// The kernels lie between the two section headers, in this order.
// clang-format off
#include "raytrace/simd/avx2_begin.h"
#define RAYTRAC0_AVX2 1
#include "raytrace/raytrac0_fast/reflect_kernels_body.h"
#include "raytrace/simd/avx2_end.h"
// clang-format on

namespace raytrac0 {

ReflectKernels reflectKernelsBest() {
    if (__builtin_cpu_supports("avx2")) return makeReflectKernels();
    return reflectKernelsSse2();
}

}  // namespace raytrac0

#else

namespace raytrac0 {

ReflectKernels reflectKernelsBest() {
    return reflectKernelsSse2();
}

}  // namespace raytrac0

#endif
