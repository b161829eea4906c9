// Mistakes caught before the work: a mistyped host option, an output that cannot be written,
// two outputs into one file, and the config file of host defaults. Each is one line and exit
// code 2 before the demo runs, so nothing is left in the folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/e2e/output_listing.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using support::ProcessOptions;
using support::ProcessResult;

namespace {

using e2e::lines;

const std::string raydemoFixed = RAYDEMO_FIXED_EXE;

std::vector<std::string> names(const fs::path& dir) {
    std::vector<std::string> result;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        result.push_back(fs::relative(e.path(), dir));
    std::sort(result.begin(), result.end());
    return result;
}

using Checks = support::TempFolder;

struct Refusal {
    std::vector<std::string> args;
    std::string line;  // the whole of standard error
    std::function<void(const fs::path&)> setUp = [](const fs::path&) {};
};

TEST_F(Checks, MistakesAreOneLineExitTwoBeforeAnythingRuns) {
    const std::string p = "raydemo-fixed: ";
    const std::string help = " (see --help)\n";
    const Refusal cases[] = {
        {{"--scael=2"}, p + "unknown option --scael (did you mean --scale?)" + help},
        {{"-f", "--duraton", "1"},
         p + "unknown option --duraton (did you mean --duration?)" + help},
        {{"--capture=gone/c.png"}, p + "--capture=gone/c.png: folder gone does not exist" + help},
        {{"--record=gone/r.gif"}, p + "--record=gone/r.gif: folder gone does not exist" + help},
        {{"--capture-dir=gone"}, p + "--capture-dir=gone: folder gone does not exist" + help},
        {{"--capture-dir=file"},
         p + "--capture-dir=file: file is not a folder" + help,
         [](const fs::path& d) { std::ofstream(d / "file") << "x"; }},
        {{"--capture=sub"},
         p + "--capture=sub: is a folder" + help,
         [](const fs::path& d) { fs::create_directory(d / "sub"); }},
        {{"--record=-", "--capture=-"},
         p + "--capture=- and --record=-: two files cannot share standard output" + help},
        {{"--record=x.gif", "--capture=x.gif"},
         p + "--capture=x.gif and --record=x.gif name the same file" + help},
        {{"--record=x.gif", "--capture=./x.gif"},
         p + "--capture=./x.gif and --record=x.gif name the same file" + help},
        // A link not yet pointing at anything is written through to what it names.
        {{"--record=lnk", "--capture=x.gif"},
         p + "--capture=x.gif and --record=lnk name the same file" + help,
         [](const fs::path& d) { fs::create_symlink("x.gif", d / "lnk"); }},
        {{"--record=x.gif", "--capture=sub/../x.gif"},
         p + "--capture=sub/../x.gif and --record=x.gif name the same file" + help,
         [](const fs::path& d) {
             fs::create_directory(d / "sub");
             std::ofstream(d / "x.gif") << "old";
         }},
        // Standard output is a file here: /dev/stdout names it too.
        {{"--record=/dev/stdout", "--capture=-"},
         p + "--capture=- and --record=/dev/stdout name the same file" + help},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.args.back());
        fs::remove_all(dir);
        fs::create_directory(dir);
        c.setUp(dir);
        const std::vector<std::string> before = names(dir);
        std::vector<std::string> argv{raydemoFixed, "--display=none", "--timer=frozen"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ProcessResult r = support::runProcess(argv, ProcessOptions{dir.string(), {}});
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_EQ(r.err, c.line);
        EXPECT_TRUE(r.out.empty());
        EXPECT_EQ(names(dir), before);
    }
}

// What may be written still is: a device takes both outputs; -h is --help.
TEST_F(Checks, WhatCanBeWrittenStillRuns) {
    const ProcessResult both =
        support::runProcess({raydemoFixed, "--display=none", "--timer=frozen", "--record=/dev/null",
                             "--capture=/dev/null"},
                            ProcessOptions{dir.string(), {}});
    EXPECT_EQ(both.exitCode, 0) << both.err;
    const ProcessResult help = support::runProcess({raydemoFixed, "-h"});
    EXPECT_EQ(help.exitCode, 0) << help.err;
    EXPECT_EQ(help.out.rfind("Usage: raydemo-fixed ", 0), 0u) << help.out;
}

// A folder the user may not write: as root every folder may be written, so the program
// then runs as nobody.
TEST_F(Checks, AFolderThatMayNotBeWrittenIsRefused) {
    const std::string setpriv = support::findInPath("setpriv");
    if (geteuid() == 0 && setpriv.empty()) GTEST_SKIP() << "needs setpriv as root";
    fs::create_directory(path("locked"));
    std::ofstream(path("locked/ro.gif")) << "old";
    fs::permissions(path("locked"), fs::perms::owner_read | fs::perms::owner_exec |
                                        fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(dir, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    const std::pair<std::string, std::string> cases[] = {
        {"--capture=locked/c.png", "--capture=locked/c.png: cannot write in folder locked"},
        {"--record=locked/r.gif", "--record=locked/r.gif: cannot write in folder locked"},
        {"--capture-dir=locked", "--capture-dir=locked: cannot write in folder locked"},
        {"--record=locked/ro.gif", "--record=locked/ro.gif: cannot write it"},
    };
    for (const auto& [arg, line] : cases) {
        std::vector<std::string> argv{raydemoFixed, "--display=none", "--timer=frozen", arg};
        if (geteuid() == 0)
            argv.insert(argv.begin(),
                        {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"});
        const ProcessResult r = support::runProcess(argv, ProcessOptions{dir.string(), {}});
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_EQ(lines(r.err), 1u) << r.err;
        EXPECT_NE(r.err.find(line + " (Permission denied)"), std::string::npos) << r.err;
        EXPECT_EQ(names(path("locked")), std::vector<std::string>{"ro.gif"});
    }
    // Headless without --capture, the default capture goes into the working folder.
    std::vector<std::string> argv{raydemoFixed, "--display=none", "--timer=frozen"};
    if (geteuid() == 0)
        argv.insert(argv.begin(), {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"});
    const ProcessResult r = support::runProcess(argv, ProcessOptions{path("locked").string(), {}});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(r.err,
              "raydemo-fixed: the capture raydemo-fixed.png: cannot write in folder . "
              "(Permission denied) (see --help)\n");
}

// ---- the config file ----

class ConfigFile : public Checks {
  protected:
    // Writes the file in a config folder of the test's own; the environment that finds it.
    std::vector<std::string> configWith(const std::string& text) {
        fs::create_directories(path("config/raydemo"));
        std::ofstream(path("config/raydemo/raydemo.conf")) << text;
        return {"XDG_CONFIG_HOME=" + path("config").string(), "DISPLAY=", "WAYLAND_DISPLAY="};
    }
    ProcessResult run(const std::vector<std::string>& args, const std::vector<std::string>& env) {
        std::vector<std::string> argv{raydemoFixed};
        argv.insert(argv.end(), args.begin(), args.end());
        return support::runProcess(argv, ProcessOptions{dir.string(), env});
    }
};

TEST_F(ConfigFile, SetsTheDefaultsAndTheCommandLineWins) {
    fs::create_directory(path("shots"));
    // display = none from the file; the default capture goes into its capture folder.
    auto env = configWith("# mine\n\ndisplay = none\ncapture-dir = shots\nscale = 2\n");
    ProcessResult r = run({"--timer=frozen"}, env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(path("shots/raydemo-fixed.png"))) << r.err;
    // The command line over the file: --display=none wins over a window no server can give.
    env = configWith("display = window\n");
    r = run({"--display=none", "--timer=frozen", "--capture=c.png"}, env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(path("c.png")));
}

TEST_F(ConfigFile, AFolderThatCannotBeUsedNamesTheLineThatSetIt) {
    const std::string file = path("config/raydemo/raydemo.conf").string();
    const auto env = configWith("display = none\ncapture-dir = gone\n");
    ProcessResult r = run({"--timer=frozen"}, env);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(r.err, "raydemo-fixed: " + file +
                         ":2: capture-dir: folder gone does not exist (see --help)\n");
    // Given on the command line as well, the folder is the option's.
    r = run({"--timer=frozen", "--capture-dir=lost"}, env);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(r.err,
              "raydemo-fixed: --capture-dir=lost: folder lost does not exist (see --help)\n");
}

TEST_F(ConfigFile, ABadLineIsOneErrorNamingFileAndLine) {
    const std::string file = path("config/raydemo/raydemo.conf").string();
    const auto env = configWith("display = none\nscale = 0\n");
    const ProcessResult r = run({"--timer=frozen"}, env);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(r.err, "raydemo-fixed: " + file +
                         ":2: scale: '0' is not a whole number 1..16 (see --help)\n");
    EXPECT_FALSE(fs::exists(path("raydemo-fixed.png")));
    // The help is still there to be read.
    const ProcessResult help = run({"--help"}, env);
    EXPECT_EQ(help.exitCode, 0) << help.err;
    // Without XDG_CONFIG_HOME the file is looked for under HOME.
    fs::create_directories(path("home/.config"));
    fs::rename(path("config/raydemo"), path("home/.config/raydemo"));
    const ProcessResult home =
        run({"--timer=frozen"}, {"XDG_CONFIG_HOME=", "HOME=" + path("home").string()});
    EXPECT_EQ(home.exitCode, 2) << home.err;
    EXPECT_NE(home.err.find(path("home/.config/raydemo/raydemo.conf").string() + ":2: "),
              std::string::npos)
        << home.err;
}

}  // namespace
