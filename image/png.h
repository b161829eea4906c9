// PNG files of pictures and palettes, written through an OutputFile (whole or not at all;
// see output_file.h), and read back for tests and tools.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image/output_file.h"

namespace image {

// A 6-bit DAC value as 8 bits: the top bits repeat into the low ones, so 63 becomes 255.
constexpr uint8_t expandDac(uint8_t v) {
    return static_cast<uint8_t>((v << 2) | (v >> 4));
}

// Pixel shape for the pHYs chunk: x wide to y tall; {0, 0} writes none.
struct PixelAspect {
    uint32_t x = 0;
    uint32_t y = 0;
};
constexpr PixelAspect mode13hAspect{5, 6};

// A tEXt chunk: keyword 1 to 79 printable ASCII characters (inner single spaces allowed),
// value any text without NUL bytes. Written before the image data.
struct PngText {
    std::string keyword;
    std::string value;
};

// Indexed PNG: indices are width x height palette indices; dac6 the 768 6-bit DAC values.
// path "-" writes to standard output. On failure returns false, leaves no file at path
// and puts a one-line reason in *error, errno kept from the call that failed (EEXIST:
// Existing::keep and the name is taken; EINVAL: a text that tEXt cannot hold).
bool writeIndexedPng(const std::string& path, int width, int height,
                     std::span<const uint8_t> indices, std::span<const uint8_t, 768> dac6,
                     PixelAspect aspect, std::string* error, Existing existing = Existing::replace,
                     std::span<const PngText> texts = {});
// RGB PNG: rgb is width x height x 3 bytes.
bool writeRgbPng(const std::string& path, int width, int height, std::span<const uint8_t> rgb,
                 PixelAspect aspect, std::string* error, Existing existing = Existing::replace,
                 std::span<const PngText> texts = {});

struct DecodedPng {
    int width = 0;
    int height = 0;
    bool indexed = false;
    std::vector<uint8_t> indices;  // indexed: width x height
    std::vector<uint8_t> rgb;      // every image: width x height x 3, palette applied
    std::vector<std::array<uint8_t, 3>> palette;
    PixelAspect aspect;
    std::vector<PngText> texts;  // tEXt chunks, in file order
};
bool readPng(const std::string& path, DecodedPng* out, std::string* error);

}  // namespace image
