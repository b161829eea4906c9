#include "host/scanout_png.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "host/host.h"
#include "host/present.h"

namespace host {

image::PixelAspect screenshotAspect(const machine::ScanOut& scan) {
    if (scan.kind == machine::ScanOut::Kind::text) return {};
    if (scan.width * 10 == scan.height * 16) return image::mode13hAspect;
    return {};
}

bool writeScreenshot(const machine::ScanOut& scan, const std::string& path, std::string* error) {
    if (scan.kind == machine::ScanOut::Kind::indexed8) {
        return image::writeIndexedPng(path, scan.width, scan.height, scan.indices, scan.dac,
                                      screenshotAspect(scan), error);
    }
    Picture picture;
    renderScanOut(scan, &picture);
    std::vector<uint8_t> rgb;
    rgb.reserve(picture.pixels.size() * 3);
    for (const uint32_t c : picture.pixels) {
        rgb.push_back(redOf(c));
        rgb.push_back(greenOf(c));
        rgb.push_back(blueOf(c));
    }
    return image::writeRgbPng(path, picture.width, picture.height, rgb, screenshotAspect(scan),
                              error);
}

std::string nextScreenshotName(const std::string& directory) {
    for (int n = 0; n <= 9999; ++n) {
        char number[8];
        std::snprintf(number, sizeof number, "%04d", n);
        const std::string name = programName() + number + ".png";
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::path(directory) / name, ec) && !ec)
            return name;
    }
    return {};
}

}  // namespace host
