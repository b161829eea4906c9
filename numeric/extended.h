// The one extended-precision real of the program: a 64-bit significand, a 15-bit exponent,
// round-to-nearest-even, exceptions masked (x / 0 is an infinity, an invalid operation a
// not-a-number), with subnormals and overflow to infinity as the x87 has them.
//
// Extended is the x87 long double where the compiler has it (x86, unless the build asks for
// RAYDEMO_SOFT_EXTENDED) and SoftExtended everywhere else, e.g. WebAssembly and AArch64,
// whose long double is a 128-bit format that would round differently. The two give the same
// bits for every operation defined here; the tests hold them equal.
//
// Code written for Extended uses the operators, the casts to float and double, and the free
// functions below (squareRoot, isNaN, truncToInt32), never the std:: maths functions.
#pragma once

#include <bit>
#include <cfloat>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

// Each float and double operation rounds to its own type (no wider intermediates, as x87
// maths gives 32-bit x86 without -msse2 -mfpmath=sse): every picture depends on it.
static_assert(FLT_EVAL_METHOD == 0, "float and double must be evaluated in their own precision");

#if (defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384
#define RAYDEMO_X87_LONG_DOUBLE 1  // this compiler's long double is the x87 format
#endif

// The software type needs unsigned __int128; where the compiler has none (32-bit x86), the
// x87's own type is the only one.
#ifdef __SIZEOF_INT128__
#define RAYDEMO_HAS_SOFT_EXTENDED 1

// A software real in the x87 extended format: the same 80 bits, the same rounding.
struct SoftExtended {
    uint64_t mant = 0;     // significand with its explicit integer bit (bit 63)
    uint16_t signExp = 0;  // sign (bit 15), then the exponent biased by 16383

    constexpr SoftExtended() = default;
    // Exact conversions, implicit as for long double.
    SoftExtended(float v);   // NOLINT(google-explicit-constructor)
    SoftExtended(double v);  // NOLINT(google-explicit-constructor)
    template <std::integral I>
    SoftExtended(I v);  // NOLINT(google-explicit-constructor)

    // Rounded to nearest even, with the target's subnormals, overflow and infinities.
    explicit operator float() const;
    explicit operator double() const;

    static constexpr SoftExtended fromBits(uint16_t signExp, uint64_t mant) {
        SoftExtended r;
        r.signExp = signExp;
        r.mant = mant;
        return r;
    }
};

