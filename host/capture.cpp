#include "host/capture.h"

#include "host/window_screenshot.h"

namespace host {

bool writeCapture(const machine::ScanOut& frame, const std::string& path, std::string* error) {
    if (frame.kind == machine::ScanOut::Kind::text) {
        *error = "no graphics frame to capture";
        return false;
    }
    return writeScreenshot(frame, path, error);
}

}  // namespace host
