// The host seam: options shared by every display back end, and the back ends themselves.
// main.cpp parses the options, powers the virtual PC on, runs the program on the CPU
// thread and hands the main thread to one back end until the program has ended.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/keys.h"
#include "image/png.h"
#include "platform/machine.h"

namespace host {

enum class DisplayKind { automatic, window, terminal, none };
enum class Aspect { crt4x3, square };

struct Options {
    DisplayKind display = DisplayKind::automatic;
    std::string capture;  // empty: the back end's default
    // Typed at power-on, or held in turn (ScriptedKey::holdMs); unset: the back end's default.
    std::optional<std::vector<ScriptedKey>> keys;
    machine::TimerMode timer = machine::TimerMode::real;
    int scale = 0;  // 0: the window's own choice
    bool fullscreen = false;
    Aspect aspect = Aspect::crt4x3;
    double pace = 0;                 // seconds over which the hall's rows are shown
    std::optional<double> duration;  // seconds of virtual clock, then Esc is typed
    std::string record;              // animated GIF of the frames shown; empty: none
    std::string captureDir;          // screenshots and key recordings; empty: working directory
    std::string captureDirSetAt;     // "FILE:LINE" when the config file set it, else empty
    bool printCamera = false;        // the walk's last camera on standard error at the end
};

// The state a back end watches. programEnded turns true after the program returned.
struct Session {
    const Options& options;
    const std::atomic<bool>& programEnded;
    // Once the program has ended: writes what the run leaves besides the headless capture
    // (a --capture of another display, a --record) and returns the exit code for it. For a
    // back end that must end the process itself (the window's display gone).
    std::function<int()> finish = {};
    // The window's record key: starts or stops a recording; returns whether one runs now.
    std::function<bool()> toggleRecording = {};
    // The tEXt chunks of a screenshot or capture of what the screen shows now (the walk's
    // camera); empty when there are none.
    std::function<std::vector<image::PngText>()> pictureTexts = {};
};

inline std::vector<image::PngText> pictureTextsOf(const Session& session) {
    return session.pictureTexts ? session.pictureTexts() : std::vector<image::PngText>{};
}

// Each runs on the main thread and returns the process exit code once the program has
// ended (a back end may end it sooner by typing Esc, as closing the window does).
int runHeadless(const Session& session);
#if RAYDEMO_WINDOW
int runWindow(const Session& session);
#endif
int runTerminal(const Session& session);

// Whether this build has the window back end (SDL2). Without it, runWindow() does not
// exist and --display=window is refused. Known to the entry and the window back end; the
// shared parts of the host, compiled once for both kinds of build, leave RAYDEMO_WINDOW
// undefined and never ask.
#ifdef RAYDEMO_WINDOW
#if RAYDEMO_WINDOW
inline constexpr bool windowBuilt = true;
#else
inline constexpr bool windowBuilt = false;
#endif
#endif

// Probes, made before the virtual PC powers on.
#if RAYDEMO_WINDOW
bool windowAvailable();  // a display server answers
#endif
// Standard input and output are both terminals; otherwise notATerminal() names the stream
// (or both) that is not.
bool terminalAvailable();
std::string notATerminal();

// The executable's own name (raydemo, raydemo-fixed), set by its entry: it heads the
// messages and names the default capture, the window's title and the screenshots.
const std::string& programName();
void setProgramName(const std::string& name);

}  // namespace host
