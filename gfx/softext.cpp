#include "gfx/softext.h"

#include <bit>
#include <cmath>

namespace {

constexpr uint64_t topBit = uint64_t{1} << 63;

// A 128-bit magnitude hi x 2^64 + lo, plus a sticky flag for any non-zero bits below lo.
struct Wide {
    uint64_t hi = 0;
    uint64_t lo = 0;
    bool sticky = false;
};

// Rounds (w x 2^e) to a 64-bit significand, nearest even. The top set bit of w must lie
// at or above bit 64 + 1 whenever sticky is set, which every caller below guarantees.
SoftExt roundWide(bool neg, int32_t e, Wide w) {
    SoftExt r;
    if (w.hi == 0 && w.lo == 0) return r;  // exact zero
    if (w.hi == 0) {
        w.hi = w.lo;
        w.lo = 0;
        e -= 64;
    }
    const int lz = std::countl_zero(w.hi);
    if (lz > 0) {
        w.hi = (w.hi << lz) | (w.lo >> (64 - lz));
        w.lo <<= lz;
        e -= lz;
    }
    const bool roundBit = (w.lo & topBit) != 0;
    const bool rest = (w.lo << 1) != 0 || w.sticky;
    uint64_t mant = w.hi;
    int32_t exp = e + 64;
    if (roundBit && (rest || (mant & 1))) {
        ++mant;
        if (mant == 0) {  // carried out of the top: 2^64
            mant = topBit;
            ++exp;
        }
    }
    r.neg = neg;
    r.exp = exp;
    r.mant = mant;
    return r;
}

// 64 x 64 -> 128-bit product from 32-bit halves.
Wide multiply(uint64_t a, uint64_t b) {
    const uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32;
    const uint64_t b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    Wide w;
    w.lo = (middle << 32) | (p00 & 0xFFFFFFFFu);
    w.hi = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
    return w;
}

// |a| >= |b|, both non-zero.
bool magnitudeAtLeast(const SoftExt& a, const SoftExt& b) {
    if (a.exp != b.exp) return a.exp > b.exp;
    return a.mant >= b.mant;
}

}  // namespace

SoftExt::SoftExt(int64_t v) {
    if (v == 0) return;
    neg = v < 0;
    const uint64_t m = neg ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    const int lz = std::countl_zero(m);
    mant = m << lz;
    exp = -lz;
}

SoftExt operator+(const SoftExt& x, const SoftExt& y) {
    if (x.mant == 0) return y;
    if (y.mant == 0) return x;
    const bool swap = !magnitudeAtLeast(x, y);
    const SoftExt& a = swap ? y : x;  // the larger magnitude
    const SoftExt& b = swap ? x : y;

    // Both as 128-bit magnitudes scaled by 2^(a.exp - 64); b shifted right into place.
    Wide wa{a.mant, 0, false};
    Wide wb{b.mant, 0, false};
    const int64_t d = int64_t{a.exp} - b.exp;
    if (d >= 128) {
        wb = {0, 0, true};
    } else if (d >= 64) {
        const int s = static_cast<int>(d - 64);
        wb.sticky = s > 0 && (b.mant << (64 - s)) != 0;
        wb.lo = s > 0 ? b.mant >> s : b.mant;
        wb.hi = 0;
    } else if (d > 0) {
        const int s = static_cast<int>(d);
        wb.lo = b.mant << (64 - s);
        wb.hi = b.mant >> s;
    }
    const int32_t e = a.exp - 64;

    Wide r;
    if (a.neg == b.neg) {
        r.lo = wa.lo + wb.lo;
        const uint64_t carry = r.lo < wa.lo ? 1 : 0;
        r.hi = wa.hi + wb.hi + carry;
        r.sticky = wb.sticky;
        const bool overflow = r.hi < wa.hi || (carry && r.hi == wa.hi);
        if (overflow) {  // the sum reached 2^128: shift one place right
            r.sticky = r.sticky || (r.lo & 1);
            r.lo = (r.lo >> 1) | (r.hi << 63);
            r.hi = (r.hi >> 1) | topBit;
            return roundWide(a.neg, e + 1, r);
        }
        return roundWide(a.neg, e, r);
    }

    // a - b - (sticky part of b): borrow one unit and keep the remainder (between 0 and 1
    // unit) as the sticky flag. A sticky b is at least 64 places down, so the difference
    // keeps its top bit within the first two places of hi.
    uint64_t blo = wb.lo;
    uint64_t bhi = wb.hi;
    if (wb.sticky) {
        if (++blo == 0) ++bhi;
    }
    r.lo = wa.lo - blo;
    const uint64_t borrow = wa.lo < blo ? 1 : 0;
    r.hi = wa.hi - bhi - borrow;
    r.sticky = wb.sticky;
    return roundWide(a.neg, e, r);
}

SoftExt operator*(const SoftExt& a, const SoftExt& b) {
    if (a.mant == 0 || b.mant == 0) return SoftExt{};
    // The product of two normalised significands lies at bit 126 or 127.
    return roundWide(a.neg != b.neg, a.exp + b.exp, multiply(a.mant, b.mant));
}

SoftExt operator/(const SoftExt& a, const SoftExt& b) {
    if (a.mant == 0 || b.mant == 0) return SoftExt{};
    // Restoring division, one quotient bit per step: 66 bits of a.mant / b.mant (which lies
    // between 1/2 and 2), the first of weight 1, so at least 65 of them are significant.
    // The remainder's bits are the sticky flag.
    uint64_t rem = a.mant;
    bool remHigh = false;  // bit 64 of the remainder
    Wide q;
    for (int i = 0; i < 66; ++i) {
        const bool bit = remHigh || rem >= b.mant;
        if (bit) rem -= b.mant;  // wraps back below 2^64 when remHigh was set
        q.hi = (q.hi << 1) | (q.lo >> 63);
        q.lo = (q.lo << 1) | (bit ? 1 : 0);
        remHigh = (rem & topBit) != 0;
        rem <<= 1;
    }
    q.sticky = rem != 0 || remHigh;
    return roundWide(a.neg != b.neg, a.exp - b.exp - 65, q);
}

std::optional<int64_t> truncToInt64(const SoftExt& v) {
    if (v.mant == 0) return 0;
    if (v.exp >= 0) {
        // |v| is at least 2^63: only -2^63 itself fits.
        if (v.neg && v.exp == 0 && v.mant == topBit) return INT64_MIN;
        return std::nullopt;
    }
    if (v.exp <= -64) return 0;
    const uint64_t m = v.mant >> -v.exp;
    const auto magnitude = static_cast<int64_t>(m);  // below 2^63 since exp < 0
    return v.neg ? -magnitude : magnitude;
}

long double toLongDouble(const SoftExt& v) {
    if (v.mant == 0) return 0.0L;
    const long double m = std::ldexp(static_cast<long double>(v.mant), v.exp);
    return v.neg ? -m : m;
}
