// The row kernels' camera turn of the eye rays' directions, included by
// row_kernels_body.h (internal linkage, one copy per lane width).
#pragma once

// Continues the body: its lane types and helpers are in scope.
namespace raytrac0 {
namespace {

// rotatedDirectionWith for the lane group at column c. A component of m u is a sum of three
// products of a unit row of m and the unit u: their magnitudes add up to at most 1 (within
// 1e-6), and each of the five roundings of either arithmetic is at most 2^-53 of that, so
// unitRoundoff bounds its distance from the extended one. The result's squared length s lies within
// 1e-6 of 1 (else the lane is flagged), so 1 / sqrt(s) is 1 - e / 2 + 3 e^2 / 8 with
// e = s - 1 (exact), to 1e-19: the normalised components are then within 4 double units,
// relative, of the exact ones, below U. twoA as directionGroups forms it.
// m's nine entries, each in every lane: formed once a row, read as memory operands.
struct TurnLanes {
    DLanes m[9];
};
inline TurnLanes turnLanes(const double* m) {
    TurnLanes t;
    for (int i = 0; i < 9; ++i) t.m[i] = splat(m[i]);
    return t;
}

__attribute__((always_inline)) inline LLanes rotateGroup(const TurnLanes& m, DLanes ux, DLanes uy,
                                                         DLanes uz, int32_t c, const RowArrays* w) {
    const DLanes reach = splat(widenFactor * unitRoundoff * 1.000001);
    SingleFlags rounding = SingleFlags{};
    auto component = [&](const DLanes* row) {
        // A component near 0 (within reach) is flagged: its ends round apart.
        return roundBetweenFlags((row[0] * ux + row[1] * uy) + row[2] * uz, reach, &rounding);
    };
    DLanes x = component(m.m), y = component(m.m + 3), z = component(m.m + 6);
    const DLanes e = ((x * x + y * y) + z * z) - 1.0;
    LLanes unsure = ~(absOf(e) < 1e-6);
    const DLanes k = 1.0 + e * (-0.5 + 0.375 * e);
    x *= k;
    y *= k;
    z *= k;
    // An unflagged component is a single whose rounding took two ends 2^-49 apart alike:
    // its unit is above 2^-49, itself above 2^-26, and so far above 2^-126 once normalised.
    x = roundRelativeNormal(x, &unsure);
    y = roundRelativeNormal(y, &unsure);
    z = roundRelativeNormal(z, &unsure);
    const Bounded<DLanes> len = scaled(sum3(x * x, y * y, z * z), 2);
    const DLanes ta = roundBetweenFlags(len.v, widenFactor * len.e, &rounding);  // len near 2
    unsure |= singleFlags(rounding);
    store(&w->ux[c], x);
    store(&w->uy[c], y);
    store(&w->uz[c], z);
    store(&w->ta[c], ta);
    storeMask(&w->flag[c], unsure);
    return unsure;
}

// The lanes of the last group that lie within the row: the padding's flags are not read.
inline LLanes withinRow(int32_t c, int32_t width) {
    return (laneIndex() + c) < width;
}

bool kernelRotate(const double* mIn, int32_t width, const RowArrays* arrays) {
    const RowArrays local = *arrays;  // see localArrays
    const RowArrays* const w = &local;
    const TurnLanes m = turnLanes(mIn);
    LLanes anyUnsure = LLanes{};
    int32_t c = 0;
    auto group = [&](int32_t at) {
        return rotateGroup(m, load(&w->ux[at]), load(&w->uy[at]), load(&w->uz[at]), at, w);
    };
    for (; c + laneCount <= width; c += laneCount) anyUnsure |= group(c);
    if (c < width) anyUnsure |= group(c) & withinRow(c, width);
    return laneBits(anyUnsure) != 0;
}

// The directions of lane group's columns from the tables' entries at dirs, as floats
// widened: for four lanes, three loads of four floats taken apart by shuffles (as
// kernelTableDirections).
inline void tableLanes(const Vec3* dirs, DLanes* x, DLanes* y, DLanes* z) {
#if defined(RAYTRAC0_AVX2)
    F4 a, b, d;
    const float* in = &dirs->x;
    std::memcpy(&a, in, sizeof a);      // x0 y0 z0 x1
    std::memcpy(&b, in + 4, sizeof b);  // y1 z1 x2 y2
    std::memcpy(&d, in + 8, sizeof d);  // z2 x3 y3 z3
    *x = (DLanes)_mm256_cvtps_pd(
        (__m128)__builtin_shufflevector(__builtin_shufflevector(a, b, 0, 3, 6, 6), d, 0, 1, 2, 5));
    *y = (DLanes)_mm256_cvtps_pd(
        (__m128)__builtin_shufflevector(__builtin_shufflevector(a, b, 1, 4, 7, 7), d, 0, 1, 2, 6));
    *z = (DLanes)_mm256_cvtps_pd(
        (__m128)__builtin_shufflevector(__builtin_shufflevector(a, b, 2, 5, 5, 5), d, 0, 1, 4, 7));
#else
    for (int i = 0; i < laneCount; ++i) {
        (*x)[i] = dirs[i].x;
        (*y)[i] = dirs[i].y;
        (*z)[i] = dirs[i].z;
    }
#endif
}

// kernelRotate reading the row's directions from the tables (no twoA: the turn forms its
// own). The last group's columns beyond the row repeat the last column's.
bool kernelRotateTable(const double* mIn, const Vec3* dirs, int32_t width,
                       const RowArrays* arrays) {
    const RowArrays local = *arrays;  // see localArrays
    const RowArrays* const w = &local;
    const TurnLanes m = turnLanes(mIn);
    LLanes anyUnsure = LLanes{};
    DLanes ux, uy, uz;
    int32_t c = 0;
    for (; c + laneCount <= width; c += laneCount) {
        tableLanes(&dirs[c], &ux, &uy, &uz);
        anyUnsure |= rotateGroup(m, ux, uy, uz, c, w);
    }
    if (c < width) {
        Vec3 last[laneCount];
        for (int i = 0; i < laneCount; ++i) last[i] = dirs[c + i < width ? c + i : width - 1];
        tableLanes(last, &ux, &uy, &uz);
        anyUnsure |= rotateGroup(m, ux, uy, uz, c, w) & withinRow(c, width);
    }
    return laneBits(anyUnsure) != 0;
}

}  // namespace
}  // namespace raytrac0