namespace softext {

// The hot operations are forced inline: as calls they cost as much as their work.
#define RAYDEMO_SOFTEXT_INLINE inline __attribute__((always_inline))

using u128 = unsigned __int128;
constexpr int exponentBias = 16383;
constexpr uint16_t maxExp = 0x7FFF;
constexpr uint64_t topBit = uint64_t{1} << 63;

inline bool negative(const SoftExtended& v) {
    return (v.signExp >> 15) != 0;
}
inline int biased(const SoftExtended& v) {
    return v.signExp & maxExp;
}
inline bool special(const SoftExtended& v) {  // infinity or not-a-number
    return biased(v) == maxExp;
}
inline bool nan(const SoftExtended& v) {
    return special(v) && (v.mant << 1) != 0;
}
inline bool zero(const SoftExtended& v) {
    return v.mant == 0 && biased(v) == 0;
}
inline SoftExtended signedZero(bool neg) {
    return SoftExtended::fromBits(neg ? 0x8000 : 0, 0);
}
inline SoftExtended infinity(bool neg) {
    return SoftExtended::fromBits(static_cast<uint16_t>((neg ? 0x8000 : 0) | maxExp), topBit);
}
// The x87's "real indefinite", the result of every invalid operation.
inline SoftExtended defaultNaN() {
    return SoftExtended::fromBits(0xFFFF, 0xC000000000000000u);
}
inline SoftExtended quieted(SoftExtended v) {
    v.mant |= uint64_t{1} << 62;
    return v;
}
// The x87 hands on a not-a-number operand (quieted); of two, the larger significand.
inline SoftExtended propagate(const SoftExtended& a, const SoftExtended& b) {
    if (nan(a) && nan(b)) {
        const uint64_t ma = a.mant << 1, mb = b.mant << 1;
        if (ma != mb) return quieted(ma > mb ? a : b);
        return quieted(negative(a) ? b : a);
    }
    return quieted(nan(a) ? a : b);
}

// The exponent of the significand's bit 0: a finite value is mant x 2^exponent.
inline int32_t exponent(const SoftExtended& v) {
    const int e = biased(v);
    return (e == 0 ? 1 : e) - exponentBias - 63;
}

// The bits of a float or double (std::bit_cast is missing from some libraries in use).
template <typename To, typename From>
To bitsOf(From v) {
    static_assert(sizeof(To) == sizeof(From));
    To r;
    std::memcpy(&r, &v, sizeof r);
    return r;
}

inline int clz128(u128 v) {
    const auto hi = static_cast<uint64_t>(v >> 64);
    return hi != 0 ? std::countl_zero(hi) : 64 + std::countl_zero(static_cast<uint64_t>(v));
}

// (sig + s) x 2^e rounded to the format, where 0 < s < 1 if sticky, else s = 0. A sticky
// sig must have its top bit at bit 66 or above, so the rounding sees all its dropped bits.
inline SoftExtended pack(bool neg, int32_t e, u128 sig, bool sticky) {
    if (sig == 0) return signedZero(neg);
    const int lz = clz128(sig);
    sig <<= lz;
    e -= lz;
    int32_t exp = e + 127 + exponentBias;  // biased exponent of the top bit
    int shift = 64;                        // bits dropped
    if (exp < 1) {                         // subnormal: fewer bits kept
        shift += 1 - exp;
        exp = 0;
    }
    uint64_t q;
    bool up;
    if (shift >= 129) {
        q = 0;
        up = false;  // below half the smallest subnormal
    } else if (shift == 128) {
        q = 0;
        up = (sig << 1) != 0 || sticky;  // the top bit is the round bit: above half rounds up
    } else {
        q = static_cast<uint64_t>(sig >> shift);
        const u128 dropped = sig << (128 - shift);
        const u128 half = u128{1} << 127;
        up = dropped > half || (dropped == half && (sticky || (q & 1)));
    }
    if (up) {
        ++q;
        if (q == 0) {  // carried out of the top
            q = topBit;
            ++exp;
        }
    }
    if (exp == 0 && (q & topBit)) exp = 1;  // a subnormal rounded up to the smallest normal
    if (exp >= maxExp) return infinity(neg);
    return SoftExtended::fromBits(static_cast<uint16_t>((neg ? 0x8000 : 0) | exp), q);
}

// |a| compared with |b|, both finite: -1, 0 or 1.
RAYDEMO_SOFTEXT_INLINE int compareMagnitude(const SoftExtended& a, const SoftExtended& b) {
    const int ea = biased(a), eb = biased(b);
    if (ea != eb) return ea < eb ? -1 : 1;
    if (a.mant != b.mant) return a.mant < b.mant ? -1 : 1;
    return 0;
}

inline SoftExtended add(const SoftExtended& x, const SoftExtended& y, bool negateY) {
    const bool nx = negative(x), ny = negative(y) != negateY;
    if (special(x) || special(y)) {
        if (nan(x) || nan(y)) return propagate(x, y);
        if (special(x) && special(y)) return nx == ny ? x : defaultNaN();
        return special(x) ? x : infinity(ny);
    }
    if (zero(y)) return zero(x) ? signedZero(nx && ny) : x;
    if (zero(x))
        return SoftExtended::fromBits(static_cast<uint16_t>(y.signExp ^ (negateY ? 0x8000 : 0)),
                                      y.mant);

    const bool swap = compareMagnitude(x, y) < 0;
    const SoftExtended& a = swap ? y : x;  // the larger magnitude
    const SoftExtended& b = swap ? x : y;
    const bool na = swap ? ny : nx, nb = swap ? nx : ny;
    const int32_t ea = exponent(a);
    const int32_t d = ea - exponent(b);

    // Both scaled by 2^(ea - 64): a in the upper half, b shifted right into place.
    const u128 wa = u128{a.mant} << 64;
    u128 wb = 0;
    bool sticky = false;
    if (d < 128) {
        wb = (u128{b.mant} << 64) >> d;
        sticky = d > 64 && (b.mant & ((uint64_t{1} << (d - 64)) - 1)) != 0;
    } else {
        sticky = true;
    }
    int32_t e = ea - 64;
    if (na == nb) {
        u128 s = wa + wb;
        if (s < wa) {  // carried past bit 127: one place right
            sticky = sticky || (s & 1);
            s = (s >> 1) | (u128{1} << 127);
            ++e;
        }
        return pack(na, e, s, sticky);
    }
    // With sticky, b is wb plus a fraction of a unit: take one unit more and keep the
    // remaining fraction as sticky. Sticky means d > 64, so the difference keeps its top
    // bit at 126 or 127.
    const u128 s = wa - wb - (sticky ? 1 : 0);
    if (s == 0 && !sticky) return signedZero(false);
    return pack(na, e, s, sticky);
}

// Products with a special, zero or subnormal operand, or a result outside the normal range.
__attribute__((noinline)) inline SoftExtended multiplyRare(const SoftExtended& a,
                                                           const SoftExtended& b) {
    const bool neg = negative(a) != negative(b);
    if (special(a) || special(b)) {
        if (nan(a) || nan(b)) return propagate(a, b);
        if (zero(a) || zero(b)) return defaultNaN();  // infinity x 0
        return infinity(neg);
    }
    if (zero(a) || zero(b)) return signedZero(neg);
    return pack(neg, exponent(a) + exponent(b), u128{a.mant} * b.mant, false);
}

RAYDEMO_SOFTEXT_INLINE SoftExtended multiply(const SoftExtended& a, const SoftExtended& b) {
    const bool neg = negative(a) != negative(b);
    const int ea = biased(a), eb = biased(b);
    if (ea - 1u < maxExp - 1u && eb - 1u < maxExp - 1u) {
        // Both normal, the usual case: the product's top bit is at 126 or 127. A result
        // that leaves the normal range takes the general path below.
        u128 p = u128{a.mant} * b.mant;
        int32_t exp = ea + eb - exponentBias + 1;
        if (!(p >> 127)) {
            p <<= 1;
            --exp;
        }
        auto q = static_cast<uint64_t>(p >> 64);
        const auto low = static_cast<uint64_t>(p);
        if (low > topBit || (low == topBit && (q & 1))) {
            if (++q == 0) {
                q = topBit;
                ++exp;
            }
        }
        if (exp >= 1 && exp < maxExp) {
            return SoftExtended::fromBits(static_cast<uint16_t>((neg ? 0x8000 : 0) | exp), q);
        }
    }
    return multiplyRare(a, b);
}

// A finite non-zero significand shifted to bit 63, its exponent adjusted.
inline void normalise(const SoftExtended& v, uint64_t* m, int32_t* e) {
    const int lz = std::countl_zero(v.mant);
    *m = v.mant << lz;
    *e = exponent(v) - lz;
}

inline SoftExtended divide(const SoftExtended& a, const SoftExtended& b) {
    const bool neg = negative(a) != negative(b);
    if (special(a) || special(b)) {
        if (nan(a) || nan(b)) return propagate(a, b);
        if (special(a) && special(b)) return defaultNaN();  // infinity / infinity
        return special(a) ? infinity(neg) : signedZero(neg);
    }
    if (zero(b)) return zero(a) ? defaultNaN() : infinity(neg);
    if (zero(a)) return signedZero(neg);
    uint64_t ma, mb;
    int32_t ea, eb;
    normalise(a, &ma, &ea);
    normalise(b, &mb, &eb);
    // A 128-bit quotient in two 64-bit steps, its top bit at 127, the remainder sticky.
    const int s = ma >= mb ? 63 : 64;
    const u128 n = u128{ma} << s;
    const u128 q1 = n / mb;
    const u128 r1 = n % mb;
    const u128 n2 = r1 << 64;
    const u128 q2 = n2 / mb;
    const bool sticky = n2 % mb != 0;
    return pack(neg, ea - eb - s - 64, (q1 << 64) | q2, sticky);
}

// floor(sqrt(m)) for m below 2^128.
inline uint64_t isqrt128(u128 m) {
    const double estimate = std::sqrt(static_cast<double>(m));
    uint64_t r = estimate >= 0x1p64 ? ~uint64_t{0} : static_cast<uint64_t>(estimate);
    if (r == 0) r = 1;
    // One Newton step from a 53-bit estimate, then at most a few unit corrections.
    u128 next = (u128{r} + m / r) >> 1;
    r = next > ~uint64_t{0} ? ~uint64_t{0} : static_cast<uint64_t>(next);
    while (u128{r} * r > m) --r;
    while (r != ~uint64_t{0} && m - u128{r} * r > 2 * u128{r}) ++r;  // (r + 1)^2 <= m
    return r;
}

inline SoftExtended squareRoot(const SoftExtended& v) {
    if (nan(v)) return quieted(v);
    if (zero(v)) return v;
    if (negative(v)) return defaultNaN();
    if (special(v)) return v;  // +infinity
    uint64_t m;
    int32_t e;
    normalise(v, &m, &e);
    // m << s lies in [2^126, 2^128) with e - s even; its root has 64 bits.
    const int s = ((e - 63) & 1) ? 64 : 63;
    const u128 big = u128{m} << s;
    const uint64_t r = isqrt128(big);
    const u128 rem = big - u128{r} * r;
    // The root is never a half-integer: it lies above r + 1/2 exactly when rem > r.
    const u128 low = rem > r ? (u128{1} << 63) + 1 : (rem != 0 ? 1 : 0);
    return pack(false, (e - s) / 2 - 64, (u128{r} << 64) | low, false);
}

// -1, 0, 1, or 2 where either is not a number.
RAYDEMO_SOFTEXT_INLINE int compare(const SoftExtended& a, const SoftExtended& b) {
    if (nan(a) || nan(b)) return 2;
    if (zero(a) && zero(b)) return 0;
    const bool na = negative(a), nb = negative(b);
    if (na != nb) return na ? -1 : 1;
    const int m = compareMagnitude(a, b);
    return na ? -m : m;
}

// A binary format of p significand bits whose smallest normal exponent is minExp, from
// the exact value, rounded to nearest even; T is float or double.
template <typename T>
T narrow(const SoftExtended& v) {
    constexpr int p = std::numeric_limits<T>::digits;
    constexpr int minExp = std::numeric_limits<T>::min_exponent - 1;
    const bool neg = negative(v);
    if (special(v)) {
        if (!nan(v))
            return neg ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
        return neg ? -std::numeric_limits<T>::quiet_NaN() : std::numeric_limits<T>::quiet_NaN();
    }
    if (zero(v)) return neg ? -T(0) : T(0);
    uint64_t m;
    int32_t e;
    normalise(v, &m, &e);
    const int32_t top = e + 63;
    int shift = 64 - p;
    if (top < minExp) shift += minExp - top;  // subnormal in the target
    if (shift > 65) shift = 65;
    uint64_t q = 0;
    if (shift < 65) {  // at 65 the value is below half the smallest subnormal: zero
        q = shift >= 64 ? 0 : m >> shift;
        const u128 dropped = u128{m} << (128 - shift);
        const u128 half = u128{1} << 127;
        if (dropped > half || (dropped == half && (q & 1))) ++q;
    }
    // q has at most p + 1 bits and its exponent is in range, or the result overflows:
    // the scaling is exact either way.
    const T r = std::ldexp(static_cast<T>(q), e + shift);
    return neg ? -r : r;
}

template <typename Bits, int fracBits, int expBits>
RAYDEMO_SOFTEXT_INLINE SoftExtended widen(Bits bits) {
    constexpr int bias = (1 << (expBits - 1)) - 1;
    constexpr Bits fracMask = (Bits{1} << fracBits) - 1;
    const bool neg = (bits >> (fracBits + expBits)) != 0;
    const int e = static_cast<int>((bits >> fracBits) & ((1u << expBits) - 1));
    const uint64_t frac = bits & fracMask;
    const uint16_t sign = neg ? 0x8000 : 0;
    if (e == (1 << expBits) - 1) {  // infinity or not-a-number: the fraction moves up
        return SoftExtended::fromBits(static_cast<uint16_t>(sign | maxExp),
                                      topBit | (frac << (63 - fracBits)));
    }
    if (e == 0) {
        if (frac == 0) return signedZero(neg);
        const int lz = std::countl_zero(frac);  // subnormal: normal in the wider format
        const int exp = exponentBias + (1 - bias) - (lz - (63 - fracBits));
        return SoftExtended::fromBits(static_cast<uint16_t>(sign | exp), frac << lz);
    }
    return SoftExtended::fromBits(static_cast<uint16_t>(sign | (e - bias + exponentBias)),
                                  topBit | (frac << (63 - fracBits)));
}

inline SoftExtended fromMagnitude(bool neg, uint64_t m) {
    if (m == 0) return signedZero(false);
    const int lz = std::countl_zero(m);
    return SoftExtended::fromBits(
        static_cast<uint16_t>((neg ? 0x8000 : 0) | (exponentBias + 63 - lz)), m << lz);
}

}  // namespace softext

