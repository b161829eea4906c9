/*
 * Turns a scan-out into a PNG and finds a free numbered name for it. Indexed modes go to the
 * encoder as they are, while the others are first rendered to a picture and repacked as RGB bytes.
 * The numbered path probes for the first unused name, then lets the write itself decide whether
 * that name is still free, moving to the next number when it isn't. That retry depends on errno
 * surviving from the failed write.
 */
#include "host/scanout_png.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "host/host.h"
#include "host/present.h"

namespace host {

image::PixelAspect screenshotAspect(const machine::ScanOut& scan) {
    if (scan.kind == machine::ScanOut::Kind::text) return {};
    if (scan.width * 10 == scan.height * 16) return image::mode13hAspect;
    return {1, 1};
}

bool writeScreenshot(const machine::ScanOut& scan, const std::string& path, std::string* error,
                     image::Existing existing, std::span<const image::PngText> texts) {
    if (scan.kind == machine::ScanOut::Kind::indexed8) {
        return image::writeIndexedPng(path, scan.width, scan.height, scan.indices, scan.dac,
                                      screenshotAspect(scan), error, existing, texts);
    }
    Picture picture;
    renderScanOut(scan, &picture);
    std::vector<uint8_t> rgb;
    // Three bytes per pixel, in the order red, green, blue; the alpha of the 32-bit pixels is
    // dropped.
    rgb.reserve(picture.pixels.size() * 3);
    for (const uint32_t c : picture.pixels) {
        rgb.push_back(redOf(c));
        rgb.push_back(greenOf(c));
        rgb.push_back(blueOf(c));
    }
    return image::writeRgbPng(path, picture.width, picture.height, rgb, screenshotAspect(scan),
                              error, existing, texts);
}

namespace {

constexpr int lastScreenshotNumber = 9999;

std::string screenshotName(int n, const std::string& extension = ".png") {
    // Four digits and the terminator fit as long as n stays within lastScreenshotNumber. The fixed
    // width also lets writeNextScreenshot read the number back out of the name.
    char number[8];
    std::snprintf(number, sizeof number, "%04d", n);
    return programName() + number + extension;
}

}  // namespace

std::string nextScreenshotName(const std::string& directory, const std::string& extension) {
    for (int n = 0; n <= lastScreenshotNumber; ++n) {
        const std::string name = screenshotName(n, extension);
        struct stat st;
        const std::string path = (std::filesystem::path(directory) / name).string();
        // lstat doesn't follow links, so a dangling symbolic link counts as a taken name. Any
        // error other than ENOENT counts as taken too: in a directory that can't be searched the
        // loop runs to its end and the result is empty.
        if (lstat(path.c_str(), &st) != 0 && errno == ENOENT) return name;
    }
    return {};
}

bool writeNextScreenshot(const machine::ScanOut& scan, const std::string& directory,
                         std::string* name, std::string* error,
                         std::span<const image::PngText> texts) {
    const std::string first = nextScreenshotName(directory);
    // Recovers the number from the digits after the program name, so 0042 gives 42. With no free
    // name n starts past the last number, which skips the loop and leads straight to the error
    // below.
    int n =
        first.empty() ? lastScreenshotNumber + 1 : std::stoi(first.substr(programName().size(), 4));
    for (; n <= lastScreenshotNumber; ++n) {
        *name = screenshotName(n);
        const std::string path = (std::filesystem::path(directory) / *name).string();
        // Existing::keep makes the write fail with EEXIST if the name was taken after the probe.
        // Only that failure moves on to the next number; a full disk, for example, would fail the
        // same way under every name.
        if (writeScreenshot(scan, path, error, image::Existing::keep, texts)) return true;
        if (errno != EEXIST) return false;
    }
    *error = "no free screenshot name (" + screenshotName(0) + " .. " +
             screenshotName(lastScreenshotNumber) + ")";
    return false;
}

}  // namespace host
