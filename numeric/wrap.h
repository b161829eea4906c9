// 32-bit two's-complement arithmetic that wraps on overflow, as the original's integer
// instructions did. C++ leaves signed overflow undefined, so each operation goes through
// unsigned arithmetic and reads the result back as signed. Right shifts of negative values
// are arithmetic in C++20 and need no helper.
#pragma once

#include <cstdint>

constexpr int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t wrapNeg(int32_t a) {
    return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
}
// n in 0..31.
constexpr int32_t wrapShl(int32_t a, int n) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) << n);
}
// The low 32 bits of the product, read as signed.
constexpr int32_t wrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
// Integer division truncating toward zero; the one overflowing case, INT32_MIN / -1,
// wraps to INT32_MIN as the sum of its parts would. m must not be 0.
constexpr int32_t wrapDiv(int32_t a, int32_t m) {
    return m == -1 ? wrapNeg(a) : a / m;
}
