// Runs a program to its end, or starts it and lets the test signal it, with its standard
// output and error collected.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct ProcessResult {
    int exitCode = -1;  // -1: ended by a signal
    int signal = 0;
    std::string out;
    std::string err;
};

struct ProcessOptions {
    std::string workingDirectory;  // empty: the test's own
    bool withoutDisplay = false;   // DISPLAY and WAYLAND_DISPLAY removed
};

class Process {
  public:
    Process(const std::vector<std::string>& argv, const ProcessOptions& options = {});
    ~Process();  // kills and reaps a program still running
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    // Whether the program has installed a handler for `signal` (from /proc).
    bool catches(int signal) const;
    ProcessResult wait();

  private:
    pid_t pid_ = -1;
    std::string outPath_, errPath_;
};

inline ProcessResult runProcess(const std::vector<std::string>& argv,
                                const ProcessOptions& options = {}) {
    return Process(argv, options).wait();
}
