// The row kernels' plane shading, included by row_kernels_body.h (internal linkage, one
// copy per lane width).
#pragma once

// Continues the body: its lane types and helpers are in scope.
namespace raytrac0 {
namespace {

// The truncations toward zero of lo <= hi as 32-bit integers (lo's into *t), and the
// lanes where both are in range and agree, where every value between them truncates alike.
inline I32Lanes truncPair(DLanes lo, DLanes hi, I32Lanes* t) {
#if defined(RAYTRAC0_AVX2) || defined(RAYTRAC0_SSE2)
    // Out of range or NaN, a conversion gives the integer indefinite value, INT32_MIN, which
    // no value in range that is not refused here gives.
#if defined(RAYTRAC0_AVX2)
    const I32Lanes t0 = (I32Lanes)_mm256_cvttpd_epi32((__m256d)lo);
    const I32Lanes t1 = (I32Lanes)_mm256_cvttpd_epi32((__m256d)hi);
#else
    const __m128i w0 = _mm_cvttpd_epi32((__m128d)lo), w1 = _mm_cvttpd_epi32((__m128d)hi);
    I32Lanes t0, t1;
    std::memcpy(&t0, &w0, sizeof t0);
    std::memcpy(&t1, &w1, sizeof t1);
#endif
    *t = t0;
    return (t0 == t1) & (t0 != INT32_MIN);
#else
    const LLanes ok = (lo > -1e9) & (hi < 1e9);
    const DLanes t0 = truncated(select(ok, lo, DLanes{})), t1 = truncated(select(ok, hi, DLanes{}));
    *t = int32Lanes(t0);
    return narrowMask(ok & (t0 == t1));
#endif
}
inline I32Lanes truncAgrees(Bounded<DLanes> a, I32Lanes* t) {
    return truncPair(lowEnd(a), highEnd(a), t);
}

// A plane's shading constants in lanes: one plane's in all of them, or each lane's own.
struct PlaneLanes {
    DLanes nx, ny, nz, xScale, zScale, zOffset, size;
    I32Lanes mask, size32;
    LLanes first;  // the lanes of planes[0]
    const uint8_t *texture0, *texture1;
    // The scene is moved: the eye's x and z (both planes have the same) minus, for
    // roundExactDifference.
    bool moved;
    DLanes negEyeX, negEyeZ;
};
inline PlaneLanes planeLanes(const PlaneShading& p, bool first) {
    return {splat(p.nx),      splat(p.ny),         splat(p.nz),
            splat(p.xScale),  splat(p.zScale),     splat(p.zOffset),
            splat(p.size),    I32Lanes{} + p.mask, I32Lanes{} + int32_t(p.size),
            LLanes{} - first, p.texture,           p.texture,
            p.moved,          splat(-p.eyeX),      splat(-p.eyeZ)};
}
inline PlaneLanes planeLanes(const PlaneShading& p0, const PlaneShading& p1, LLanes first) {
    auto pick = [&](double a, double b) { return select(first, splat(a), splat(b)); };
    const I32Lanes first32 = narrowMask(first);
    return {pick(p0.nx, p1.nx),
            pick(p0.ny, p1.ny),
            pick(p0.nz, p1.nz),
            pick(p0.xScale, p1.xScale),
            pick(p0.zScale, p1.zScale),
            pick(p0.zOffset, p1.zOffset),
            pick(p0.size, p1.size),
            (first32 & p0.mask) | (~first32 & p1.mask),
            (first32 & int32_t(p0.size)) | (~first32 & int32_t(p1.size)),
            first,
            p0.texture,
            p1.texture,
            p0.moved,
            splat(-p0.eyeX),
            splat(-p0.eyeZ)};
}

// The texels at index, each from its lane's texture, put together in registers (through
// memory, the vector load would wait for the lanes' stores).
template <size_t... I>
inline U32Lanes texelsAt(const PlaneLanes& p, I32Lanes index, std::index_sequence<I...>) {
    return U32Lanes{uint32_t((p.first[I] != 0 ? p.texture0 : p.texture1)[index[I]])...};
}

// The plane lanes todo of the group at column c: shade where certain, flag where not.
// Level: every plane of the lanes has A = C = 0, so that u . n is the exact product u.y B in
// both arithmetics and its truncation needs no bound.
template <bool Level>
__attribute__((always_inline)) inline void shadePlaneLanes(const PlaneLanes& p, LLanes todo,
                                                           int32_t c, const RowArrays* w,
                                                           int32_t* shade) {
    DLanes hx = load(&w->hx[c]), hz = load(&w->hz[c]);
    LLanes notExact = LLanes{};
    if (p.moved) {  // the hall's point: hit point plus eye, rounded to single precision
        hx = roundExactDifference(hx, p.negEyeX, &notExact);
        hz = roundExactDifference(hz, p.negEyeZ, &notExact);
    }
    const Bounded<DLanes> z = sum2(p.zOffset, p.zScale * hz);
    const Bounded<DLanes> x = sum2(p.xScale * hx, splat(0.5));
    I32Lanes row, column, g;
    // The size is a power of two: the products are exact, and their bound U |v| size,
    // widened, is one rounding of |v size| widenFactor U.
    const DLanes zs = z.v * p.size, xs = x.v * p.size;
    const DLanes zr = absOf(zs) * (widenFactor * unitRoundoff);
    const DLanes xr = absOf(xs) * (widenFactor * unitRoundoff);
    I32Lanes sure = truncPair(zs - zr, zs + zr, &row) & truncPair(xs - xr, xs + xr, &column);
    if (p.moved) sure &= ~narrowMask(notExact);
    if constexpr (Level) {
        const DLanes f256 = 256 * (load(&w->uy[c]) * p.ny);  // exact
        sure &= truncPair(f256, f256, &g);
    } else {
        const Bounded<DLanes> f =
            sum3(load(&w->ux[c]) * p.nx, load(&w->uy[c]) * p.ny, load(&w->uz[c]) * p.nz);
        sure &= truncAgrees(scaled(f, 256), &g);
    }
    const I32Lanes todo32 = narrowMask(todo);
    storeMask(&w->flag[c], loadMask(&w->flag[c]) | widenMask(todo32 & ~sure));
    // The texels of every lane, with indices masked into the textures; only the lanes done
    // are stored.
    const I32Lanes index = (row & p.mask) * p.size32 + (column & p.mask);
    const U32Lanes texel = texelsAt(p, index, std::make_index_sequence<laneCount>{});
    // The product wraps as a 32-bit one would.
    const I32Lanes v = (I32Lanes)((U32Lanes)g * texel);
    const I32Lanes scaled7 = v >> 7;
    const I32Lanes over = v > 8191;
    const I32Lanes value = (over & 63) | (scaled7 & ~(scaled7 < 0) & ~over);
    const I32Lanes done = todo32 & sure;
    I32Lanes old;
    std::memcpy(&old, &shade[c], sizeof old);
    const I32Lanes out = (value & done) | (old & ~done);
    std::memcpy(&shade[c], &out, sizeof out);
}

// A row sees mostly one plane at a time (with level planes, the ceiling above the horizon
// and the floor below it): a group of one plane takes its constants as they stand.
void kernelPlaneShading(const PlaneShading* planes, int32_t width, const RowArrays* arrays,
                        int32_t* shade) {
    const RowArrays local = *arrays;  // see localArrays
    const RowArrays* const w = &local;
    static_assert(NUM_PLANES == 2);
    const PlaneShading &p0 = planes[0], &p1 = planes[1];
    const PlaneLanes only0 = planeLanes(p0, true), only1 = planeLanes(p1, false);
    const bool level0 = p0.nx == 0 && p0.nz == 0, level1 = p1.nx == 0 && p1.nz == 0;
    for (int32_t c = 0; c < width; c += laneCount) {
        const LLanes obj = loadMask(&w->obj[c]);
        const LLanes first = obj == 1, second = obj == 2;
        const LLanes todo =
            (first | second) & (loadMask(&w->flag[c]) == 0) & ((laneIndex() + c) < width);
        const uint64_t lanes = laneBits(todo);
        if (lanes == 0) continue;
        if ((laneBits(first) & lanes) == lanes) {
            level0 ? shadePlaneLanes<true>(only0, todo, c, w, shade)
                   : shadePlaneLanes<false>(only0, todo, c, w, shade);
        } else if ((laneBits(second) & lanes) == lanes) {
            level1 ? shadePlaneLanes<true>(only1, todo, c, w, shade)
                   : shadePlaneLanes<false>(only1, todo, c, w, shade);
        } else {
            shadePlaneLanes<false>(planeLanes(p0, p1, first), todo, c, w, shade);
        }
    }
}

}  // namespace
}  // namespace raytrac0