// The format's limits, as std::numeric_limits<long double> gives them on the x87.
namespace std {
template <>
class numeric_limits<SoftExtended> {
  public:
    static constexpr bool is_specialized = true;
    static constexpr bool is_signed = true;
    static constexpr bool is_integer = false;
    static constexpr bool is_exact = false;
    static constexpr bool has_infinity = true;
    static constexpr bool has_quiet_NaN = true;
    static constexpr bool is_iec559 = true;
    static constexpr float_round_style round_style = round_to_nearest;
    static constexpr int radix = 2;
    static constexpr int digits = 64;
    static constexpr int min_exponent = -16381;
    static constexpr int max_exponent = 16384;
    static constexpr SoftExtended min() { return SoftExtended::fromBits(1, softext::topBit); }
    static constexpr SoftExtended max() { return SoftExtended::fromBits(0x7FFE, ~uint64_t{0}); }
    static constexpr SoftExtended lowest() { return SoftExtended::fromBits(0xFFFE, ~uint64_t{0}); }
    static constexpr SoftExtended epsilon() {
        return SoftExtended::fromBits(16383 - 63, softext::topBit);
    }
    static constexpr SoftExtended denorm_min() { return SoftExtended::fromBits(0, 1); }
    static constexpr SoftExtended infinity() {
        return SoftExtended::fromBits(0x7FFF, softext::topBit);
    }
    static constexpr SoftExtended quiet_NaN() {
        return SoftExtended::fromBits(0x7FFF, 0xC000000000000000u);
    }
};
}  // namespace std

