/*
 * Starts a program with fork and execv, its output and error going to two temporary files, and
 * turns the way it ended into a ProcessResult. The system reports an end just once, so one met
 * while waiting for a stop or an open file is stored in ended_ for wait or waitFor to pick up.
 * Both hand the status to collect, which clears pid_ and reads the files; after that the
 * destructor has only the files to remove.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace support {
namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string tempFile(const char* what) {
    // The process id keeps names apart between test programs running at once, the counter within
    // one. Only a name is made here, no file.
    static int counter = 0;
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/raydemo-test-" + std::to_string(getpid()) +
           "-" + std::to_string(counter++) + "." + what;
}

// No test reads the user's own config file: every program a test starts, however it starts
// it, inherits a config folder that does not exist (a test may name one of its own).
[[maybe_unused]] const bool noUserConfig = [] {
    // Runs during static initialisation, before main, so the setting is in place when a test
    // starts its first program.
    setenv("XDG_CONFIG_HOME", tempFile("no-config").c_str(), 1);
    return true;
}();

// In the child, before exec.
void applyEnvironment(const std::vector<std::string>& changes) {
    for (const std::string& change : changes) {
        // The first '=' splits, so "A=b=c" gives A the value "b=c"; an entry without one is
        // skipped.
        const std::size_t eq = change.find('=');
        if (eq == std::string::npos) continue;
        if (eq + 1 == change.size())
            unsetenv(change.substr(0, eq).c_str());
        else
            setenv(change.substr(0, eq).c_str(), change.c_str() + eq + 1, 1);
    }
}

}  // namespace

std::vector<std::string> emulated(const std::vector<std::string>& argv) {
#ifdef RAYDEMO_TEST_EMULATOR
    // The closing slash keeps a sibling folder such as build2 from matching build.
    const std::string buildDir = RAYDEMO_TEST_BUILD_DIR "/";
    if (argv.empty() || argv[0].rfind(buildDir, 0) != 0) return argv;
    std::vector<std::string> words;
    std::istringstream emulator(RAYDEMO_TEST_EMULATOR);
    for (std::string word; emulator >> word;) words.push_back(word);
    // execv does not search PATH, so a bare emulator name has to become a full path.
    if (!words.empty() && words[0].find('/') == std::string::npos) words[0] = findInPath(words[0]);
    words.insert(words.end(), argv.begin(), argv.end());
    return words;
#else
    return argv;
#endif
}

Process::Process(const std::vector<std::string>& argv, const ProcessOptions& options)
    : outPath_(tempFile("out")), errPath_(tempFile("err")) {
    // args points into these strings, so command must stay alive and unchanged until execv.
    const std::vector<std::string> command = emulated(argv);
    std::vector<char*> args;
    for (const std::string& a : command) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Opened before the chdir, so that a relative TMPDIR leads to the same files here as in
        // the parent.
        const int out = open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open("/dev/null", O_RDONLY);
        // _exit leaves alone the exit handlers and unflushed output that fork copied from the
        // test. Status 126 means the set-up failed, 127 that execv did.
        if (out < 0 || err < 0 || in < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) {
            _exit(126);
        }
        applyEnvironment(options.environment);
        execv(args[0], args.data());
        _exit(127);
    }
}

Process::~Process() {
    // With ended_ set the child is already reaped and its id may belong to another process, so no
    // signal is sent.
    if (pid_ > 0 && !ended_) {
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
            // Signal n is bit n - 1: SIGTERM, 15, is caught when 0x4000 is set in the mask.
            return (mask >> (signal - 1)) & 1;
        }
    }
    return false;
}

std::string Process::errorSoFar() const {
    return readAll(errPath_);
}

ProcessResult Process::collect(int status) {
    ProcessResult result;
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    pid_ = -1;
    ended_.reset();
    result.out = readAll(outPath_);
    result.err = readAll(errPath_);
    return result;
}

ProcessResult Process::wait() {
    int status = 0;
    if (ended_) return collect(*ended_);
    if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) return collect(status);
    ProcessResult none;
    pid_ = -1;
    return none;
}

bool Process::waitUntilStopped(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // WUNTRACED reports a stop as well as an end, and each stop once, so a second call waits
        // for another stop.
        const pid_t got = waitpid(pid_, &status, WUNTRACED | WNOHANG);
        if (got == pid_) {
            if (WIFSTOPPED(status)) return true;
            ended_ = status;  // collected by wait()
            return false;
        }
        // No child is left to wait for, as when an earlier call has already stored the end.
        if (got < 0) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

bool Process::waitUntilWritingIn(const std::string& folder, std::chrono::milliseconds limit) {
    const std::string prefix = std::filesystem::absolute(folder).lexically_normal().string() + "/";
    const std::filesystem::path fds = "/proc/" + std::to_string(pid_) + "/fd";
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0 && !ended_ && std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        for (const auto& fd : std::filesystem::directory_iterator(fds, error)) {
            const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
            // A descriptor closed between the listing and this read gives an error and is passed
            // over.
            if (!error && target.starts_with(prefix)) return true;
        }
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            ended_ = status;  // collected by wait()
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

std::optional<ProcessResult> Process::waitFor(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        if (ended_) return collect(*ended_);
        if (pid_ <= 0) return ProcessResult{};
        // Tried before the clock is looked at, so a limit of zero still finds a program that has
        // ended.
        if (waitpid(pid_, &status, WNOHANG) == pid_) return collect(status);
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string findInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // With <= an empty last entry counts too: "/bin:" tries /bin and then the bare name, which
    // means the current folder.
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::filesystem::path candidate =
            std::filesystem::path(dirs.substr(start, end - start)) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return {};
}

}  // namespace support
