#include "host/capture.h"

#include <numeric>
#include <vector>

namespace host {

image::PixelAspect screenPixelAspect(int width, int height) {
    // Pixel width : height = (4 / width) : (3 / height) = 4 height : 3 width.
    const uint32_t x = 4u * static_cast<uint32_t>(height);
    const uint32_t y = 3u * static_cast<uint32_t>(width);
    if (x == 0 || y == 0 || x == y) return {};
    const uint32_t divisor = std::gcd(x, y);
    return {x / divisor, y / divisor};
}

bool writeCapture(const machine::ScanOut& frame, const std::string& path, std::string* error) {
    const image::PixelAspect aspect = screenPixelAspect(frame.width, frame.height);
    switch (frame.kind) {
        case machine::ScanOut::Kind::indexed8:
            return image::writeIndexedPng(path, frame.width, frame.height, frame.indices, frame.dac,
                                          aspect, error);
        case machine::ScanOut::Kind::rgb565: {
            std::vector<uint8_t> rgb;
            rgb.reserve(frame.rgb565.size() * 3);
            for (const uint16_t p : frame.rgb565) {
                const unsigned r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
                rgb.push_back(static_cast<uint8_t>((r << 3) | (r >> 2)));
                rgb.push_back(static_cast<uint8_t>((g << 2) | (g >> 4)));
                rgb.push_back(static_cast<uint8_t>((b << 3) | (b >> 2)));
            }
            return image::writeRgbPng(path, frame.width, frame.height, rgb, aspect, error);
        }
        case machine::ScanOut::Kind::text:
            break;
    }
    *error = "no graphics frame to capture";
    return false;
}

}  // namespace host