inline SoftExtended::SoftExtended(float v)
    : SoftExtended(softext::widen<uint32_t, 23, 8>(softext::bitsOf<uint32_t>(v))) {}
inline SoftExtended::SoftExtended(double v)
    : SoftExtended(softext::widen<uint64_t, 52, 11>(softext::bitsOf<uint64_t>(v))) {}
template <std::integral I>
SoftExtended::SoftExtended(I v) {
    static_assert(sizeof(I) <= 8, "wider integers do not fit the significand");
    if constexpr (std::is_signed_v<I>) {
        const auto u = static_cast<uint64_t>(static_cast<int64_t>(v));
        *this = softext::fromMagnitude(v < 0, v < 0 ? uint64_t{0} - u : u);
    } else {
        *this = softext::fromMagnitude(false, static_cast<uint64_t>(v));
    }
}
inline SoftExtended::operator float() const {
    return softext::narrow<float>(*this);
}
inline SoftExtended::operator double() const {
    return softext::narrow<double>(*this);
}

RAYDEMO_SOFTEXT_INLINE SoftExtended operator+(const SoftExtended& a, const SoftExtended& b) {
    return softext::add(a, b, false);
}
RAYDEMO_SOFTEXT_INLINE SoftExtended operator-(const SoftExtended& a, const SoftExtended& b) {
    return softext::add(a, b, true);
}
RAYDEMO_SOFTEXT_INLINE SoftExtended operator*(const SoftExtended& a, const SoftExtended& b) {
    return softext::multiply(a, b);
}
inline SoftExtended operator/(const SoftExtended& a, const SoftExtended& b) {
    return softext::divide(a, b);
}
inline SoftExtended operator-(const SoftExtended& a) {
    return SoftExtended::fromBits(static_cast<uint16_t>(a.signExp ^ 0x8000), a.mant);
}
inline SoftExtended& operator+=(SoftExtended& a, const SoftExtended& b) {
    return a = a + b;
}
inline SoftExtended& operator-=(SoftExtended& a, const SoftExtended& b) {
    return a = a - b;
}
inline SoftExtended& operator*=(SoftExtended& a, const SoftExtended& b) {
    return a = a * b;
}
inline SoftExtended& operator/=(SoftExtended& a, const SoftExtended& b) {
    return a = a / b;
}
RAYDEMO_SOFTEXT_INLINE bool operator==(const SoftExtended& a, const SoftExtended& b) {
    return softext::compare(a, b) == 0;
}
RAYDEMO_SOFTEXT_INLINE bool operator<(const SoftExtended& a, const SoftExtended& b) {
    return softext::compare(a, b) == -1;
}
RAYDEMO_SOFTEXT_INLINE bool operator>(const SoftExtended& a, const SoftExtended& b) {
    return softext::compare(a, b) == 1;
}
inline bool operator<=(const SoftExtended& a, const SoftExtended& b) {
    const int c = softext::compare(a, b);
    return c == -1 || c == 0;
}
inline bool operator>=(const SoftExtended& a, const SoftExtended& b) {
    const int c = softext::compare(a, b);
    return c == 1 || c == 0;
}

