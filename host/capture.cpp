/*
 * Writes a scan-out frame as a PNG and reports the outcome. captureLastFrame passes the machine's
 * last graphics frame to writeCapture, then turns the result and reason into one line on standard
 * error and an exit code. headlessCapturePath only builds a name and touches no file.
 */
#include "host/capture.h"

#include <cstdio>
#include <filesystem>
#include <new>
#include <system_error>

#include "host/host.h"
#include "host/scanout_png.h"
#include "image/output_file.h"

namespace host {

bool writeCapture(const machine::ScanOut& frame, const std::string& path, std::string* error,
                  std::span<const image::PngText> texts) {
    if (frame.kind == machine::ScanOut::Kind::text) {
        *error = "no graphics frame to capture";
        return false;
    }
    return writeScreenshot(frame, path, error, image::Existing::replace, texts);
}

std::string headlessCapturePath(const Options& options) {
    if (!options.record.empty()) return {};
    const std::string name = programName() + ".png";
    // A captureDir of "shots" and a program name of "demo" give "shots/demo.png".
    return options.captureDir.empty() ? name : options.captureDir + "/" + name;
}

int captureLastFrame(const std::string& path, std::span<const image::PngText> texts) {
    const char* name = programName().c_str();
    std::string error;
    // Stays false when an allocation throws, so that case shares the failure report below.
    bool written = false;
    try {
        written = writeCapture(machine::lastGraphicsFrame(), path, &error, texts);
    } catch (const std::bad_alloc&) {
        error = "out of memory";  // for the frame's copy or the picture's rows
    }
    if (!written) {
        std::fprintf(stderr, "%s: capture %s not written: %s\n", name,
                     image::outputName(path).c_str(), error.c_str());
        return 1;
    }
    // The PNG bytes occupy standard output here, so the message must stay on standard error.
    if (path == "-") {
        std::fprintf(stderr, "%s: wrote the capture to standard output\n", name);
        return 0;
    }
    // The full path, so a person finds the picture whatever directory the demo ran in.
    std::error_code ec;
    // With ec, a failed lookup does not throw after the picture is written; the path is shown as
    // given.
    const std::filesystem::path shown = std::filesystem::absolute(path, ec);
    std::fprintf(stderr, "%s: wrote %s\n", name,
                 image::outputName(ec ? path : shown.string()).c_str());
    return 0;
}

}  // namespace host
