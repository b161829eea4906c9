// Eight bytes read as one word with byte i in bits 8i to 8i + 7 whatever the machine's byte
// order, so that masks and bit counts over the word name bytes by their address. On a
// little-endian machine the load is a plain one.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace simd {

inline uint64_t loadLittle64(const uint8_t* p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

}  // namespace simd