inline SoftExtended squareRoot(const SoftExtended& v) {
    return softext::squareRoot(v);
}
inline bool isNaN(const SoftExtended& v) {
    return softext::nan(v);
}
// Truncated toward zero as the x87 stores a 32-bit integer: 0x80000000 (the "integer
// indefinite") for a value outside the 32-bit range or not a number.
inline int32_t truncToInt32(const SoftExtended& v) {
    constexpr int32_t indefinite = std::numeric_limits<int32_t>::min();
    if (softext::special(v)) return indefinite;
    const int e = softext::biased(v) - softext::exponentBias;  // exponent of bit 63
    if (e < 0) return 0;
    if (e > 31) return indefinite;
    const uint64_t magnitude = v.mant >> (63 - e);
    if (softext::negative(v)) {
        if (magnitude > uint64_t{1} << 31) return indefinite;
        return static_cast<int32_t>(uint32_t{0} - static_cast<uint32_t>(magnitude));
    }
    if (magnitude > uint64_t{INT32_MAX}) return indefinite;
    return static_cast<int32_t>(magnitude);
}
#endif  // RAYDEMO_HAS_SOFT_EXTENDED

#ifdef RAYDEMO_X87_LONG_DOUBLE
// The hardware type, and what code written for Extended calls on it.
namespace softext {
struct X87Bits {
    uint64_t mant;
    uint16_t signExp;
    unsigned char padding[sizeof(long double) - 10];
};
static_assert(std::bit_cast<X87Bits>(1.0L).mant == uint64_t{1} << 63 &&
                  std::bit_cast<X87Bits>(-2.0L).signExp == 0xC000,
              "long double is not laid out in the x87 format");
}  // namespace softext

