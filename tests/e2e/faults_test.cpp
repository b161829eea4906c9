// What the real executables do when the world around them fails: a standard stream closed,
// a pipe closed early, a signal that ends the process while outputs are being written, the
// terminal gone, the memory run out; and options that must not do more than they say
// (--pace with an animation, --record without --capture). After each, every output is
// whole or absent, and no temporary is left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "image/gif.h"
#include "tests/e2e/output_listing.h"
#include "tests/support/process.h"
#include "tests/support/sanitized.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using support::Process;
using support::ProcessOptions;
using support::ProcessResult;

namespace {

using e2e::lines;
using e2e::names;

const std::string raydemo = RAYDEMO_EXE;
const std::string raydemoFixed = RAYDEMO_FIXED_EXE;
const std::string raydemoPaused = RAYDEMO_PAUSED_EXE;
const std::string raytool = RAYTOOL_EXE;

bool isGif(const fs::path& path) {
    image::DecodedGif gif;
    std::string error;
    return image::readGif(path.string(), &gif, &error) && !gif.frames.empty();
}

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

using Faults = support::TempFolder;

// ---- standard streams ----

// A program started with descriptor 0, 1 or 2 closed gives none of them to a file: what it
// later writes to standard error or output cannot end up inside the recording.
TEST_F(Faults, AClosedStandardStreamNeverGetsAFile) {
    const std::vector<std::string> animated = {
        raydemoFixed,     "--display=none", "-a", "--timer=per-frame", "--duration=0.3",
        "--record=x.gif", "--capture=c.png"};
    const struct {
        const char* redirection;
        std::vector<std::string> argv;
        int exitCode;
        const char* message;  // on standard error, when it is open
    } cases[] = {
        {"2>&-", animated, 0, ""},
        {"<&-", animated, 0, "wrote "},
        {">&-",
         {raydemoFixed, "--display=none", "--record=x.gif", "--capture=-"},
         1,
         "cannot write"},
        {"2>&-",
         {raytool, "animate", "--from=0", "--to=200", "--step=20", "--format=gif",
          "--output=x.gif"},
         0,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argv[0] + " " + c.argv.back() + " " + c.redirection);
        fs::remove_all(dir);
        fs::create_directory(dir);
        std::vector<std::string> argv = {"/bin/sh", "-c",
                                         std::string("exec \"$@\" ") + c.redirection, "sh"};
        argv.insert(argv.end(), c.argv.begin(), c.argv.end());
        ProcessOptions options;
        options.workingDirectory = dir.string();
        const ProcessResult r = support::runProcess(argv, options);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(isGif(path("x.gif")));
        EXPECT_EQ(readBytes(path("x.gif")).find("wrote"), std::string::npos);
    }
}

// ---- a pipe closed early ----

// Runs argv in dir with standard output a pipe that nobody reads any more.
ProcessResult runIntoAClosedPipe(const std::vector<std::string>& argv, const fs::path& dir) {
    ProcessResult result;
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return result;
    close(out[0]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        if (in < 0 || chdir(dir.c_str()) != 0) _exit(126);
        dup2(in, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        execv(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    char buffer[512];
    for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) result.err.append(buffer, n);
    close(err[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) == pid) {
        if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    }
    return result;
}

// A broken pipe is a write error like any other: one line, exit 1, and every other output
// completed.
TEST_F(Faults, APipeClosedEarlyIsAWriteErrorAndTheOtherOutputsAreCompleted) {
    const struct {
        std::vector<std::string> argv;
        std::vector<std::string> left;
    } cases[] = {
        {{raydemoFixed, "--display=none", "--record=r.gif", "--capture=-"}, {"r.gif"}},
        {{raytool, "render", "--format=png", "--output=-"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argv[0]);
        fs::remove_all(dir);
        fs::create_directory(dir);
        const ProcessResult r = runIntoAClosedPipe(c.argv, dir);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(lines(r.err), 1u) << r.err;
        EXPECT_NE(r.err.find("Broken pipe"), std::string::npos) << r.err;
        EXPECT_EQ(names(dir), c.left);
        for (const std::string& name : c.left) EXPECT_TRUE(isGif(path(name))) << name;
    }
}

// ---- signals that end the process ----

// Paused while the capture is committed (the recording's temporary open too), a signal whose
// default ends the process ends it by that signal and leaves neither output's temporary:
// named ones are removed by the handler, unnamed ones (where the file system has them)
// cannot be left at all, not even by SIGKILL.
TEST_F(Faults, ASignalThatEndsTheProcessLeavesNoTemporary) {
    const struct {
        int signal;
        bool named;
    } cases[] = {
        {SIGQUIT, true}, {SIGUSR1, true},   {SIGUSR2, true},  {SIGALRM, true},  {SIGXCPU, true},
        {SIGPROF, true}, {SIGVTALRM, true}, {SIGRTMIN, true}, {SIGQUIT, false}, {SIGKILL, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.named ? ", named" : ""));
        fs::remove_all(dir);
        fs::create_directory(dir);
        ProcessOptions options;
        options.workingDirectory = dir.string();
        options.environment = {"RAYDEMO_PAUSE_AT=write",
                               std::string("RAYDEMO_NAMED_TEMPORARIES=") + (c.named ? "1" : "0")};
        Process demo({raydemoPaused, "--display=none", "--timer=frozen", "--capture=c.png",
                      "--record=r.gif"},
                     options);
        ASSERT_TRUE(demo.waitUntilStopped());
        const std::size_t seen = names(dir).size();  // named: both; unnamed: none
        if (c.named) {
            EXPECT_EQ(seen, 2u);
        }
        kill(demo.pid(), c.signal);
        kill(demo.pid(), SIGCONT);
        const ProcessResult r = demo.wait();
        EXPECT_EQ(r.signal, c.signal) << r.err;
        // Only a file system without unnamed files can have its temporaries left by SIGKILL.
        if (c.signal != SIGKILL || seen == 0) {
            EXPECT_EQ(names(dir), std::vector<std::string>{});
        }
    }
}

// ---- the terminal gone ----

// Runs raydemo-fixed on a pseudo-terminal of its own with SIGHUP ignored (nohup, `trap ''
// HUP`), lets it draw, then hangs the terminal up: the demo must notice and end in its own
// order (the recording written, one line saying why) instead of running on unseen.
TEST_F(Faults, TheTerminalGoneEndsTheDemoInItsOwnOrder) {
    for (const bool animated : {true, false}) {
        SCOPED_TRACE(animated ? "animated" : "still");
        fs::remove_all(dir);
        fs::create_directory(dir);
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        const std::string slaveName = ptsname(master);
        int errPipe[2];
        ASSERT_EQ(pipe(errPipe), 0);
        const std::string command = "trap '' HUP; exec \"$@\"";
        std::vector<std::string> argv = {
            "/bin/sh", "-c", command, "sh", raydemoFixed, "--display=terminal", "--record=r.gif"};
        if (animated) argv.insert(argv.end(), {"-a", "--timer=per-frame"});
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            setsid();
            close(master);  // the terminal hangs up when the test closes the last master
            close(errPipe[0]);
            const int slave = open(slaveName.c_str(), O_RDWR);
            if (slave < 0 || chdir(dir.c_str()) != 0) _exit(126);
            dup2(slave, 0);
            dup2(slave, 1);
            dup2(errPipe[1], 2);
            execv(args[0], args.data());
            _exit(127);
        }
        close(errPipe[1]);
        // Until it has drawn: the alternate screen entered and a screenful of cells after it.
        const std::string enter = "\x1b[?1049h";
        std::string shown;
        char buffer[4096];
        const auto drawn = [&] {
            const std::size_t at = shown.find(enter);
            return at != std::string::npos && shown.size() >= at + 4000;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!drawn() && std::chrono::steady_clock::now() < deadline) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            shown.append(buffer, n);
        }
        EXPECT_TRUE(drawn()) << shown.size();
        close(master);

        std::optional<int> status;
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
             !status && std::chrono::steady_clock::now() < until;) {
            int s = 0;
            if (waitpid(pid, &s, WNOHANG) == pid) status = s;
            pollfd p{errPipe[0], POLLIN, 0};
            poll(&p, 1, 10);
        }
        if (!status) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        std::string err;
        for (ssize_t n; (n = read(errPipe[0], buffer, sizeof buffer)) > 0;) err.append(buffer, n);
        close(errPipe[0]);
        ASSERT_TRUE(status.has_value()) << "still running after its terminal was gone";
        EXPECT_TRUE(WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), 1) << err;
        EXPECT_EQ(lines(err), 1u) << err;
        EXPECT_NE(err.find("the terminal is gone"), std::string::npos) << err;
        EXPECT_EQ(names(dir), std::vector<std::string>{"r.gif"});
        EXPECT_TRUE(isGif(path("r.gif")));
    }
}

