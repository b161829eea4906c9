// Where the real executables write, and every way a write can end: output targets (links,
// a long name, standard output, a pipe), standard output refused when it is a terminal,
// stop signals at each stage of a headless run, a file-size limit and a full disk. After
// each, the capture is whole or absent, and no temporary is left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "image/png.h"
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

// Whether the file holds a whole capture of mode 13h.
bool isCapture(const fs::path& path) {
    image::DecodedPng png;
    std::string error;
    return image::readPng(path.string(), &png, &error) && png.width == 320 && png.height == 200;
}

using Outputs = support::TempFolder;

// ---- output targets ----

enum class Source { file, standardOutput, pipe };

struct TargetCase {
    const char* name;
    std::function<void(const fs::path&)> setUp;
    std::string capture;  // --capture, in the test's folder
    Source source;
    std::string pngAt;  // Source::file: where the picture must be
    std::string message;
};

void PrintTo(const TargetCase& c, std::ostream* os) {
    *os << c.name;
}

class CaptureTarget : public Outputs, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(CaptureTarget, ThePictureReachesWhatThePathNames) {
    const TargetCase& c = GetParam();
    c.setUp(dir);
    std::string received;
    std::thread reader;
    if (c.source == Source::pipe) {
        ASSERT_EQ(mkfifo(path(c.capture).c_str(), 0600), 0);
        reader = std::thread([&] {
            std::ifstream in(path(c.capture), std::ios::binary);
            received.assign(std::istreambuf_iterator<char>(in), {});
        });
    }
    ProcessOptions options;
    options.workingDirectory = dir.string();
    const ProcessResult r = support::runProcess(
        {raydemoFixed, "--display=none", "--timer=frozen", "--capture=" + c.capture}, options);
    if (reader.joinable()) reader.join();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(lines(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;

    if (c.source == Source::standardOutput) received = r.out;
    if (c.source != Source::file) {
        std::ofstream(path("received.png"), std::ios::binary) << received;
        EXPECT_TRUE(isCapture(path("received.png")));
    } else {
        EXPECT_TRUE(isCapture(path(c.pngAt)));
        EXPECT_TRUE(r.out.empty());
    }
}

const std::string longName = std::string(251, 'n') + ".png";  // 255 bytes, the most allowed

INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureTarget,
    ::testing::Values(
        // The link stays a link; the file it names gets the picture.
        TargetCase{"LinkToAFile",
                   [](const fs::path& d) {
                       std::ofstream(d / "old.png") << "old";
                       fs::create_symlink("old.png", d / "lnk");
                   },
                   "lnk", Source::file, "old.png", "wrote "},
        TargetCase{"LongestName", [](const fs::path&) {}, longName, Source::file, longName,
                   "wrote "},
        TargetCase{"DashIsStandardOutput", [](const fs::path&) {}, "-", Source::standardOutput, "",
                   "wrote the capture to standard output"},
        TargetCase{"PipeWithAReader", [](const fs::path&) {}, "pipe.png", Source::pipe, "",
                   "wrote "}),
    [](const ::testing::TestParamInfo<TargetCase>& info) { return info.param.name; });

// ---- standard streams that are, or are not, a terminal ----

struct TerminalRun {
    int exitCode = -1;
    std::string err;
};

// Runs argv with standard output on a pseudo-terminal of its own, standard input on the same
// terminal or /dev/null, and standard error collected.
TerminalRun runOnTerminal(const std::vector<std::string>& argv, bool inputIsTerminal) {
    TerminalRun run;
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return run;
    const std::string slaveName = ptsname(master);
    int errPipe[2];
    if (pipe(errPipe) != 0) return run;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        const int slave = open(slaveName.c_str(), O_RDWR);
        const int in = inputIsTerminal ? slave : open("/dev/null", O_RDONLY);
        if (slave < 0 || in < 0) _exit(126);
        dup2(in, 0);
        dup2(slave, 1);
        dup2(errPipe[1], 2);
        execv(args[0], args.data());
        _exit(127);
    }
    close(errPipe[1]);
    char buffer[512];
    for (ssize_t n; (n = read(errPipe[0], buffer, sizeof buffer)) > 0;) run.err.append(buffer, n);
    close(errPipe[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    close(master);
    return run;
}

TEST_F(Outputs, TerminalStreamsAreNamedAndAPictureIsNeverWrittenIntoOne) {
    const struct {
        std::vector<std::string> args;
        bool inputIsTerminal;
        std::string message;
    } cases[] = {
        {{"--display=terminal"}, false, "standard input is not a terminal"},
        {{"--display=none", "--capture=-"}, true, "--capture=-: standard output is a terminal"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {raydemoFixed};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const TerminalRun r = runOnTerminal(argv, c.inputIsTerminal);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_EQ(lines(r.err), 1u) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// ---- stop signals at each stage of a headless run ----

struct StageCase {
    const char* name;
    const char* stage;  // RAYDEMO_PAUSE_AT
    std::vector<int> signals;
};

void PrintTo(const StageCase& c, std::ostream* os) {
    *os << c.name;
}

class StopSignal : public Outputs, public ::testing::WithParamInterface<StageCase> {};

// One signal, at any stage, only hurries the end: the demo ends in its own order and the
// capture is written. A second one ends the process at once, leaving the capture whole
// (when it was already in place) or absent, and never a temporary.
TEST_P(StopSignal, LeavesTheWholeCaptureOrNothing) {
    const StageCase& c = GetParam();
    std::vector<std::string> argv = {raydemoPaused, "--display=none", "--timer=frozen",
                                     "--capture=" + path("c.png").string()};
    if (std::string(c.stage) != "write") argv.push_back("--keys=");  // only a signal ends it
    ProcessOptions options;
    options.environment = {std::string("RAYDEMO_PAUSE_AT=") + c.stage};
    Process demo(argv, options);
    ASSERT_TRUE(demo.waitUntilStopped());
    for (int sig : c.signals) kill(demo.pid(), sig);
    kill(demo.pid(), SIGCONT);
    const ProcessResult r = demo.wait();

    const std::vector<std::string> left = names(dir);
    if (c.signals.size() == 1) {
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(left, std::vector<std::string>{"c.png"});
    } else {
        EXPECT_EQ(r.signal, c.signals.back()) << r.err;
        EXPECT_TRUE(left.empty() || left == std::vector<std::string>{"c.png"}) << left.size();
    }
    if (!left.empty()) {
        EXPECT_TRUE(isCapture(path("c.png")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stages, StopSignal,
    ::testing::Values(StageCase{"TermBeforeTheRender", "render", {SIGTERM}},
                      StageCase{"IntDuringPresentation", "present", {SIGINT}},
                      StageCase{"HupDuringPresentation", "present", {SIGHUP}},
                      StageCase{"TermDuringTheWrite", "write", {SIGTERM}},
                      StageCase{"SecondSignalDuringTheWrite", "write", {SIGINT, SIGTERM}}),
    [](const ::testing::TestParamInfo<StageCase>& info) { return info.param.name; });

// ---- a file-size limit and a full disk ----

// A link of the test's own to the device that is always full.
void linkToFull(const fs::path& dir) {
    fs::create_symlink("/dev/full", dir / "full.png");
}

TEST_F(Outputs, AFailedWriteIsOneLineExitOneAndLeavesNothing) {
    const std::string out = "--output=out.png";
    const struct {
        std::vector<std::string> argv;
        bool fileSizeLimit;  // run under `ulimit -f` (4 blocks)
        std::string reason;
    } cases[] = {
        {{raydemo, "--display=none", "--timer=frozen", "--capture=out.png"},
         true,
         "File too large"},
        {{raydemoFixed, "--display=none", "--timer=frozen", "--capture=out.png"},
         true,
         "File too large"},
        {{raytool, "render", "--format=png", out}, true, "File too large"},
        {{raytool, "render", "--format=raw", out}, true, "File too large"},
        {{raydemoFixed, "--display=none", "--timer=frozen", "--capture=full.png"},
         false,
         "No space left on device"},
        {{raytool, "render", "--format=raw", "--output=full.png"},
         false,
         "No space left on device"},
    };
    linkToFull(dir);
    for (const auto& c : cases) {
        std::vector<std::string> argv = c.argv;
        if (c.fileSizeLimit)
            argv.insert(argv.begin(), {"/bin/sh", "-c", "ulimit -f 4 && exec \"$@\"", "sh"});
        ProcessOptions options;
        options.workingDirectory = dir.string();
        const ProcessResult r = support::runProcess(argv, options);
        EXPECT_EQ(r.signal, 0) << argv[0];
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(lines(r.err), 1u) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(names(dir), std::vector<std::string>{"full.png"});
        EXPECT_TRUE(fs::is_symlink(path("full.png")));
    }
}

// What --help and --version print must arrive; a full standard output is one line, exit 1.
TEST_F(Outputs, HelpAndVersionIntoAFullStandardOutputFail) {
    for (const std::string& program : {raydemo, raydemoFixed}) {
        for (const char* flag : {"--help", "--version"}) {
            SCOPED_TRACE(program + " " + flag);
            const ProcessResult r = support::runProcess(
                {"/bin/sh", "-c", "exec \"$@\" >/dev/full", "sh", program, flag});
            EXPECT_EQ(r.exitCode, 1) << r.err;
            EXPECT_EQ(lines(r.err), 1u) << r.err;
            EXPECT_NE(r.err.find("cannot write standard output: No space left on device"),
                      std::string::npos)
                << r.err;
        }
    }
}

// With no thread to be had (a process limit of one), the virtual PC cannot start: one line
// and exit code 1, not an abort. Root is exempt from the limit, so it runs as nobody.
TEST_F(Outputs, NoThreadsIsOneLineAndExitOne) {
    if (support::sanitized) GTEST_SKIP() << "the sanitizer's own threads need the limit";
    const std::string prlimit = support::findInPath("prlimit");
    const std::string setpriv = support::findInPath("setpriv");
    if (prlimit.empty() || (geteuid() == 0 && setpriv.empty()))
        GTEST_SKIP() << "needs prlimit (and setpriv as root)";
    std::vector<std::string> argv = {prlimit, "--nproc=1",      "--",
                                     raydemo, "--display=none", "--capture=/dev/null"};
    if (geteuid() == 0)
        argv.insert(argv.begin(), {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"});
    const ProcessResult r = support::runProcess(argv);
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(lines(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find("cannot start the virtual PC's threads"), std::string::npos) << r.err;
}

}  // namespace