inline long double squareRoot(long double v) {
    return std::sqrt(v);
}
inline bool isNaN(long double v) {
    return std::isnan(v);
}
// Through the nearest double and an SSE truncation, which avoids switching the x87 rounding
// mode: a nearest double that is not an integer lies between the same two integers as v
// (an integer between them would be nearer), so only an integral one needs the exact look.
inline int32_t truncToInt32(long double v) {
    if (!(v > -2147483649.0L && v < 2147483648.0L)) return std::numeric_limits<int32_t>::min();
    const double d = static_cast<double>(v);
    int64_t i = static_cast<int64_t>(d);
    if (static_cast<double>(i) == d) {
        if (v >= 0) {
            if (static_cast<long double>(i) > v) --i;
        } else if (static_cast<long double>(i) < v) {
            ++i;
        }
    }
    return static_cast<int32_t>(i);
}

// The same 80 bits in the other type (tests and tools on x86).
#ifdef RAYDEMO_HAS_SOFT_EXTENDED
inline long double toLongDouble(const SoftExtended& v) {
    softext::X87Bits b{};
    b.mant = v.mant;
    b.signExp = v.signExp;
    return std::bit_cast<long double>(b);
}
inline SoftExtended toSoftExtended(long double v) {
    const auto b = std::bit_cast<softext::X87Bits>(v);
    return SoftExtended::fromBits(b.signExp, b.mant);
}
#endif
#endif

#if defined(RAYDEMO_X87_LONG_DOUBLE) && !defined(RAYDEMO_SOFT_EXTENDED)
using Extended = long double;
#else
#if (defined(__x86_64__) || defined(__i386__)) && !defined(RAYDEMO_SOFT_EXTENDED)
#error "long double is not the x87 format here: build with -DRAYDEMO_SOFT_EXTENDED=ON"
#endif
#ifndef RAYDEMO_HAS_SOFT_EXTENDED
#error "the software extended type needs unsigned __int128"
#endif
using Extended = SoftExtended;
#endif

// True where Extended is computed in software.
constexpr bool softExtended = !std::is_same_v<Extended, long double>;
