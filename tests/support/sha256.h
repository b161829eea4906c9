// SHA-256 (FIPS 180-4), for tests that pin data by a digest a person can check with
// sha256sum. Self-contained, so the same tests build for every target.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace support {

class Sha256 {
  public:
    Sha256();
    void update(std::span<const uint8_t> bytes);
    // The digest of everything given so far, as 64 lower-case hex digits; the object is
    // spent afterwards.
    std::string hexDigest();

  private:
    void compress(const uint8_t* block);

    std::array<uint32_t, 8> state_;
    std::array<uint8_t, 64> block_{};
    size_t used_ = 0;  // bytes waiting in block_
    uint64_t totalBytes_ = 0;
};

std::string sha256Hex(std::span<const uint8_t> bytes);

}  // namespace support
