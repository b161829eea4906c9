// The config file of host defaults: what each line sets, and the one-line error that names
// the file and the line.
#include "host/config_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/support/temp_folder.h"

namespace {

using ConfigFile = support::TempFolder;

// The outcome of one read. The options start from their defaults each time, so nothing carries
// over from one case to the next.
struct Read {
    bool ok = false;
    host::Options options;
    std::string error;
};

// Replaces the file's contents, so cases can share one path. The temporary stream closes at the
// end of its statement, which puts the text on disk before readConfig opens it; binary mode keeps
// the line ends as given.
Read readText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
    Read r;
    r.ok = host::readConfig(file.string(), &r.options, &r.error);
    return r;
}

// Blanks around a name or value are dropped, and so is the \r of a CRLF ending, but the blank
// inside "/my shots" stays.
TEST_F(ConfigFile, EachSettingAndTheLinesBetween) {
    const Read r = readText(path("raydemo.conf"),
                            "# host defaults\n"
                            "\n"
                            "display = none\n"
                            "  scale=3  \n"
                            "aspect = 1:1\r\n"
                            "\tfullscreen = yes\n"
                            "capture-dir = /my shots\n"
                            "fullscreen = no");  // the last line without its newline
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.options.display, host::DisplayKind::none);
    EXPECT_EQ(r.options.scale, 3);
    EXPECT_EQ(r.options.aspect, host::Aspect::square);
    // The setting is given twice and the later line wins. A reader that lost the unterminated last
    // line would leave it at yes.
    EXPECT_FALSE(r.options.fullscreen);
    EXPECT_EQ(r.options.captureDir, "/my shots");
}

TEST_F(ConfigFile, ABadLineIsOneErrorNamingFileAndLine) {
    const std::string file = path("raydemo.conf").string();
    // Each message starts right after the file name. Comment lines count towards the line number,
    // as "# ok" does, and a good line before the bad one does not save the read. The timer is
    // refused here although raydemo takes --timer as an argument.
    const std::pair<std::string, std::string> cases[] = {
        {"display = none\nscale = 0\n", ":2: scale: '0' is not a whole number 1..16"},
        {"scael = 2\n", ":1: unknown setting 'scael' (did you mean scale?)"},
        {"# ok\ndisplay\n", ":2: expected name = value"},
        {"fullscreen = maybe\n", ":1: fullscreen: 'maybe' is not yes or no"},
        {"timer = frozen\n", ":1: unknown setting 'timer' (did you mean scale?)"},
        {"display = tv\n", ":1: display: 'tv' is not one of auto, window, terminal, none"},
        {"capture-dir =\n", ":1: capture-dir: '' is not a folder"},
    };
    for (const auto& [text, message] : cases) {
        const Read r = readText(file, text);
        EXPECT_FALSE(r.ok) << text;
        // The whole text is compared, so a second message or a trailing newline would fail the
        // case.
        EXPECT_EQ(r.error, file + message);
    }
}

TEST_F(ConfigFile, AMissingFileSetsNothingAnUnreadableOneIsAnError) {
    host::Options options;
    std::string error;
    EXPECT_TRUE(host::readConfig(path("none.conf").string(), &options, &error));
    // A missing folder on the way counts as a missing file, not as an error.
    EXPECT_TRUE(host::readConfig(path("none/raydemo.conf").string(), &options, &error));
    EXPECT_EQ(options.display, host::DisplayKind::automatic);
    EXPECT_FALSE(host::readConfig(dir.string(), &options, &error));  // a folder
    EXPECT_EQ(error, dir.string() + ": Is a directory");
    // The relative target is looked up in the link's own folder, so the link leads to itself.
    // Opening it fails for any user, root included, which permission bits would not ensure.
    std::filesystem::create_symlink("loop.conf", path("loop.conf"));  // cannot be opened
    EXPECT_FALSE(host::readConfig(path("loop.conf").string(), &options, &error));
    EXPECT_EQ(error, path("loop.conf").string() + ": Too many levels of symbolic links");
    // A FIFO in the file's place is refused at once instead of holding the start-up.
    ASSERT_EQ(mkfifo(path("fifo.conf").c_str(), 0600), 0);
    // A plain open of a FIFO for reading waits for a writer, and none ever comes here, so a
    // blocking open would hang the test.
    EXPECT_FALSE(host::readConfig(path("fifo.conf").string(), &options, &error));
    EXPECT_EQ(error, path("fifo.conf").string() + ": not a regular file");
}

// XDG_CONFIG_HOME counts only when it is an absolute path; empty, relative or unset, it gives way
// to .config under HOME. With neither there is no path, and the result is empty.
TEST(ConfigPath, XdgConfigHomeThenHome) {
    const struct {
        const char* xdg;  // nullptr: unset
        const char* home;
        const char* path;
    } cases[] = {
        {"/x", "/h", "/x/raydemo/raydemo.conf"},
        {"", "/h", "/h/.config/raydemo/raydemo.conf"},
        {"relative", "/h", "/h/.config/raydemo/raydemo.conf"},
        {nullptr, "/h", "/h/.config/raydemo/raydemo.conf"},
        {nullptr, nullptr, ""},
    };
    // Every case sets or unsets both variables, so none depends on the user's environment or on
    // the case before.
    for (const auto& c : cases) {
        c.xdg ? setenv("XDG_CONFIG_HOME", c.xdg, 1) : unsetenv("XDG_CONFIG_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        EXPECT_EQ(host::configPath(), c.path);
    }
}

}  // namespace
