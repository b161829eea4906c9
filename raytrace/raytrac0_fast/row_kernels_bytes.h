// The row kernels' last step, the bytes of a chunk's columns, included by
// row_kernels_body.h (internal linkage, one copy per lane width).
#pragma once

// Continues the body: its lane types and helpers are in scope.
namespace raytrac0 {
namespace {

typedef uint64_t U64Lanes __attribute__((vector_size(8 * laneCount)));

// How the mirror codes are told: by the table, as the one mirror's code, or as a range.
enum class Mirrors { table, one, range };

// The lanes whose object is a mirror.
template <Mirrors How>
inline LLanes mirrorLanes(const RowCodes& codes, LLanes obj) {
    if constexpr (How == Mirrors::one) {
        return obj == codes.mirrorLow;
    } else if constexpr (How == Mirrors::range) {
        // mirrorCount is small: the end fits a signed comparison.
        return (obj >= codes.mirrorLow) & (obj < codes.mirrorLow + int64_t(codes.mirrorCount));
    }
    LLanes m;
    for (int i = 0; i < laneCount; ++i) m[i] = -int64_t(codes.mirrorOfCode[obj[i]] != 0);
    return m;
}

// The palette entries of the lanes' objects: one load where the group shows one object
// (most do).
inline U32Lanes paletteLanes(const RowCodes& codes, LLanes obj) {
    const int64_t first = obj[0];
    if (laneBits(obj == first) == (uint64_t{1} << laneCount) - 1) {
        return U32Lanes{} + codes.paletteOfCode[first];
    }
    U32Lanes palette;
    for (int i = 0; i < laneCount; ++i) palette[i] = codes.paletteOfCode[obj[i]];
    return palette;
}

// The low bytes of the lanes into out.
inline void storeBytes(uint8_t* out, U32Lanes v) {
#if defined(RAYTRAC0_AVX2)
    const __m128i bytes = _mm_shuffle_epi8(
        (__m128i)v, _mm_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
    const uint32_t word = uint32_t(_mm_cvtsi128_si32(bytes));
    std::memcpy(out, &word, sizeof word);
#else
    for (int i = 0; i < laneCount; ++i) out[i] = uint8_t(v[i]);
#endif
}

// The group at column c, its lanes from `lanes` on beyond the chunk (Tail): bytes into out,
// events appended at *n, and the plain background lanes subtracted from *none.
template <Mirrors How, bool Tail>
inline void rowBytesGroup(const RowCodes& codes, uint8_t background, int32_t c, int32_t lanes,
                          int32_t base, const RowArrays* w, const int32_t* shade, uint8_t* out,
                          int32_t* events, size_t* n, LLanes* none) {
    const LLanes obj = loadMask(&w->obj[c]);
    LLanes flagged = loadMask(&w->flag[c]) != 0;
    LLanes noHit = obj == 0;
    if constexpr (Tail) {
        const LLanes inRow = laneIndex() < lanes;
        flagged &= inRow;
        noHit &= inRow;
    }
    I32Lanes s;
    std::memcpy(&s, &shade[c], sizeof s);
    const I32Lanes over = s > 63;
    const U32Lanes limited = (U32Lanes)((s & ~over) | (over & 63));
    const U32Lanes palette = paletteLanes(codes, obj);
    const U32Lanes noHit32 = (U32Lanes)narrowMask(obj == 0);
    const U32Lanes value = (noHit32 & background) | (~noHit32 & (palette + limited));
    if constexpr (Tail) {
        for (int i = 0; i < lanes; ++i) out[c + i] = uint8_t(value[i]);
    } else {
        storeBytes(&out[c], value);
    }
    *none += noHit & ~flagged;  // -1 a lane
    LLanes event = flagged | mirrorLanes<How>(codes, obj);
    if constexpr (Tail) event &= laneIndex() < lanes;
    const uint64_t bits = laneBits(event);
    if (bits != 0) {
        for (int i = 0; i < laneCount; ++i) {
            events[*n] = base + c + i;
            *n += (bits >> i) & 1;
        }
    }
}

template <Mirrors How>
size_t rowBytesOf(const RowCodes& codes, uint8_t background, int32_t width, int32_t base,
                  const RowArrays* w, const int32_t* shade, uint8_t* out, int32_t* events,
                  uint64_t* backgrounds) {
    size_t n = 0;
    LLanes none = LLanes{};
    int32_t c = 0;
    for (; c + laneCount <= width; c += laneCount) {
        rowBytesGroup<How, false>(codes, background, c, laneCount, base, w, shade, out, events, &n,
                                  &none);
    }
    if (c < width) {
        rowBytesGroup<How, true>(codes, background, c, width - c, base, w, shade, out, events, &n,
                                 &none);
    }
    int64_t count = 0;
    for (int i = 0; i < laneCount; ++i) count -= none[i];
    *backgrounds += uint64_t(count);
    return n;
}

// Every column's byte as a plain pixel shows it (background, or the family's entry plus
// the shade limited to 63), a lane group at a time; the columns that the caller writes
// again (flagged, or a mirror's) listed in order, as base + column.
size_t kernelRowBytes(const RowCodes* codes, uint8_t background, int32_t width, int32_t base,
                      const RowArrays* arrays, const int32_t* shade, uint8_t* out, int32_t* events,
                      uint64_t* backgrounds) {
    const RowArrays local = *arrays;  // see localArrays
    const uint64_t count = codes->mirrorCount;
    if (count == 1) {
        return rowBytesOf<Mirrors::one>(*codes, background, width, base, &local, shade, out, events,
                                        backgrounds);
    }
    if (count != 0) {
        return rowBytesOf<Mirrors::range>(*codes, background, width, base, &local, shade, out,
                                          events, backgrounds);
    }
    return rowBytesOf<Mirrors::table>(*codes, background, width, base, &local, shade, out, events,
                                      backgrounds);
}

}  // namespace
}  // namespace raytrac0
