// The row kernels' plane shading, included by row_kernels_body.h (internal linkage, one
// copy per lane width).
#pragma once

// Continues the body: its lane types and helpers are in scope.
namespace raytrac0 {
namespace {

// The truncations of the ends of a, and the lanes where they are in range and agree.
inline LLanes truncAgrees(Bounded<DLanes> a, DLanes* t) {
    const DLanes lo = lowEnd(a), hi = highEnd(a);
    const LLanes ok = (lo > -1e9) & (hi < 1e9);
    const DLanes t0 = truncated(select(ok, lo, DLanes{})), t1 = truncated(select(ok, hi, DLanes{}));
    *t = t0;
    return ok & (t0 == t1);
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
    const I32Lanes first32 = mask32(first);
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
    DLanes row, column, g;
    LLanes sure = truncAgrees({z.v * p.size, z.e * p.size}, &row) &
                  truncAgrees({x.v * p.size, x.e * p.size}, &column) & ~notExact;
    if constexpr (Level) {
        const DLanes f256 = 256 * (load(&w->uy[c]) * p.ny);
        const LLanes ok = absOf(f256) < 1e9;
        sure &= ok;
        g = truncated(select(ok, f256, DLanes{}));
    } else {
        const Bounded<DLanes> f =
            sum3(load(&w->ux[c]) * p.nx, load(&w->uy[c]) * p.ny, load(&w->uz[c]) * p.nz);
        sure &= truncAgrees(scaled(f, 256), &g);
    }
    storeMask(&w->flag[c], loadMask(&w->flag[c]) | (todo & ~sure));
    // The texels of every lane, with indices masked into the textures; only the lanes done
    // are stored.
    const I32Lanes index = (int32Lanes(row) & p.mask) * p.size32 + (int32Lanes(column) & p.mask);
    const U32Lanes texel = texelsAt(p, index, std::make_index_sequence<laneCount>{});
    // The product wraps as a 32-bit one would.
    const I32Lanes v = (I32Lanes)((U32Lanes)int32Lanes(g) * texel);
    const I32Lanes scaled7 = v >> 7;
    const I32Lanes over = v > 8191;
    const I32Lanes value = (over & 63) | (scaled7 & ~(scaled7 < 0) & ~over);
    const I32Lanes done = mask32(todo & sure);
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
