// raydemo in a real window: an X server of our own (Xvfb), the window's pixels read back
// from the server and compared with raytool's still of the same picture, colour for colour.
// Skips when Xvfb, the executables or (for the Esc key) xdotool are missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "image/gif.h"
#include "image/png.h"
#include "tests/support/process.h"
#include "tests/support/sanitized.h"
#include "tests/support/temp_folder.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const char* const raydemoPath = RAYDEMO_EXECUTABLE;
const char* const raytoolPath = RAYTOOL_EXECUTABLE;
const char* const pausedPath = RAYDEMO_PAUSED_EXECUTABLE;

using support::findInPath;
using support::Process;
using support::ProcessResult;

int runToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    support::ProcessOptions options;
    options.environment = env;
    return support::runProcess(argv, options).exitCode;
}

struct Rgb {
    int width = 0, height = 0;
    std::vector<uint8_t> bytes;  // width x height x 3
};

bool readPpm(const fs::path& path, Rgb* out) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> out->width >> out->height >> maxval;
    in.get();
    if (magic != "P6" || maxval != 255 || out->width <= 0 || out->height <= 0) return false;
    out->bytes.resize(static_cast<std::size_t>(out->width) * out->height * 3);
    in.read(reinterpret_cast<char*>(out->bytes.data()),
            static_cast<std::streamsize>(out->bytes.size()));
    return static_cast<bool>(in);
}

int shiftOf(unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

// An X server on a display number it picks itself, stopped by its pid.
class XServer {
  public:
    bool start() {
        const std::string xvfb = findInPath("Xvfb");
        if (xvfb.empty()) return false;
        int fds[2];
        if (pipe(fds) != 0) return false;
        // The child inherits the pipe's write end, on which Xvfb says its display number.
        server_.emplace(std::vector<std::string>{xvfb, "-displayfd", std::to_string(fds[1]),
                                                 "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                                                 "-noreset"});
        close(fds[1]);
        // Xvfb writes its display number when it is ready for clients.
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return false;
        name_ = ":" + number;
        // Windows come and go while we look (SDL makes short-lived ones): a request on a
        // window that has gone fails, and is tried again, rather than ending the test.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        display_ = XOpenDisplay(name_.c_str());
        return display_ != nullptr;
    }
    ~XServer() { stop(SIGTERM); }
    // Ends the server (the test's own connection closed first).
    void stop(int signal) {
        if (display_) XCloseDisplay(display_);
        display_ = nullptr;
        if (server_) {
            kill(server_->pid(), signal);
            server_->waitFor(std::chrono::seconds(5));
        }
        server_.reset();
    }
    Display* display() const { return display_; }
    const std::string& name() const { return name_; }

    // The viewable top-level window called `title`, waiting for it at most `timeout`.
    Window findWindow(const char* title, std::chrono::seconds timeout) {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            Window root, parent, *children = nullptr;
            unsigned count = 0;
            Window found = 0;
            if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children,
                           &count)) {
                for (unsigned i = 0; i < count && !found; ++i) {
                    char* name = nullptr;
                    XWindowAttributes attrs;
                    if (XFetchName(display_, children[i], &name) && name &&
                        std::string(name) == title &&
                        XGetWindowAttributes(display_, children[i], &attrs) &&
                        attrs.map_state == IsViewable)
                        found = children[i];
                    if (name) XFree(name);
                }
                if (children) XFree(children);
            }
            if (found) return found;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }

    // The window's pixels as the server shows them.
    Rgb grab(Window w) {
        Rgb out;
        XWindowAttributes attrs;
        if (!XGetWindowAttributes(display_, w, &attrs)) return out;
        XImage* img = XGetImage(display_, w, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
        if (!img) return out;
        out.width = attrs.width;
        out.height = attrs.height;
        out.bytes.resize(static_cast<std::size_t>(out.width) * out.height * 3);
        const int rs = shiftOf(img->red_mask), gs = shiftOf(img->green_mask),
                  bs = shiftOf(img->blue_mask);
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x) {
                const unsigned long p = XGetPixel(img, x, y);
                uint8_t* o = &out.bytes[(static_cast<std::size_t>(y) * out.width + x) * 3];
                o[0] = static_cast<uint8_t>((p & img->red_mask) >> rs);
                o[1] = static_cast<uint8_t>((p & img->green_mask) >> gs);
                o[2] = static_cast<uint8_t>((p & img->blue_mask) >> bs);
            }
        XDestroyImage(img);
        return out;
    }

    Rgb size(Window w) {
        Rgb out;
        XWindowAttributes attrs;
        if (XGetWindowAttributes(display_, w, &attrs)) {
            out.width = attrs.width;
            out.height = attrs.height;
        }
        return out;
    }

    // What a window manager sends when the user closes a window.
    void requestClose(Window w) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = w;
        ev.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        ev.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, w, False, NoEventMask, &ev);
        XFlush(display_);
    }

  private:
    std::optional<Process> server_;
    std::string name_;
    Display* display_ = nullptr;
};

