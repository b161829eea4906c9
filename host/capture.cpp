#include "host/capture.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "host/scanout_png.h"

namespace host {

bool writeCapture(const machine::ScanOut& frame, const std::string& path, std::string* error) {
    if (frame.kind == machine::ScanOut::Kind::text) {
        *error = "no graphics frame to capture";
        return false;
    }
    return writeScreenshot(frame, path, error);
}

int captureLastFrame(const std::string& path) {
    std::string error;
    if (!writeCapture(machine::lastGraphicsFrame(), path, &error)) {
        std::fprintf(stderr, "raydemo: capture %s not written: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    // The full path, so a person finds the picture whatever directory the demo ran in.
    std::error_code ec;
    const std::filesystem::path shown = std::filesystem::absolute(path, ec);
    std::fprintf(stderr, "raydemo: wrote %s\n", ec ? path.c_str() : shown.c_str());
    return 0;
}

}  // namespace host
