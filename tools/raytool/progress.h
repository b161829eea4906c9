// Progress of long work on standard error, only while it is a terminal: one line, rewritten
// in place at most ten times a second and cleared when the work ends (or fails, before its
// message). Nothing at all when standard error is a file or a pipe.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace raytool {

class Progress {
  public:
    // what: "render: row", "animate: frame"; shown once `after` has passed.
    Progress(std::string what, uint64_t total,
             std::chrono::milliseconds after = std::chrono::milliseconds(0));
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // done of total finished.
    void update(uint64_t done);
    // The work is over: the line is cleared for what follows, and not shown again.
    void end();

    // Whether some Progress is in use (a render inside an animation shows none of its own).
    static bool active();

  private:
    using Clock = std::chrono::steady_clock;
    std::string what_;
    uint64_t total_;
    bool terminal_;
    bool shown_ = false;
    bool ended_ = false;
    Clock::time_point start_;
    Clock::time_point after_;
    Clock::time_point next_;
};

}  // namespace raytool
