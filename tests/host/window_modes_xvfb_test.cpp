// raydemo's window in the VESA modes, on an X server of the test's own (Xvfb, 1024 x 768):
// the window opens for 320 x 200 and takes the size of the mode the program sets, capped
// to the screen. Skips when Xvfb is missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/sanitized.h"
#include "tests/support/temp_folder.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>

namespace {

using Clock = std::chrono::steady_clock;
using support::Process;

// An X server on a display number it picks itself, stopped by its pid.
class XServer {
  public:
    bool start() {
        const std::string xvfb = support::findInPath("Xvfb");
        int fds[2];
        if (xvfb.empty() || pipe(fds) != 0) return false;
        server_.emplace(std::vector<std::string>{xvfb, "-displayfd", std::to_string(fds[1]),
                                                 "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                                                 "-noreset"});
        close(fds[1]);
        std::string number;  // written when the server is ready for clients
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return false;
        name_ = ":" + number;
        // SDL's short-lived windows may go while we look: such errors are not fatal.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        display_ = XOpenDisplay(name_.c_str());
        return display_ != nullptr;
    }
    ~XServer() {
        if (display_) XCloseDisplay(display_);
        if (server_) {
            kill(server_->pid(), SIGTERM);
            server_->waitFor(std::chrono::seconds(5));
        }
    }
    const std::string& name() const { return name_; }

    // The size of the viewable top-level window called `title`; 0 x 0 when there is none.
    std::pair<int, int> windowSize(const char* title) {
        std::pair<int, int> size{0, 0};
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count))
            return size;
        for (unsigned i = 0; i < count; ++i) {
            char* name = nullptr;
            XWindowAttributes attrs;
            if (XFetchName(display_, children[i], &name) && name && std::string(name) == title &&
                XGetWindowAttributes(display_, children[i], &attrs) &&
                attrs.map_state == IsViewable)
                size = {attrs.width, attrs.height};
            if (name) XFree(name);
        }
        if (children) XFree(children);
        return size;
    }

  private:
    std::optional<Process> server_;
    std::string name_;
    Display* display_ = nullptr;
};

class WindowModes : public support::TempFolder {
  protected:
    void SetUp() override {
        if (access(RAYDEMO_EXECUTABLE, X_OK) != 0) GTEST_SKIP() << "no raydemo";
        if (support::findInPath("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
        TempFolder::SetUp();
        ASSERT_TRUE(x.start()) << "Xvfb did not start";
    }
    XServer x;
};

// Each mode's window on the 1024 x 768 screen: 640 x 400 in the 4:3 shape, the others
// with square pixels, 1280 x 1024 fitted into the screen; --aspect=1:1 and a --scale that
// does not fit as for 320 x 200. At scale 1 the first window (320 x 200's) is smaller than
// any of these, so each size seen is the resize to the mode.
TEST_F(WindowModes, TheWindowTakesTheModesSize) {
    struct Case {
        std::vector<std::string> args;
        int width, height;
        const char* line;  // on standard error, or empty
    };
    const Case cases[] = {
        {{"--scale=1", "640x400"}, 640, 480, ""},
        {{"--scale=1", "--aspect=1:1", "640x400"}, 640, 400, ""},
        {{"--scale=1", "640x480"}, 640, 480, ""},
        {{"800x600"}, 800, 600, ""},
        {{"1024x768"}, 1024, 768, ""},
        {{"1280x1024"}, 960, 768, ""},
        {{"--scale=2", "800x600"}, 800, 600, "--scale=2 is larger than the display's 1024 x 768"},
    };
    for (const Case& c : cases) {
        // Each run renders the hall at its size before it ends: the large ones in the
        // default build only.
        if (support::sanitized && c.width > 640) continue;
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> argv{RAYDEMO_EXECUTABLE, "--display=window", "--timer=frozen",
                                      "--keys="};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Process demo(argv,
                     {dir.string(),
                      {"DISPLAY=" + x.name(), "WAYLAND_DISPLAY=", "LSAN_OPTIONS=detect_leaks=0"}});
        std::pair<int, int> size;
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < deadline) {
            size = x.windowSize("raydemo");
            if (size == std::pair{c.width, c.height}) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(size.first, c.width) << demo.errorSoFar();
        EXPECT_EQ(size.second, c.height) << demo.errorSoFar();
        kill(demo.pid(), SIGTERM);  // as Esc: the demo ends in its own order
        const auto end = demo.waitFor(std::chrono::seconds(30));
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(end->exitCode, 0) << end->err;
        if (*c.line) {
            EXPECT_NE(end->err.find(c.line), std::string::npos) << end->err;
        }
    }
}

}  // namespace