// ---- memory ----

// An allocation of the demo's that fails (here the test build's key poll failing as one
// does) is one line and exit code 1, not the C++ runtime's abort.
TEST_F(Faults, OutOfMemoryIsOneLineAndExitOne) {
    ProcessOptions options;
    options.workingDirectory = dir.string();
    options.environment = {"RAYDEMO_OUT_OF_MEMORY_AT=present"};
    const ProcessResult r = support::runProcess(
        {raydemoPaused, "--display=none", "--timer=frozen", "--keys=", "--record=r.gif"}, options);
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(lines(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find("out of memory"), std::string::npos) << r.err;
}

// Under an address-space limit the fast engines' helper threads run short first (a thread's
// stack, its allocations, its thread_local destructors): at each of these limits, where they
// once ended the process, the program renders or ends with an out-of-memory line and code 1,
// every line its own.
TEST_F(Faults, UnderAMemoryLimitEndsCleanly) {
    if (support::sanitized) GTEST_SKIP() << "the sanitizers' shadow memory needs no limit";
    if (support::emulated({raytool}).size() != 1)
        GTEST_SKIP() << "the limit would hold the emulator";
    struct Case {
        int limitKb;
        std::vector<std::string> argv;
    };
    const auto render = [](const std::string& size) {
        return std::vector<std::string>{raytool, "render", "--threads=16", "--size=" + size,
                                        "--output=p.png"};
    };
    const Case cases[] = {
        {80000, render("640x480")},
        {140000, render("1280x1024")},
        {360000, render("1280x1024")},
        {150000, {raydemo, "--display=none", "--capture=c.png"}},
        {100000, {raydemo, "--display=none", "--capture=c.png", "1280x1024"}},
    };
    ProcessOptions options;
    options.workingDirectory = dir.string();
    for (const Case& c : cases) {
        std::vector<std::string> argv = {
            "/bin/sh", "-c", "ulimit -v " + std::to_string(c.limitKb) + " && exec \"$@\"", "sh"};
        argv.insert(argv.end(), c.argv.begin(), c.argv.end());
        const ProcessResult r = support::runProcess(argv, options);
        const std::string name = fs::path(c.argv[0]).filename().string();
        SCOPED_TRACE(name + " at " + std::to_string(c.limitKb) + " KB\n" + r.err);
        EXPECT_EQ(r.signal, 0);
        EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.exitCode;
        if (r.exitCode == 1) {
            EXPECT_NE(r.err.find("out of memory"), std::string::npos);
        }
        std::istringstream err(r.err);
        for (std::string line; std::getline(err, line);) {
            EXPECT_EQ(line.rfind(name + ": ", 0), 0u) << line;  // not the runtime's abort
        }
        for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
            EXPECT_EQ(e.path().extension(), ".png");  // no temporary left
        }
        fs::remove(dir / "p.png");
        fs::remove(dir / "c.png");
    }
}

// ---- options that do only what they say ----

// --pace spreads the hall's rows; an animation's frames are never held back by it (a pace
// of a day would otherwise hold the first frames for hours).
TEST_F(Faults, PaceNeverHoldsBackAnAnimation) {
    ProcessOptions options;
    options.workingDirectory = dir.string();
    Process demo({raydemoFixed, "-a", "--display=none", "--timer=per-frame", "--duration=0.3",
                  "--pace=86400", "--record=a.gif"},
                 options);
    const std::optional<ProcessResult> r = demo.waitFor(std::chrono::seconds(60));
    ASSERT_TRUE(r.has_value()) << "held back";
    EXPECT_EQ(r->exitCode, 0) << r->err;
    EXPECT_TRUE(isGif(path("a.gif")));
}

// Headless with --record and no --capture, the recording is the only output.
TEST_F(Faults, ARecordingAloneWritesNoCapture) {
    ProcessOptions options;
    options.workingDirectory = dir.string();
    const ProcessResult r =
        support::runProcess({raydemoFixed, "--display=none", "--record=r.gif"}, options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(names(dir), std::vector<std::string>{"r.gif"});
}

}  // namespace
