// Process entry of raydemo and raydemo-fixed: takes the host's options out of the config
// file and the command line, checks what the run will write, powers the virtual PC on, types the
// keys, runs the demo on the CPU thread and gives the main thread to the chosen display back end
// until the demo has ended.
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "host/capture.h"
#include "host/config_file.h"
#include "host/frame_hooks.h"
#include "host/host.h"
#include "host/options.h"
#include "host/output_checks.h"
#include "host/stop_signals.h"
#include "image/process_outputs.h"
#include "platform/machine.h"
#include "raydemo/version.h"
#include "shell/demo.h"
#include "text/camera_text.h"
#include "text/printable.h"

#ifndef RAYDEMO_PROGRAM_NAME
#error "RAYDEMO_PROGRAM_NAME (the executable's name) must be defined"
#endif

namespace {

bool windowAvailable() {
#if RAYDEMO_WINDOW
    return host::windowAvailable();
#else
    return false;
#endif
}

// auto: a window where a display server answers, else the terminal, else none.
bool chooseDisplay(host::Options* options, std::string* error) {
    using host::DisplayKind;
    switch (options->display) {
        case DisplayKind::automatic:
            options->display = windowAvailable()           ? DisplayKind::window
                               : host::terminalAvailable() ? DisplayKind::terminal
                                                           : DisplayKind::none;
            return true;
        case DisplayKind::window:
            if (!host::windowBuilt) {
                *error = "--display=window: this build has no window (built without SDL2)";
                return false;
            }
            if (windowAvailable()) return true;
            *error = "--display=window: no display server answers";
            return false;
        case DisplayKind::terminal:
            if (host::terminalAvailable()) return true;
            *error = "--display=terminal: " + host::notATerminal();
            return false;
        case DisplayKind::none:
            return true;
    }
    return true;
}

// --help and --version: 0 once the text has reached standard output, else 1 and one line
// saying why (a full disk, a closed pipe).
int printed(const std::string& name, const std::string& text) {
    errno = 0;
    if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 && !std::ferror(stdout))
        return 0;
    std::fprintf(stderr, "%s: cannot write standard output: %s\n", name.c_str(),
                 std::strerror(errno != 0 ? errno : EIO));
    return 1;
}

int runBackEnd(const host::Session& session) {
    switch (session.options.display) {
#if RAYDEMO_WINDOW
        case host::DisplayKind::window:
            return host::runWindow(session);
#endif
        case host::DisplayKind::terminal:
            return host::runTerminal(session);
        default:
            return host::runHeadless(session);
    }
}

// The config file, then the command line over it, checked before anything runs: nullopt
// to go on, else the exit code (--help, --version, or 2 with one line saying why).
std::optional<int> readCommandLine(int argc, char** argv, host::CommandLine* commandLine) {
    const std::string& name = host::programName();
    host::Options defaults;
    std::string configError, error;
    const bool configRead = host::readConfig(host::configPath(), &defaults, &configError);
    if (host::parseCommandLine(argc, argv, commandLine, &error, defaults)) {
        // A broken config file still lets a person read the help.
        if (commandLine->help) return printed(name, host::usage(name));
        if (commandLine->version) return printed(name, name + " " + raydemo::version + "\n");
        if (!configRead) {
            error = configError;
        } else if (chooseDisplay(&commandLine->options, &error) &&
                   host::checkOutputs(commandLine->options, &error)) {
            return std::nullopt;
        }
    }
    // Values are quoted as typed: escaped, so that the message stays one line.
    std::fprintf(stderr, "%s: %s (see --help)\n", name.c_str(), text::printable(error).c_str());
    return 2;
}

// The walk's camera of the frame shown, as a picture's tEXt chunk.
std::vector<image::PngText> shownCameraTexts() {
    raytrac0::HallCamera camera;
    if (!demoShownCamera(&camera)) return {};
    return {{"camera", text::formatCamera(camera)}};
}

// Test hook: where RAYDEMO_CAMERA_TRACE names a file, one line per frame the program
// presents, "MS --camera=X,Y,Z,YAW,PITCH", MS the virtual clock as --record stamps its
// frames; nothing for a frame without a walk camera.
std::function<void(uint64_t)> withCameraTrace(std::function<void(uint64_t)> hooks) {
    const char* path = std::getenv("RAYDEMO_CAMERA_TRACE");
    if (path == nullptr || *path == '\0') return hooks;
    std::FILE* trace = std::fopen(path, "w");
    if (trace == nullptr) return hooks;
    return [trace, hooks](uint64_t presentedAt) {
        raytrac0::HallCamera camera;
        if (demoShownCamera(&camera)) {
            std::fprintf(trace, "%llu --camera=%s\n",
                         static_cast<unsigned long long>(host::virtualMs(presentedAt)),
                         text::formatCamera(camera).c_str());
            std::fflush(trace);
        }
        if (hooks) hooks(presentedAt);
    };
}

