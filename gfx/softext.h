// A software binary floating-point number with a 64-bit significand, rounding to nearest
// even: the palette ramps' arithmetic for platforms whose long double is not the 80-bit
// extended format. Only what the ramps need: exact conversion from a 64-bit integer,
// addition, multiplication, division and truncation toward zero. Exponents are unbounded
// for the ramps' purposes (no overflow, underflow, infinities or not-a-numbers); a
// division by zero gives zero, so callers must not rely on it.
#pragma once

#include <cstdint>
#include <optional>

struct SoftExt {
    // value = (neg ? -1 : 1) x mant x 2^exp; mant has its top bit set, or is 0 for zero.
    bool neg = false;
    int32_t exp = 0;
    uint64_t mant = 0;

    SoftExt() = default;
    explicit SoftExt(int64_t v);
};

SoftExt operator+(const SoftExt& a, const SoftExt& b);
SoftExt operator*(const SoftExt& a, const SoftExt& b);
SoftExt operator/(const SoftExt& a, const SoftExt& b);
inline SoftExt& operator+=(SoftExt& a, const SoftExt& b) {
    return a = a + b;
}

// The value truncated toward zero, or nothing when it lies outside the 64-bit range.
std::optional<int64_t> truncToInt64(const SoftExt& v);
// The exact value as long double (tests on machines where that format holds it).
long double toLongDouble(const SoftExt& v);
