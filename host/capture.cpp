#include "host/capture.h"

#include <cstdio>

#include "host/window_screenshot.h"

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
    std::fprintf(stderr, "raydemo: wrote %s\n", path.c_str());
    return 0;
}

}  // namespace host
