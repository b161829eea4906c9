// Runs a program as a person would: to its end, or started and then signalled, waited for
// with a time limit, its standard output and error collected. Standard input is
// /dev/null. A test that dies takes its children with it. A test linking this sets
// XDG_CONFIG_HOME, for every program it starts, to a folder that does not exist: no config
// file of the user's is read unless the test names one.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace support {

struct ProcessResult {
    int exitCode = -1;  // -1: ended by a signal
    int signal = 0;
    std::string out;
    std::string err;
};

struct ProcessOptions {
    std::string workingDirectory;  // empty: the test's own
    // Changes to the environment: "NAME=value" sets, "NAME=" removes.
    std::vector<std::string> environment;
};

// DISPLAY and WAYLAND_DISPLAY removed: no display server can be found.
inline const std::vector<std::string> withoutDisplay{"DISPLAY=", "WAYLAND_DISPLAY="};

class Process {
  public:
    Process(const std::vector<std::string>& argv, const ProcessOptions& options = {});
    ~Process();  // kills and reaps a program still running
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    // Whether the program has installed a handler for `signal` (from /proc).
    bool catches(int signal) const;
    // What standard error holds so far.
    std::string errorSoFar() const;
    // Until the program has stopped (a SIGSTOP of its own, a pause at a stage): true, or
    // false when it ended or `limit` passed.
    bool waitUntilStopped(std::chrono::milliseconds limit = std::chrono::seconds(60));
    // Until the program has a file open in `folder` (an output's temporary, named or not,
    // seen in /proc): true, or false when it ended or `limit` passed.
    bool waitUntilWritingIn(const std::string& folder,
                            std::chrono::milliseconds limit = std::chrono::seconds(60));
    // Waits for the end.
    ProcessResult wait();
    // Waits at most `limit`; nullopt when the program is still running (it is left so).
    std::optional<ProcessResult> waitFor(std::chrono::milliseconds limit);

  private:
    ProcessResult collect(int status);

    pid_t pid_ = -1;
    std::optional<int> ended_;  // the status of an end seen while waiting for a stop
    std::string outPath_, errPath_;
};

// argv as it runs here: a program of this build (under its binary folder) behind the
// build's emulator when it has one (CMAKE_CROSSCOMPILING_EMULATOR, e.g. qemu-user), any
// other program as it is.
std::vector<std::string> emulated(const std::vector<std::string>& argv);

inline ProcessResult runProcess(const std::vector<std::string>& argv,
                                const ProcessOptions& options = {}) {
    return Process(argv, options).wait();
}

// The full path of `name` in PATH, or empty.
std::string findInPath(const std::string& name);

}  // namespace support