// Window pixels that differ from the still shown at `scale` x `scale` per pixel.
long mismatches(const Rgb& window, const Rgb& still, int scale) {
    if (window.width != still.width * scale || window.height != still.height * scale) return -1;
    long wrong = 0;
    for (int y = 0; y < window.height; ++y)
        for (int x = 0; x < window.width; ++x) {
            const uint8_t* w = &window.bytes[(static_cast<std::size_t>(y) * window.width + x) * 3];
            const uint8_t* s =
                &still.bytes[(static_cast<std::size_t>(y / scale) * still.width + x / scale) * 3];
            if (w[0] != s[0] || w[1] != s[1] || w[2] != s[2]) ++wrong;
        }
    return wrong;
}

class RealWindow : public support::TempFolder {
  protected:
    void SetUp() override {
        if (access(raydemoPath, X_OK) != 0) GTEST_SKIP() << "no raydemo at " << raydemoPath;
        if (findInPath("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
        TempFolder::SetUp();
        ASSERT_TRUE(x.start()) << "Xvfb did not start";
    }

    Process& startRaydemo(const char* executable = raydemoPath,
                          std::vector<std::string> args = {"--aspect=1:1", "--scale=2"},
                          const std::vector<std::string>& moreEnv = {}) {
        startedAt = Clock::now();
        // No leak report from a sanitizer build: Mesa's GL driver keeps allocations to
        // the end, in modules SDL has unloaded by then, so they cannot be told apart. The
        // hosts' own code is leak-checked by the unit tests, in process.
        std::vector<std::string> env{"DISPLAY=" + x.name(),
                                     "WAYLAND_DISPLAY=", "LSAN_OPTIONS=detect_leaks=0"};
        env.insert(env.end(), moreEnv.begin(), moreEnv.end());
        args.insert(args.begin(), {executable, "--display=window"});
        raydemo.reset();
        return raydemo.emplace(args, support::ProcessOptions{dir.string(), env});
    }
    std::string log() const { return raydemo ? raydemo->errorSoFar() : std::string(); }

    // Closes the window and waits for the program to end. While it renders the program
    // reads the Esc only after the render: allow for that. A window found just as it
    // appears may still be replaced while the renderer is set up, so the close is asked
    // again, as a person would click again, until it ends.
    std::optional<ProcessResult> closeAndWait(Process& demo, Window w) {
        std::optional<ProcessResult> end;
        const auto deadline = Clock::now() + std::chrono::seconds(40);
        for (Window target = w; !end && Clock::now() < deadline;) {
            if (target != 0) x.requestClose(target);
            end = demo.waitFor(std::chrono::seconds(2));
            if (!end) target = x.findWindow("raydemo", std::chrono::seconds(1));
        }
        return end;
    }

    XServer x;
    Clock::time_point startedAt;
    std::optional<Process> raydemo;  // killed at the end if still running
};

TEST_F(RealWindow, ShowsTheHallPixelForPixelAndEndsOnEsc) {
    if (access(raytoolPath, X_OK) != 0) GTEST_SKIP() << "no raytool at " << raytoolPath;
    const std::string xdotool = findInPath("xdotool");
    if (xdotool.empty()) GTEST_SKIP() << "xdotool is not installed";

    Process& demo = startRaydemo();
    // The still to compare with, made while the window renders.
    const fs::path ppm = dir / "expected.ppm";
    ASSERT_EQ(runToEnd({raytoolPath, "render", "--renderer=float", "--format=ppm",
                        "--output=" + ppm.string()},
                       {}),
              0);
    Rgb still;
    ASSERT_TRUE(readPpm(ppm, &still));

    const Window w = x.findWindow("raydemo", std::chrono::seconds(20));
    ASSERT_NE(w, 0u) << "no window appeared\n" << log();

    // Until the window shows the whole picture, or time runs out.
    Rgb shown;
    long wrong = -1;
    const auto deadline = Clock::now() + std::chrono::seconds(40);
    while (Clock::now() < deadline) {
        shown = x.grab(w);
        wrong = mismatches(shown, still, 2);
        if (wrong == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (wrong != 0 && shown.width > 0) {
        std::string error;
        image::writeRgbPng((dir / "window-ACTUAL.png").string(), shown.width, shown.height,
                           shown.bytes, {}, &error);
    }
    ASSERT_EQ(wrong, 0) << wrong << " pixels differ; window " << shown.width << "x" << shown.height
                        << ", still " << still.width << "x" << still.height << "; left in " << dir;
    const double seconds = std::chrono::duration<double>(Clock::now() - startedAt).count();
    std::printf("complete picture in the window %.2f s after start\n", seconds);
    RecordProperty("seconds_to_complete_picture", std::to_string(seconds));

    // Both screenshot keys: numbered PNGs of the picture in the working directory.
    ASSERT_EQ(
        runToEnd({xdotool, "windowfocus", std::to_string(w), "key", "ctrl+F5", "key", "Print"},
                 {"DISPLAY=" + x.name()}),
        0);
    for (const char* name : {"raydemo0000.png", "raydemo0001.png"}) {
        const fs::path shot = dir / name;
        for (int i = 0; i < 100 && !fs::exists(shot); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        image::DecodedPng png;
        std::string error;
        ASSERT_TRUE(image::readPng(shot.string(), &png, &error)) << name << ": " << error;
        EXPECT_TRUE(png.indexed) << name;
        EXPECT_EQ(png.aspect.x, 5u) << name;
        EXPECT_EQ(png.aspect.y, 6u) << name;
        EXPECT_TRUE(png.rgb == still.bytes) << name << " differs from the still";
        EXPECT_NE(log().find(std::string("screenshot ") + name), std::string::npos) << log();
    }

    ASSERT_EQ(runToEnd({xdotool, "windowfocus", std::to_string(w), "key", "Escape"},
                       {"DISPLAY=" + x.name()}),
              0);
    const auto end = demo.waitFor(std::chrono::seconds(20));
    ASSERT_TRUE(end.has_value()) << "raydemo did not end on Esc\n" << log();
    EXPECT_EQ(end->exitCode, 0) << end->err;
}

// The record key starts a recording and stops it, under the first free number in the
// capture folder (a file there is never replaced); the title says while it runs. One still
// running when the demo ends is kept. Ctrl+F5's screenshot goes to the same folder. The X
// server keeps Ctrl+Alt+F5 for itself (switching consoles), so this is Ctrl+Shift+F5; the
// dummy-driver test sends Ctrl+Alt+F5.
TEST_F(RealWindow, TheRecordKeyStartsAndStopsANumberedGif) {
    const std::string xdotool = findInPath("xdotool");
    if (xdotool.empty()) GTEST_SKIP() << "xdotool is not installed";
    fs::create_directory(path("shots"));
    std::ofstream(path("shots/raydemo-fixed0000.gif")) << "old";
    Process& demo = startRaydemo(
        RAYDEMO_FIXED_EXECUTABLE,
        {"--aspect=1:1", "--scale=1", "--capture-dir=shots", "--timer=per-frame", "-a"});
    const Window w = x.findWindow("raydemo-fixed", std::chrono::seconds(20));
    ASSERT_NE(w, 0u) << "no window appeared\n" << log();
    // A window found just as it appears may still be replaced while the program sets its
    // mode: a key that cannot be sent to it is sent again to the window there now.
    const auto press = [&](const char* key) {
        int status = -1;
        for (int attempt = 0; attempt < 5 && status != 0; ++attempt) {
            Window target =
                attempt == 0 ? w : x.findWindow("raydemo-fixed", std::chrono::seconds(2));
            if (target == 0)
                target = x.findWindow("raydemo-fixed (recording)", std::chrono::seconds(2));
            if (target == 0) continue;
            status = runToEnd({xdotool, "windowfocus", std::to_string(target), "key", key},
                              {"DISPLAY=" + x.name()});
        }
        return status;
    };
    const auto logSays = [&](const std::string& line) {
        for (int i = 0; i < 200 && log().find(line) == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return log().find(line) != std::string::npos;
    };

    ASSERT_EQ(press("ctrl+shift+F5"), 0);
    EXPECT_NE(x.findWindow("raydemo-fixed (recording)", std::chrono::seconds(10)), 0u) << log();
    EXPECT_TRUE(logSays("raydemo-fixed: recording shots/raydemo-fixed0001.gif")) << log();
    ASSERT_EQ(press("ctrl+shift+F5"), 0);
    EXPECT_TRUE(logSays("raydemo-fixed: recorded shots/raydemo-fixed0001.gif")) << log();
    EXPECT_NE(x.findWindow("raydemo-fixed", std::chrono::seconds(10)), 0u) << log();
    ASSERT_EQ(press("ctrl+F5"), 0);
    EXPECT_TRUE(logSays("raydemo-fixed: screenshot shots/raydemo-fixed0000.png")) << log();

    // A file made under the recording's name meanwhile is kept: the recording fails.
    ASSERT_EQ(press("ctrl+shift+F5"), 0);
    EXPECT_TRUE(logSays("raydemo-fixed: recording shots/raydemo-fixed0002.gif")) << log();
    std::ofstream(path("shots/raydemo-fixed0002.gif")) << "late";
    ASSERT_EQ(press("ctrl+shift+F5"), 0);
    EXPECT_TRUE(logSays("raydemo-fixed: recording failed: ")) << log();
    EXPECT_NE(log().find("File exists"), std::string::npos) << log();

    // Another recording, still running at Esc.
    ASSERT_EQ(press("ctrl+shift+F5"), 0);
    EXPECT_TRUE(logSays("raydemo-fixed: recording shots/raydemo-fixed0003.gif")) << log();
    ASSERT_EQ(press("Escape"), 0);
    const auto end = demo.waitFor(std::chrono::seconds(20));
    ASSERT_TRUE(end.has_value()) << "raydemo-fixed did not end on Esc\n" << log();
    EXPECT_EQ(end->exitCode, 0) << end->err;
    EXPECT_NE(end->err.find("raydemo-fixed: recorded shots/raydemo-fixed0003.gif"),
              std::string::npos)
        << end->err;

    for (const auto& [name, text] : {std::pair{"shots/raydemo-fixed0000.gif", "old"},
                                     std::pair{"shots/raydemo-fixed0002.gif", "late"}}) {
        std::ifstream in(path(name));
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text) << name;
    }
    for (const char* name : {"shots/raydemo-fixed0001.gif", "shots/raydemo-fixed0003.gif"}) {
        image::DecodedGif gif;
        std::string error;
        ASSERT_TRUE(image::readGif(path(name).string(), &gif, &error)) << name << ": " << error;
        EXPECT_EQ(gif.width, 320) << name;
        EXPECT_EQ(gif.height, 200) << name;
        EXPECT_GE(gif.frames.size(), 1u) << name;
    }
    EXPECT_TRUE(fs::exists(path("shots/raydemo-fixed0000.png")));
    EXPECT_FALSE(fs::exists(path("raydemo-fixed0000.png")));  // not in the working folder
}

TEST_F(RealWindow, ClosingTheWindowEndsTheProgram) {
    Process& demo = startRaydemo();
    const Window w = x.findWindow("raydemo", std::chrono::seconds(20));
    ASSERT_NE(w, 0u) << "no window appeared\n" << log();
    const std::optional<ProcessResult> end = closeAndWait(demo, w);
    ASSERT_TRUE(end.has_value()) << "raydemo did not end when its window closed\n" << log();
    EXPECT_EQ(end->exitCode, 0) << end->err;
}

// Each stop signal at each stage of a window run, the demo stopped there by the pause
// build: the first types Esc, so the demo ends in its own order and writes the capture;
// a second ends the process by that signal.
TEST_F(RealWindow, StopSignalsAtEachStage) {
    if (access(pausedPath, X_OK) != 0) GTEST_SKIP() << "no pause build at " << pausedPath;
    struct Case {
        const char* stage;  // RAYDEMO_PAUSE_AT
        std::vector<int> signals;
        int exitCode;  // -1: ended by `signal`
        int signal;
        bool capture;
    };
    const Case cases[] = {
        {"render", {SIGTERM}, 0, 0, true},
        {"present", {SIGINT}, 0, 0, true},
        {"present", {SIGHUP}, 0, 0, true},
        {"render", {SIGINT, SIGTERM}, -1, SIGTERM, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stage) + ", signals: " + std::to_string(c.signals.size()) +
                     ", first " + std::to_string(c.signals[0]));
        const fs::path capture = dir / "c.png";
        fs::remove(capture);
        Process& demo = startRaydemo(pausedPath, {"--capture=" + capture.string()},
                                     {std::string("RAYDEMO_PAUSE_AT=") + c.stage});
        ASSERT_TRUE(demo.waitUntilStopped()) << log();
        for (int sig : c.signals) kill(demo.pid(), sig);
        kill(demo.pid(), SIGCONT);
        const auto end = demo.waitFor(std::chrono::seconds(60));
        ASSERT_TRUE(end.has_value()) << "did not end\n" << log();
        EXPECT_EQ(end->exitCode, c.exitCode) << end->err;
        EXPECT_EQ(end->signal, c.signal) << end->err;
        EXPECT_EQ(fs::exists(capture), c.capture) << end->err;
    }
}

// The X server killed under a running window: the demo still ends in its own order and
// writes its capture; the one line about it is ours, not Xlib's.
TEST_F(RealWindow, AServerThatGoesAwayEndsTheDemoInItsOwnOrder) {
    const fs::path capture = dir / "c.png";
    Process& demo = startRaydemo(raydemoPath, {"--capture=" + capture.string()});
    ASSERT_NE(x.findWindow("raydemo", std::chrono::seconds(20)), 0u) << log();
    x.stop(SIGKILL);
    const auto end = demo.waitFor(std::chrono::seconds(60));
    ASSERT_TRUE(end.has_value()) << "did not end\n" << log();
    EXPECT_EQ(end->exitCode, 1) << "signal " << end->signal << ": " << end->err;
    EXPECT_NE(end->err.find("raydemo: lost the connection to the display server"),
              std::string::npos)
        << end->err;
    EXPECT_EQ(end->err.find("XIO"), std::string::npos) << end->err;
    image::DecodedPng png;
    std::string error;
    ASSERT_TRUE(image::readPng(capture.string(), &png, &error)) << error << "\n" << end->err;
    EXPECT_EQ(png.width, 320);
    EXPECT_EQ(png.height, 200);
}

// A scale larger than the screen (1024 x 768 here) gives the largest window that fits.
TEST_F(RealWindow, TheFirstSizeFitsTheScreen) {
    Process& demo = startRaydemo(raydemoPath, {"--aspect=1:1", "--scale=16"});
    const Window w = x.findWindow("raydemo", std::chrono::seconds(20));
    ASSERT_NE(w, 0u) << log();
    const Rgb size = x.size(w);
    EXPECT_EQ(size.width, 960);
    EXPECT_EQ(size.height, 600);
    const auto end = closeAndWait(demo, w);
    ASSERT_TRUE(end.has_value()) << log();
    EXPECT_NE(end->err.find("--scale=16 is larger than the display"), std::string::npos)
        << end->err;
}

// The first size takes the aspect: 4:3 unless --aspect=1:1 says otherwise, so the demo's
// 320 x 200 at scale 2 is 640 x 480 by default (the scale that leaves a margin on this
// 1024 x 768 screen is 2 as well).
TEST_F(RealWindow, TheFirstSizeTakesTheAspect) {
    struct Case {
        std::vector<std::string> args;
        int width, height;
    };
    const Case cases[] = {
        {{}, 640, 480},
        {{"--scale=2"}, 640, 480},
        {{"--aspect=4:3", "--scale=1"}, 320, 240},
        {{"--aspect=1:1", "--scale=2"}, 640, 400},
    };
    for (const Case& c : cases) {
        std::string name = "raydemo";
        for (const std::string& a : c.args) name += " " + a;
        SCOPED_TRACE(name);
        Process& demo = startRaydemo(raydemoPath, c.args);
        const Window w = x.findWindow("raydemo", std::chrono::seconds(20));
        ASSERT_NE(w, 0u) << log();
        const Rgb size = x.size(w);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
        ASSERT_TRUE(closeAndWait(demo, w).has_value()) << log();
    }
}

// A build without the window (RAYDEMO_WINDOW=OFF), with a display server at hand: asked
// for a window it says in one line that it has none; auto goes on without one.
TEST_F(RealWindow, ABuildWithoutTheWindowNeverOpensOne) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* line;
    };
    const Case cases[] = {
        {{"--display=window"}, 2, "raydemo-windowless: --display=window: this build has no window"},
        {{"--timer=frozen", "--capture=" + path("c.png").string()},
         0,
         "raydemo-windowless: wrote "},
    };
    support::ProcessOptions options;
    options.environment = {"DISPLAY=" + x.name(), "LSAN_OPTIONS=detect_leaks=0"};
    for (const Case& c : cases) {
        std::vector<std::string> argv{RAYDEMO_WINDOWLESS_EXECUTABLE};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ProcessResult r = support::runProcess(argv, options);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ(r.err.rfind(c.line, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// Where no display server answers, the probe is quiet: the one line is ours, whether the
// window was asked for or the run goes headless.
class NoDisplayServer : public support::TempFolder {};

TEST_F(NoDisplayServer, OnlyOurOwnLine) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* line;
    };
    const Case cases[] = {
        {{"--display=window"}, 2, "raydemo: --display=window: no display server answers"},
        {{"--timer=frozen", "--capture=" + path("c.png").string()}, 0, "raydemo: wrote "},
    };
    // A display number no server has; a Wayland name without the runtime folder its socket
    // would be in, alone and beside the X display.
    const std::vector<std::vector<std::string>> environments = {
        {"DISPLAY=:4093", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR="},
        {"DISPLAY=", "WAYLAND_DISPLAY=wayland-0", "XDG_RUNTIME_DIR="},
        {"DISPLAY=:4093", "WAYLAND_DISPLAY=wayland-0", "XDG_RUNTIME_DIR="},
    };
    for (const auto& environment : environments) {
        SCOPED_TRACE(environment[0] + " " + environment[1]);
        support::ProcessOptions options;
        options.environment = environment;
        options.environment.push_back("SDL_VIDEODRIVER=");
        options.environment.push_back("LSAN_OPTIONS=detect_leaks=0");
        for (const Case& c : cases) {
            std::vector<std::string> argv{raydemoPath};
            argv.insert(argv.end(), c.args.begin(), c.args.end());
            const ProcessResult r = support::runProcess(argv, options);
            EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
            EXPECT_EQ(r.err.rfind(c.line, 0), 0u) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
    }
}

// CPU seconds the process has used so far (user and system), from /proc.
double cpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15) ticks += std::stod(field);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The frame-rate counter as the window shows it (digits of set pixels at scale 2), or -1.
int counterShown(const Rgb& window) {
    static const std::pair<const char*, int> glyphs[] = {
        {"111101101101111", 0}, {"001001001001001", 1}, {"111001111100111", 2},
        {"111001011001111", 3}, {"101101111001001", 4}, {"111100111001111", 5},
        {"111100111101111", 6}, {"111001001001001", 7}, {"111101111101111", 8},
        {"111101111001111", 9}};
    if (window.width < 640 || window.height < 400) return -1;
    int value = -1;
    for (int d = 0; d < 10; ++d) {
        std::string cell;
        for (int r = 0; r < 5; ++r)
            for (int k = 0; k < 3; ++k) {
                const uint8_t* p =
                    &window.bytes[(static_cast<std::size_t>(2 * (8 + r)) * window.width +
                                   2 * (8 + 4 * d + k)) *
                                  3];
                cell += p[0] || p[1] || p[2] ? '1' : '0';
            }
        int digit = -1;
        for (const auto& [bits, v] : glyphs)
            if (cell == bits) digit = v;
        if (digit < 0) break;
        value = (value < 0 ? 0 : value * 10) + digit;
    }
    return value;
}

// -a: the spheres move in the window; with v the loop waits for each retrace, so the
// counter stays at the retrace's rate (70) or below. How fast the frames come and how much
// CPU they take depend on the machine: those figures are printed, not checked.
TEST_F(RealWindow, AnimationMovesAndVsyncHoldsItToTheRetrace) {
    const std::string xdotool = findInPath("xdotool");
    if (xdotool.empty()) GTEST_SKIP() << "xdotool is not installed";
    Process& demo = startRaydemo(RAYDEMO_FIXED_EXECUTABLE, {"--aspect=1:1", "--scale=2", "-a"});
    const Window w = x.findWindow("raydemo-fixed", std::chrono::seconds(20));
    ASSERT_NE(w, 0u) << "no window appeared\n" << log();

    // The picture changes from one look to the next (once it shows at all).
    const Rgb first = x.grab(w);
    bool moved = false;
    for (const auto deadline = Clock::now() + std::chrono::seconds(20);
         !moved && Clock::now() < deadline;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const Rgb now = x.grab(w);
        moved = counterShown(now) >= 0 && now.bytes != first.bytes;
    }
    EXPECT_TRUE(moved) << "the picture does not move";

    // The counter and the CPU share over two seconds, after a full counter window.
    auto measure = [&](const char* what) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const double before = cpuSeconds(demo.pid());
        const auto since = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double share = (cpuSeconds(demo.pid()) - before) /
                             std::chrono::duration<double>(Clock::now() - since).count();
        const int counter = counterShown(x.grab(w));
        std::printf("%s: counter %d, %.0f %% of a core\n", what, counter, share * 100);
        return counter;
    };
    const int unheld = measure("vsync off");
    ASSERT_EQ(
        runToEnd({xdotool, "windowfocus", std::to_string(w), "key", "v"}, {"DISPLAY=" + x.name()}),
        0);
    const int held = measure("vsync on");
    // A machine that drew faster than the retrace without vsync shows that v holds it back.
    EXPECT_GE(held, 1);
    EXPECT_LE(held, 75) << "vsync off: " << unheld;

    ASSERT_EQ(runToEnd({xdotool, "windowfocus", std::to_string(w), "key", "Escape"},
                       {"DISPLAY=" + x.name()}),
              0);
    const auto end = demo.waitFor(std::chrono::seconds(20));
    ASSERT_TRUE(end.has_value()) << "raydemo-fixed did not end on Esc\n" << log();
    EXPECT_EQ(end->exitCode, 0) << end->err;
}

}  // namespace
