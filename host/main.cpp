// Process entry of raydemo and raydemo-fixed: takes the host's options out of the
// command line, powers the virtual PC on, types the keys, runs the demo on the CPU thread
// and gives the main thread to the chosen display back end until the demo has ended.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "host/capture.h"
#include "host/host.h"
#include "host/options.h"
#include "platform/machine.h"
#include "raydemo/version.h"
#include "shell/demo.h"

namespace {

std::string baseName(const char* path) {
    const std::string p = path ? path : "raydemo";
    const size_t slash = p.find_last_of('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// auto: a window where a display server answers, else the terminal, else none.
bool chooseDisplay(host::Options* options, std::string* error) {
    using host::DisplayKind;
    switch (options->display) {
        case DisplayKind::automatic:
            options->display = host::windowAvailable()     ? DisplayKind::window
                               : host::terminalAvailable() ? DisplayKind::terminal
                                                           : DisplayKind::none;
            return true;
        case DisplayKind::window:
            if (host::windowAvailable()) return true;
            *error = "--display=window: no display server answers";
            return false;
        case DisplayKind::terminal:
            if (host::terminalAvailable()) return true;
            *error = "--display=terminal: standard output is not a terminal";
            return false;
        case DisplayKind::none:
            return true;
    }
    return true;
}

int runBackEnd(const host::Session& session) {
    switch (session.options.display) {
        case host::DisplayKind::window:
            return host::runWindow(session);
        case host::DisplayKind::terminal:
            return host::runTerminal(session);
        default:
            return host::runHeadless(session);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string name = baseName(argc > 0 ? argv[0] : nullptr);
    host::CommandLine commandLine;
    std::string error;
    if (!host::parseCommandLine(argc, argv, &commandLine, &error) ||
        (!commandLine.help && !commandLine.version &&
         !chooseDisplay(&commandLine.options, &error))) {
        std::fprintf(stderr, "%s: %s (see --help)\n", name.c_str(), error.c_str());
        return 2;
    }
    if (commandLine.help) {
        std::fputs(host::usage(name).c_str(), stdout);
        return 0;
    }
    if (commandLine.version) {
        std::printf("%s %s\n", name.c_str(), raydemo::version);
        return 0;
    }
    host::Options& options = commandLine.options;

    // Headless, nobody could press Esc: unless told otherwise, it is typed at power-on.
    if (!options.keys && options.display == host::DisplayKind::none) options.keys = "esc";
    std::vector<host::Key> keys;
    if (options.keys) host::parseKeyList(*options.keys, &keys, &error);  // checked above

    // The program's argv: its name and whatever the host did not take.
    std::vector<char*> programArgv{argv[0]};
    for (std::string& arg : commandLine.programArgs) programArgv.push_back(arg.data());
    programArgv.push_back(nullptr);
    const int programArgc = static_cast<int>(programArgv.size()) - 1;

    machine::Config config;
    config.timer = options.timer;
    machine::powerOn(config);
    for (const host::Key& key : keys) {
        if (key.extended) {
            machine::typeExtendedKey(key.code);
        } else {
            machine::typeKey(key.code);
        }
    }

    std::atomic<bool> programEnded{false};
    int programResult = 0;
    std::thread cpu([&] {
        programResult = demoMain(programArgc, programArgv.data());
        programEnded.store(true);
    });
    int result = runBackEnd(host::Session{options, programEnded});
    cpu.join();
    // The headless back end writes its own capture; the others only when asked.
    if (options.display != host::DisplayKind::none && !options.capture.empty()) {
        result = std::max(result, host::captureLastFrame(options.capture));
    }
    machine::powerOff();
    return result != 0 ? result : programResult;
}
