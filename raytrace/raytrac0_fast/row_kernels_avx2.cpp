// The row kernels with four doubles a lane group, compiled for AVX2 and used only where
// the processor reports it. The standard headers come first, compiled for the build's
// own target; the kernels have internal linkage, so no AVX2 code can stand in for a
// function that other files use.
#include "raytrace/raytrac0_fast/row_kernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>

// The kernels lie between the two section headers, in this order.
// clang-format off
#include "raytrace/simd/avx2_begin.h"
#define RAYTRAC0_AVX2 1
#include "raytrace/raytrac0_fast/row_kernels_body.h"
#include "raytrace/simd/avx2_end.h"
// clang-format on

namespace raytrac0 {

RowKernels rowKernelsBest() {
    if (__builtin_cpu_supports("avx2")) return makeRowKernels();
    return rowKernelsSse2();
}

}  // namespace raytrac0

#else

namespace raytrac0 {

RowKernels rowKernelsBest() {
    return rowKernelsSse2();
}

}  // namespace raytrac0

#endif