// The program's argv: its name and whatever the host did not take, valid while `args` is.
std::vector<char*> programArgvOf(char* name, std::vector<std::string>& args) {
    std::vector<char*> argv{name};
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    return argv;
}

// Powers the virtual PC on, types the keys and runs the program on *cpu; false with one
// line on standard error when its threads or its memory cannot be had. An allocation of
// the program's own that fails (its tables, a mode set's copy of the screen) ends it at
// once, *outOfMemory set; the back end then ends in its own order.
bool startProgram(const host::Options& options, host::FrameHooks& frameHooks,
                  std::vector<char*>& programArgv, std::atomic<bool>& programEnded,
                  std::atomic<bool>& outOfMemory, int& programResult, std::thread* cpu) {
    try {
        // The virtual PC's threads and the CPU thread leave the signals to the back end.
        const host::MainThreadSignals onlyHere;
        machine::Config config;
        config.timer = options.timer;
        config.onPresent = withCameraTrace(frameHooks.callback());
        machine::powerOn(config);
        frameHooks.startKeys();
        *cpu = std::thread([&] {
            try {
                programResult =
                    demoMain(static_cast<int>(programArgv.size()) - 1, programArgv.data());
            } catch (const std::bad_alloc&) {
                outOfMemory.store(true);
            }
            programEnded.store(true);
        });
        return true;
    } catch (const std::bad_alloc&) {
        machine::powerOff();
        std::fprintf(stderr, "%s: out of memory: cannot allocate the virtual PC's memory\n",
                     host::programName().c_str());
        return false;
    } catch (const std::system_error& e) {
        // A process limit: without its timer and CPU threads the virtual PC cannot run.
        machine::powerOff();
        std::fprintf(stderr, "%s: cannot start the virtual PC's threads: %s\n",
                     host::programName().c_str(), e.code().message().c_str());
        return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    host::setProgramName(RAYDEMO_PROGRAM_NAME);
    // Before any file is opened; then a broken pipe or a size limit fails the write, and any
    // signal that ends the process removes the temporaries first (image/process_outputs.h).
    if (!image::reserveStandardStreams()) {
        std::fprintf(stderr, "%s: cannot open /dev/null: %s\n", RAYDEMO_PROGRAM_NAME,
                     std::strerror(errno));
        return 1;
    }
    // The stop signals are ours from here to the exit: the back end turns the first into
    // Esc, so one that comes while the options are read still ends the demo in its order.
    // Held back while the handlers are set, so that one coming in between waits for the
    // stop handler instead of meeting the ending-signal one that it replaces.
    sigset_t stops, unblocked;
    sigemptyset(&stops);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, sig);
    pthread_sigmask(SIG_BLOCK, &stops, &unblocked);
    image::catchEndingSignals();
    host::catchStopSignals();
    pthread_sigmask(SIG_SETMASK, &unblocked, nullptr);
    host::CommandLine commandLine;
    if (const std::optional<int> code = readCommandLine(argc, argv, &commandLine)) return *code;
    host::Options& options = commandLine.options;

    // Headless, nobody could press Esc: unless told otherwise (or --duration types it),
    // it is typed at power-on.
    if (!options.keys && !options.duration && options.display == host::DisplayKind::none)
        options.keys = {{host::character(host::escCode)}};
    std::vector<char*> programArgv = programArgvOf(argv[0], commandLine.programArgs);

    host::FrameHooks frameHooks(options, commandLine.programArgs);
    std::atomic<bool> programEnded{false}, outOfMemory{false};
    int programResult = 0;
    std::thread cpu;
    if (!startProgram(options, frameHooks, programArgv, programEnded, outOfMemory, programResult,
                      &cpu))
        return 1;
    // The headless back end writes its own capture; the others only when asked, the stop
    // signals still caught, so that one arriving during the write only hurries the end.
    const auto finish = [&] {
        int code = 0;
        if (options.display != host::DisplayKind::none && !options.capture.empty())
            code = host::captureLastFrame(options.capture, shownCameraTexts());
        return std::max(code, frameHooks.finish());
    };
    const auto toggleRecording = [&] { return frameHooks.toggleRecording(); };
    int result =
        runBackEnd(host::Session{options, programEnded, finish, toggleRecording, shownCameraTexts});
    cpu.join();
    result = std::max(result, finish());
    if (options.printCamera) {
        // The pose the walk ended at (the demo's own view without a walk), as raytool takes it.
        raytrac0::HallCamera camera;
        demoShownCamera(&camera);
        std::fprintf(stderr, "--camera=%s\n", text::formatCamera(camera).c_str());
    }
    machine::powerOff();
    if (outOfMemory.load()) {
        std::fprintf(stderr, "%s: out of memory: the demo could not allocate its working memory\n",
                     host::programName().c_str());
        return 1;
    }
    return result != 0 ? result : programResult;
}
