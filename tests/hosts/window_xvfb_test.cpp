// raydemo in a real window: an X server of our own (Xvfb), the window's pixels read back
// from the server and compared with raytool's still of the same picture, colour for colour.
// Skips when Xvfb, the executables or (for the Esc key) xdotool are missing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "image/png.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const char* const raydemoPath = RAYDEMO_EXECUTABLE;
const char* const raytoolPath = RAYTOOL_EXECUTABLE;

std::string findInPath(const char* name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return {};
}

// In a child: a test that dies (a crash, a timeout's kill) takes its children with it.
void dieWithParent() {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
}

// Runs argv with the given environment additions and working directory; stdout and
// stderr to `log` when given. Returns the child's pid.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const fs::path& cwd, const fs::path& log) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    dieWithParent();
    for (const std::string& e : env) {
        const std::size_t eq = e.find('=');
        if (eq + 1 == e.size())
            unsetenv(e.substr(0, eq).c_str());  // "NAME=": not set at all
        else
            putenv(const_cast<char*>(e.c_str()));
    }
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    if (!log.empty()) {
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            dup2(fd, STDOUT_FILENO);
            dup2(fd, STDERR_FILENO);
            close(fd);
        }
    }
    const int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, STDIN_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
}

// The exit status of pid, waiting at most `timeout`; nullopt (and the child killed) when
// it did not end in time.
std::optional<int> waitExit(pid_t pid, std::chrono::seconds timeout) {
    const auto deadline = Clock::now() + timeout;
    int status = 0;
    while (Clock::now() < deadline) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return std::nullopt;
}

int runToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    const pid_t pid = spawn(argv, env, {}, {});
    return waitExit(pid, std::chrono::seconds(30)).value_or(-1);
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
    bool start(const fs::path& log) {
        const std::string xvfb = findInPath("Xvfb");
        if (xvfb.empty()) return false;
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            dieWithParent();
            close(fds[0]);
            const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out >= 0) {
                dup2(out, STDOUT_FILENO);
                dup2(out, STDERR_FILENO);
            }
            const std::string fd = std::to_string(fds[1]);
            execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                  "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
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
    ~XServer() {
        if (display_) XCloseDisplay(display_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitExit(pid_, std::chrono::seconds(5));
        }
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
    pid_t pid_ = -1;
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

class RealWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        if (access(raydemoPath, X_OK) != 0) GTEST_SKIP() << "no raydemo at " << raydemoPath;
        if (findInPath("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::path(::testing::TempDir()) /
              ("window_xvfb_" + std::to_string(getpid()) + "_" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        ASSERT_TRUE(x.start(dir / "xvfb.log")) << "Xvfb did not start";
    }
    void TearDown() override {
        if (child > 0) waitExit(child, std::chrono::seconds(0));  // a failed test's: killed
        if (!HasFailure() && !dir.empty()) fs::remove_all(dir);
    }

    pid_t startRaydemo() {
        startedAt = Clock::now();
        // No leak report from a sanitizer build: Mesa's GL driver keeps allocations to
        // the end, in modules SDL has unloaded by then, so they cannot be told apart. The
        // hosts' own code is leak-checked by the unit tests, in process.
        const std::vector<std::string> env{"DISPLAY=" + x.name(),
                                           "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=x11",
                                           "LSAN_OPTIONS=detect_leaks=0"};
        return child = spawn({raydemoPath, "--display=window", "--aspect=1:1", "--scale=2"}, env,
                             dir, dir / "raydemo.log");
    }
    std::string log() {
        std::ifstream in(dir / "raydemo.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path dir;
    XServer x;
    Clock::time_point startedAt;
    pid_t child = -1;  // raydemo, until it has been waited for
};

TEST_F(RealWindow, ShowsTheHallPixelForPixelAndEndsOnEsc) {
    if (access(raytoolPath, X_OK) != 0) GTEST_SKIP() << "no raytool at " << raytoolPath;
    const std::string xdotool = findInPath("xdotool");
    if (xdotool.empty()) GTEST_SKIP() << "xdotool is not installed";

    const pid_t pid = startRaydemo();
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
    const auto code = waitExit(pid, std::chrono::seconds(20));
    child = -1;
    ASSERT_TRUE(code.has_value()) << "raydemo did not end on Esc\n" << log();
    EXPECT_EQ(*code, 0) << log();
}

TEST_F(RealWindow, ClosingTheWindowEndsTheProgram) {
    const pid_t pid = startRaydemo();
    const Window w = x.findWindow("raydemo", std::chrono::seconds(20));
    ASSERT_NE(w, 0u) << "no window appeared\n" << log();
    // While it renders the program reads the Esc only after the render: allow for that.
    // A window found just as it appears may still be replaced while the renderer is set
    // up, so the close is asked again, as a person would click again, until it ends.
    std::optional<int> code;
    const auto deadline = Clock::now() + std::chrono::seconds(40);
    for (Window target = w; !code && Clock::now() < deadline;) {
        if (target != 0) x.requestClose(target);
        code = waitExit(pid, std::chrono::seconds(2));
        if (!code) target = x.findWindow("raydemo", std::chrono::seconds(1));
    }
    child = -1;
    ASSERT_TRUE(code.has_value()) << "raydemo did not end when its window closed\n" << log();
    EXPECT_EQ(*code, 0) << log();
}

}  // namespace
