/*
 * Forks a child with its standard output and error sent to two temporary files, read back after it
 * has ended. Files do not fill up and block the child as pipes can, so the parent can wait first
 * and read later. The constructor starts the child, catches() can be polled while it runs, and
 * wait() reaps it; the destructor kills a child not yet reaped and removes both files.
 */
#include "tests/e2e/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The process id separates concurrent test processes, the counter the files within one.
std::string tempFile(const char* what) {
    static int counter = 0;
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/raydemo-e2e-" + std::to_string(getpid()) +
           "-" + std::to_string(counter++) + "." + what;
}

}  // namespace

Process::Process(const std::vector<std::string>& argv, const ProcessOptions& options)
    : outPath_(tempFile("out")), errPath_(tempFile("err")) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        // Opened before the chdir, so a relative TMPDIR names the same files for child and parent.
        const int out = open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) {
            _exit(126);
        }
        if (options.withoutDisplay) {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
        }
        execv(args[0], args.data());
        // Reached only if execv fails; _exit skips the exit handlers inherited from the test
        // process.
        _exit(127);
    }
}

Process::~Process() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    unlink(outPath_.c_str());
    unlink(errPath_.c_str());
}

bool Process::catches(int signal) const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) {
            const unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
            // Signal n is bit n-1: a hex mask of 4002 means SIGINT (2) and SIGTERM (15) are
            // caught.
            return (mask >> (signal - 1)) & 1;
        }
    }
    return false;
}

ProcessResult Process::wait() {
    ProcessResult result;
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) {
        if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    }
    // Once reaped, the id may be reused, so the destructor must not kill it.
    pid_ = -1;
    result.out = readAll(outPath_);
    result.err = readAll(errPath_);
    return result;
}
