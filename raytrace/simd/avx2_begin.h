// Compiles the functions that follow, up to raytrace/simd/avx2_end.h, for AVX2. Include it after
// the standard headers, which stay compiled for the build's own target, and call what it
// covers only where the processor reports AVX2. No include guard: it opens a section each
// time.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
