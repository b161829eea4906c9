// raytool's usage errors and failures, run as a person runs them: each case a command line,
// where its standard output goes, and the exit code and message it must give.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "raydemo/version.h"
#include "tests/support/raytool.h"
#include "tests/support/sanitized.h"
#include "tests/support/temp_folder.h"

namespace {

using support::sanitized;

enum class Stdout {
    file,      // collected
    full,      // /dev/full: every write fails
    terminal,  // a pseudo-terminal (script(1)); what raytool writes there is collected
    limited,   // collected, with the address space limited to 2 GB
};

struct Case {
    std::vector<std::string> args;
    Stdout out;
    int exitCode;
    std::string message;  // on standard error (terminal: in what the terminal showed)
};

constexpr bool wideSizes = sizeof(size_t) == 8;

const Case kCases[] = {
    {{"frobnicate"}, Stdout::file, 2, "raytool: unknown command 'frobnicate'"},
    {{"frob\x1bnicate", "--size=2x2"}, Stdout::file, 2, "unknown command 'frob\\enicate'"},
    {{"render", "--size=3\n2"}, Stdout::file, 2, "bad size '3\\n2'"},
    {{}, Stdout::file, 2, "raytool: A subcommand is required"},
    {{"render", "--level=3"}, Stdout::file, 2, "--level: 3 not in {1,2,4}"},
    {{"render", "--renderer=fixed", "--level=0"}, Stdout::file, 2, "--level: 0 not in"},
    {{"stats", "--renderer=fixed", "--level=99"}, Stdout::file, 2, "--level: 99 not in"},
    {{"bench", "--level=8"}, Stdout::file, 2, "--level: 8 not in"},
    {{"animate", "--from=0", "--to=10", "--step=10", "--level=3", "--output=x.gif"},
     Stdout::file,
     2,
     "--level: 3 not in"},
    {{"stats", "--directions=sideways"}, Stdout::file, 2, "--directions: sideways not in"},
    // An empty value is refused, not filled with the next word (a file named after it).
    {{"render", "--output=", "--camera=0,0,0,0,0"}, Stdout::file, 2, "--output= needs a value"},
    {{"render", "--camera=", "--size=2x2"}, Stdout::file, 2, "--camera= needs a value"},
    // A size too large says so, for raytool and for a GIF.
    {{"render", "--size=100000x200"}, Stdout::file, 2, "size '100000x200' is too large"},
    {{"stats", "--size=64x0123456"}, Stdout::file, 2, "size '64x0123456' is too large"},
    {{"render", "--size=64xx2"}, Stdout::file, 2, "bad size '64xx2'"},
    {{"animate", "--renderer=float", "--path=tour", "--size=70000x2", "--output=x.gif"},
     Stdout::file,
     2,
     "size 70000x2 is too large for a GIF: at most 65535"},
    // An output that cannot be written is found before any work (a long animation would
    // otherwise run first).
    {{"render", "--output=/nonexistent-folder/x.png"},
     Stdout::file,
     2,
     "cannot write /nonexistent-folder/x.png: its folder /nonexistent-folder: No such file"},
    {{"animate", "--to=100000000", "--step=10", "--format=png",
      "--output=/nonexistent-folder/f%d.png"},
     Stdout::file,
     2,
     "its folder /nonexistent-folder: No such file"},
    {{"animate", "--to=100000000", "--step=10", "--output=/nonexistent-folder/a.gif"},
     Stdout::file,
     2,
     "its folder /nonexistent-folder"},
    {{"palette", "--output=/dev/null/x"}, Stdout::file, 2, "/dev/null is not a folder"},
    {{"texture", "cloud", "--output=/"}, Stdout::file, 2, "cannot write /: it is a folder"},
    // Binary data is not written to a terminal unless --output asks for it.
    {{"render"}, Stdout::terminal, 2, "raytool: binary output would go to the terminal"},
    {{"render", "--renderer=fixed", "--format=raw"}, Stdout::terminal, 2, "--output=FILE"},
    {{"palette"}, Stdout::terminal, 2, "--output=FILE"},
    {{"texture", "grid"}, Stdout::terminal, 2, "--output=FILE"},
    {{"stats"}, Stdout::terminal, 0, "mirror_pixels: "},
    // A write to standard output that fails is a failure.
    {{"stats", "--directions=on-the-fly"},
     Stdout::full,
     1,
     "raytool: cannot write standard output: No space left on device"},
    {{"--help"}, Stdout::full, 1, "cannot write standard output: No space left on device"},
    {{"render", "--help"}, Stdout::full, 1, "cannot write standard output: No space"},
    {{"--version"}, Stdout::full, 1, "cannot write standard output: No space"},
    {{"render", "--size=2x2", "--format=raw"}, Stdout::full, 1, "cannot write standard output"},
    // Memory that cannot be had is named with the size it was for; where sizes have 32 bits
    // such pictures cannot even be addressed, which is a usage error.
    {{"stats", "--size=20000x20000", "--engine=faithful"},
     Stdout::limited,
     wideSizes ? 1 : 2,
     wideSizes ? "raytool: out of memory: cannot allocate the direction tables and pixels of a "
                 "20000x20000 picture (6.3 GiB)"
               : "raytool: a picture of 20000x20000 cannot be addressed"},
    {{"render", "--size=99999x99999", "--directions=on-the-fly", "--output=x.png"},
     Stdout::limited,
     wideSizes ? 1 : 2,
     wideSizes ? "out of memory: cannot allocate the pixels of a 99999x99999 picture"
               : "raytool: a picture of 99999x99999 cannot be addressed"},
};

std::string quoted(const std::string& word) {
    std::string out = "'";
    for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

support::ProcessResult run(const Case& c) {
    std::vector<std::string> argv = {RAYTOOL_EXE};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string line;
    for (const std::string& word : support::emulated(argv)) line += quoted(word) + " ";
    switch (c.out) {
        case Stdout::file:
            return support::raytool(c.args);
        case Stdout::full:
            return support::runProcess({"/bin/sh", "-c", "exec " + line + ">/dev/full"});
        case Stdout::terminal:
            return support::runProcess({support::findInPath("script"), "-qec", line, "/dev/null"});
        case Stdout::limited:
            return support::runProcess({"/bin/sh", "-c", "ulimit -v 2000000 && exec " + line});
    }
    return {};
}

std::string describe(const Case& c) {
    std::string text = "raytool";
    for (const std::string& a : c.args) text += " " + a;
    return text;
}

TEST(RaytoolUsage, EachCaseGivesItsCodeAndOneLine) {
    const bool haveScript = !support::findInPath("script").empty();
    for (const Case& c : kCases) {
        SCOPED_TRACE(describe(c));
        if (c.out == Stdout::terminal && !haveScript) continue;
        // A sanitizer's allocator reserves more address space than the limit allows.
        if (c.out == Stdout::limited && sanitized) continue;
        const support::ProcessResult r = run(c);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        const std::string& shown = c.out == Stdout::terminal ? r.out : r.err;
        EXPECT_NE(shown.find(c.message), std::string::npos) << shown;
        if (c.exitCode != 0) {
            EXPECT_EQ(shown.find('\n'), shown.size() - 1) << "one line: " << shown;
            if (c.out != Stdout::terminal) {
                EXPECT_TRUE(r.out.empty()) << r.out;
            }
        }
    }
}

// Every help text fits 80 columns, and the command list gives each command one summary.
TEST(RaytoolUsage, HelpFitsEightyColumns) {
    for (const char* command : {"", "render", "animate", "palette", "texture", "stats", "bench"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> argv = {RAYTOOL_EXE, "--help"};
        if (*command) argv.insert(argv.begin() + 1, command);
        const support::ProcessResult r = support::runProcess(argv);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::istringstream lines(r.out);
        int count = 0;
        for (std::string line; std::getline(lines, line); ++count) {
            EXPECT_LE(line.size(), 80u) << line;
        }
        EXPECT_GT(count, 5);
    }
}

// Long work shows its progress on standard error while that is a terminal, and clears it
// at the end; with standard error a file, nothing. (A render shows its rows once it has
// taken a second, which no test waits for.)
TEST(RaytoolProgress, OnATerminalOnly) {
    const std::string script = support::findInPath("script");
    if (script.empty()) GTEST_SKIP() << "no script(1) for a terminal";
    const std::vector<std::string> args = {RAYTOOL_EXE,         "animate",   "--from=0",
                                           "--to=200",          "--step=20", "--level=1",
                                           "--output=/dev/null"};
    std::string line;
    for (const std::string& word : args) line += quoted(word) + " ";
    const support::ProcessResult terminal =
        support::runProcess({script, "-qec", line, "/dev/null"});
    EXPECT_EQ(terminal.exitCode, 0) << terminal.out;
    EXPECT_NE(terminal.out.find("raytool: animate: frame 0 of 11 (0 %)"), std::string::npos)
        << terminal.out;
    EXPECT_TRUE(terminal.out.ends_with("\r\033[K")) << terminal.out;  // cleared at the end
    const support::ProcessResult file = support::runProcess(args);
    EXPECT_EQ(file.exitCode, 0) << file.err;
    EXPECT_EQ(file.err, "");
}

TEST(RaytoolUsage, VersionIsTheProjects) {
    const support::ProcessResult r = support::raytool({"--version"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, std::string("raytool ") + raydemo::version + "\n");
    EXPECT_TRUE(r.err.empty()) << r.err;
}

// A folder raytool may not write in is refused before any work, one line, exit code 2. As
// root, who may write anywhere, raytool runs as nobody (setpriv) to be refused.
using RaytoolOutput = support::TempFolder;

TEST_F(RaytoolOutput, AFolderThatMayNotBeWrittenIsRefusedFirst) {
    const std::filesystem::path folder = path("read-only");
    std::filesystem::create_directory(folder);
    std::filesystem::permissions(folder, std::filesystem::perms(0555));
    std::vector<std::string> argv = {RAYTOOL_EXE,      "animate",
                                     "--to=100000000", "--step=10",
                                     "--format=png",   "--output=" + (folder / "f%d.png").string()};
    if (geteuid() == 0) {
        const std::string setpriv = support::findInPath("setpriv");
        if (setpriv.empty()) GTEST_SKIP() << "root, and no setpriv to run as another user";
        std::filesystem::permissions(dir, std::filesystem::perms(0755));
        argv.insert(argv.begin(),
                    {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
    }
    const support::ProcessResult r = support::runProcess(argv);
    std::filesystem::permissions(folder, std::filesystem::perms(0755));
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("read-only is not writable: Permission denied"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// Stopped by a signal while its output is still a temporary, raytool leaves nothing behind:
// the signal is sent once the temporary is open (seen in /proc: where the file system has
// unnamed files it has no name), by any signal whose default action ends a process.
using RaytoolStopped = support::TempFolder;

TEST_F(RaytoolStopped, BySignalLeavesNoTemporary) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU,
                          SIGVTALRM, SIGPROF}) {
        SCOPED_TRACE(strsignal(sig));
        support::Process p({RAYTOOL_EXE, "animate", "--from=0", "--to=100000000", "--step=10",
                            "--output=" + path("long.gif").string()});
        ASSERT_TRUE(p.waitUntilWritingIn(dir.string())) << p.errorSoFar();
        kill(p.pid(), sig);
        const support::ProcessResult r = p.wait();
        EXPECT_EQ(r.signal, sig) << r.err;
        EXPECT_TRUE(std::filesystem::is_empty(dir));
    }
}

}  // namespace
