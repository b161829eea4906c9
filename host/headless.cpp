// The headless back end: no screen at all. It waits for the program to end and then
// writes the last graphics frame as a PNG: to --capture, or NAME.png in --capture-dir when
// neither --capture nor --record says what the run is for. A stop signal (stop_signals.h,
// caught by the entry before the program starts) types Esc, so the program shuts down in its
// own order and the capture is still written.
#include <chrono>
#include <thread>

#include "host/capture.h"
#include "host/host.h"
#include "host/keys.h"
#include "host/stop_signals.h"

namespace host {

int runHeadless(const Session& session) {
    while (!session.programEnded.load()) {
        if (takeStopRequest()) machine::typeKey(escCode);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const Options& o = session.options;
    const std::vector<image::PngText> texts = pictureTextsOf(session);
    if (!o.capture.empty()) return captureLastFrame(o.capture, texts);
    const std::string path = headlessCapturePath(o);
    return path.empty() ? 0 : captureLastFrame(path, texts);  // else the recording is all
}

}  // namespace host
