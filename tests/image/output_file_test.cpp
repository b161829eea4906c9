// Output targets as a user may hand them over: links (to a file, along a chain into another
// folder, to a device, dangling, in a loop), a name of the longest length allowed, a file we
// may not write. The bytes must reach what the path names, and nothing else may change,
// whether the temporary is an unnamed file or a named one.
#include "image/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "image/output_file_internal.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// The 17 bytes each test writes. They differ from "old" and "theirs", which stand for someone
// else's data, so a listing shows whose bytes a file holds.
const std::string content = "the whole picture";

// A file that can't be opened gives an empty string rather than an error, so in a listing it shows
// as its name and mode with nothing after the equals sign.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every entry under dir: "name MODE = text" for a file, "name -> target" for a link,
// "name/" for a folder; sorted.
std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> entries;
    // The iterator does not descend through links to folders, so what lies behind a link is listed
    // once, under its real path.
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = e.path().lexically_relative(dir).string();
        // Links are tested for first because is_directory and status follow them: a link to a file
        // would otherwise be listed as that file, and a link replaced by a plain file would go
        // unnoticed.
        if (e.is_symlink()) {
            entries.push_back(name + " -> " + fs::read_symlink(e.path()).string());
        } else if (e.is_directory()) {
            entries.push_back(name + "/");
        } else {
            // Four octal digits hold the largest real mode, 07777; even perms::unknown, 0177777,
            // needs six digits and the terminator, so eight bytes are enough.
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o",
                          static_cast<unsigned>(e.status().permissions()));
            entries.push_back(name + " " + mode + " = " + readText(e.path()));
        }
    }
    // Directory order is unspecified, so the expected lists are written in byte order: "outer"
    // before "sub/", and "sub/" before "sub/a.png".
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Runs one output from open to commit. On failure *err takes errno before the OutputFile is
// destroyed, since closing or deleting files there could change it; on success *err is left alone,
// so a caller that compares it with 0 has to set it first.
bool writeOutput(const std::string& path, int* err) {
    image::OutputFile out;
    if (!out.open(path)) {
        *err = errno;
        return false;
    }
    std::fputs(content.c_str(), out.stream());
    if (!out.commit()) {
        *err = errno;
        return false;
    }
    return true;
}

// 251 letters and the four of ".png". A temporary named by adding anything to this name would pass
// the limit and fail with ENAMETOOLONG, so the case catches a name built that way.
const std::string longName = std::string(251, 'n') + ".png";  // 255 bytes, the most allowed

// One row of the table: setUp fills the empty folder, path is then written through writeOutput,
// and error is the errno expected. The field after is the whole folder afterwards, in the format
// and order of listing, so a stray temporary or a replaced link fails the comparison.
struct TargetCase {
    const char* name;
    std::function<void(const fs::path&)> setUp;
    std::string path;  // relative to the folder
    int error;         // 0: written
    std::vector<std::string> after;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TargetCase; without it a failing case would be printed as raw bytes.
void PrintTo(const TargetCase& c, std::ostream* os) {
    *os << c.name;
}

// Whether the file system under dir has unnamed files (and this build uses them).
bool unnamedFilesIn(const fs::path& dir) {
#if defined(O_TMPFILE) && !defined(__EMSCRIPTEN__)
    // O_TMPFILE takes a folder rather than a file name, and needs a writable access mode to go
    // with it. A failure for whatever reason counts as having no unnamed files.
    const int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (fd < 0) return false;
    // The probe file has no name, so closing its one descriptor is enough to make it disappear;
    // nothing is left for a listing to find.
    close(fd);
    return true;
#else
    (void)dir;
    return false;
#endif
}

// With named temporaries forced, for the run of one test.
class NamedTemporaries {
  public:
    // The switch outlives the call, so the destructor has to turn it off even when an ASSERT
    // leaves the test early. It sets false rather than the earlier value, so two of these must not
    // be nested: the inner one would end the forcing for both.
    explicit NamedTemporaries(bool on) { image::forceNamedTemporaries(on); }
    ~NamedTemporaries() { image::forceNamedTemporaries(false); }
    // A copy would turn the forcing off when it was destroyed, while the first object was still in
    // scope.
    NamedTemporaries(const NamedTemporaries&) = delete;
    NamedTemporaries& operator=(const NamedTemporaries&) = delete;
};

// Each case with the temporary chosen as the file system allows, and with a named one.
using TargetParam = std::tuple<TargetCase, bool>;

// The fixture takes its folder from TempFolder, and the interface beside it adds GetParam: the
// case first, then whether a named temporary is forced.
class OutputTarget : public support::TempFolder, public ::testing::WithParamInterface<TargetParam> {
  protected:
    void SetUp() override {
        // GoogleTest calls only this override, so the base class's set-up has to be called from
        // here, before the test uses dir.
        TempFolder::SetUp();
        // The mask belongs to the process, so it is set here rather than taken from whoever
        // started the tests: 0666 without 022 is 0644. It also governs the files that setUp
        // creates, but not the modes given through fs::permissions.
        umask(022);  // a new file: 0644
    }
};

TEST_P(OutputTarget, WritesWhatThePathNamesAndNothingElse) {
    const TargetCase& c = std::get<0>(GetParam());
    const NamedTemporaries named(std::get<1>(GetParam()));
    // The folder is prepared before the output is opened, so links and modes are in place when the
    // path is looked at.
    c.setUp(dir);
    int err = 0;
    const bool written = writeOutput((dir / c.path).string(), &err);
    EXPECT_EQ(written, c.error == 0);
    EXPECT_EQ(err, c.error) << std::strerror(err);
    // The OutputFile was destroyed when writeOutput returned, so a temporary still listed here
    // would be one left behind. The comparison runs for refused outputs too, where the folder must
    // be as setUp made it.
    EXPECT_EQ(listing(dir), c.after);
}

// Creates the file or empties an existing one. The stream is a temporary object, closed at the end
// of the statement, so the text is in place before the next step sets permissions or makes a link.
void file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Combine pairs each of the ten cases with false and true, which makes twenty tests.
INSTANTIATE_TEST_SUITE_P(Cases, OutputTarget,
                         ::testing::
                             Combine(::testing::Values(TargetCase{"NewFile",
                                                                  [](const fs::path&) {},
                                                                  "a.png",
                                                                  0,
                                                                  {"a.png 0644 = " + content}},
                                                       TargetCase{"ExistingFileKeepsItsPermissions",
                                                                  [](const fs::path& d) {
                                                                      // 0640 is not what the umask gives a new file
                                                                      // (0644), so finding it afterwards shows that the
                                                                      // mode was carried over from the old file.
                                                                      file(d / "a.png", "old");
                                                                      fs::permissions(
                                                                          d / "a.png",
                                                                          fs::perms(0640));
                                                                  },
                                                                  "a.png",
                                                                  0,
                                                                  {"a.png 0640 = " + content}},
                                                       // The new file is ours: whatever the old
                                                       // one's owner made privileged, ours is not.
                                                       TargetCase{"SetIdAndStickyBitsAreNotKept",
                                                                  [](const fs::path& d) {
                                                                      // 07755 is set-user-ID (04000), set-group-ID (02000)
                                                                      // and sticky (01000) on top of 0755; only the last
                                                                      // three digits may survive.
                                                                      file(d / "a.png", "old");
                                                                      fs::permissions(
                                                                          d / "a.png",
                                                                          fs::perms(07755));
                                                                  },
                                                                  "a.png",
                                                                  0,
                                                                  {"a.png 0755 = " + content}},
                                                       TargetCase{"LinkToFile",
                                                                  [](const fs::path& d) {
                                                                      // Renaming the new file onto "lnk" itself would
                                                                      // leave "old" in a.png and turn the link into a
                                                                      // plain file; the listing would show both.
                                                                      file(d / "a.png", "old");
                                                                      fs::create_symlink("a.png",
                                                                                         d / "lnk");
                                                                  },
                                                                  "lnk",
                                                                  0,
                                                                  {"a.png 0644 = " + content,
                                                                   "lnk -> a.png"}},
                                                       // Relative links resolve from the folder of
                                                       // each link; the temporary goes beside the
                                                       // final target.
                                                       TargetCase{"ChainIntoAnotherFolder",
                                                                  [](const fs::path& d) {
                                                                      // The path goes outer, sub/inner, sub/a.png. The
                                                                      // second link says just "a.png", so resolving it
                                                                      // from the top folder instead of from sub would
                                                                      // create a second a.png there, and the listing would
                                                                      // have an extra entry.
                                                                      fs::create_directory(d /
                                                                                           "sub");
                                                                      file(d / "sub" / "a.png",
                                                                           "old");
                                                                      fs::create_symlink(
                                                                          "a.png",
                                                                          d / "sub" / "inner");
                                                                      fs::create_symlink(
                                                                          "sub/inner", d / "outer");
                                                                  },
                                                                  "outer",
                                                                  0,
                                                                  {"outer -> sub/inner",
                                                                   "sub/", "sub/a.png 0644 = " + content,
                                                                   "sub/inner -> a.png"}},
                                                       TargetCase{"LinkToDevice",
                                                                  [](const fs::path& d) {
                                                                      // A device has to be written in place. If a finished
                                                                      // file were renamed over the path, the listing would
                                                                      // show "lnk" as a regular file instead of a link.
                                                                      fs::create_symlink(
                                                                          "/dev/null", d / "lnk");
                                                                  },
                                                                  "lnk",
                                                                  0,
                                                                  {"lnk -> /dev/null"}},
                                                       TargetCase{
                                                           "DanglingLinkIsCreatedThrough",
                                                           [](const fs::path& d) {
                                                               // Only the folder exists, not new.png. The output
                                                               // has to create the file at the far end and leave
                                                               // the link as it is.
                                                               fs::create_directory(d / "sub");
                                                               fs::create_symlink("sub/new.png",
                                                                                  d / "lnk");
                                                           },
                                                           "lnk",
                                                           0,
                                                           {"lnk -> sub/new.png", "sub/",
                                                            "sub/new.png 0644 = " + content}},
                                                       TargetCase{"LinkLoop",
                                                                  [](const fs::path& d) {
                                                                      // Each link names the other, so following them never
                                                                      // reaches a file; the expected error is the kernel's
                                                                      // own for this, and both links must remain.
                                                                      fs::create_symlink("b",
                                                                                         d / "a");
                                                                      fs::create_symlink("a",
                                                                                         d / "b");
                                                                  },
                                                                  "a",
                                                                  ELOOP,
                                                                  {"a -> b", "b -> a"}},
                                                       TargetCase{
                                                           "LongestName",
                                                           [](const fs::path&) {},
                                                           longName,
                                                           0,
                                                           {longName + " 0644 = " + content}},
                                                       TargetCase{"ReadOnlyFileIsRefused",
                                                                  [](const fs::path& d) {
                                                                      // Renaming over a file needs write permission on the
                                                                      // folder, not on the file, so the refusal has to
                                                                      // come from looking at the file's own mode. Root
                                                                      // passes permission checks, so under root the same
                                                                      // case expects the new content, with 0444 kept.
                                                                      file(d / "a.png", "old");
                                                                      fs::permissions(
                                                                          d / "a.png",
                                                                          fs::perms(0444));
                                                                  },
                                                                  "a.png",
                                                                  geteuid() == 0 ? 0 : EACCES,
                                                                  {"a.png 0444 = " +
                                                                   (geteuid() == 0
                                                                        ? content
                                                                        : std::string("old"))}}),
                                     ::testing::Bool()),
                         [](const ::testing::TestParamInfo<TargetParam>& info) {
                             // Test names must be unique and hold no spaces or punctuation, so the
                             // two runs of a case differ by a suffix: LinkLoop and LinkLoopNamed.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Named" : "");
                         });

// A process ending by a signal removes, from its handler, the temporaries still open.
using OutputFileTest = support::TempFolder;

// A link to standard output when that is a pipe: /proc names the pipe by no path
// ("pipe:[N]"), so only the kernel can follow the link; the pipe gets the bytes.
TEST_F(OutputFileTest, ALinkToAPipeWithNoPathIsWrittenInPlace) {
    // ends[0] is for reading and ends[1] for writing. The content is far smaller than a pipe's
    // buffer, so it can be written in full before anyone reads.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    fs::create_symlink("/proc/self/fd/" + std::to_string(ends[1]), path("lnk"));
    int err = 0;
    const bool written = writeOutput(path("lnk").string(), &err);
    // Closed before the read: with a write end still open, reading an empty pipe would wait
    // forever. With it closed, an output that sent nothing makes read return 0 and the test fails
    // instead of hanging.
    close(ends[1]);
    std::string received(64, '\0');
    const ssize_t n = read(ends[0], received.data(), received.size());
    close(ends[0]);
    // Asserted only after both ends are closed, so that a failure here does not leak descriptors
    // into later tests.
    ASSERT_TRUE(written) << std::strerror(err);
    // read gives -1 on an error, which as a length for substr would turn into a huge number and
    // keep all 64 zero bytes; the check makes it an empty string.
    EXPECT_EQ(received.substr(0, n > 0 ? n : 0), content);
    EXPECT_EQ(listing(dir),
              std::vector<std::string>{"lnk -> /proc/self/fd/" + std::to_string(ends[1])});
}

TEST_F(OutputFileTest, PendingTemporariesCanBeRemovedFromASignalHandler) {
    // Forced, because an unnamed temporary has no entry in the folder and there would be nothing
    // to remove.
    const NamedTemporaries named(true);
    image::OutputFile out;
    ASSERT_TRUE(out.open(path("a.png").string()));
    std::fputs(content.c_str(), out.stream());
    std::fflush(out.stream());
    // One entry, the temporary, has to be there first; otherwise finding the folder empty below
    // would prove nothing.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 1);
    // Called directly, with no signal raised, while the output is still open; the OutputFile is
    // destroyed only afterwards, when its temporary is already gone.
    image::removePendingTemporaries();
    EXPECT_TRUE(fs::is_empty(dir));
}

// Where the file system has unnamed files, an output being written has no name at all, so
// nothing (a SIGKILL, a crash) can leave its temporary behind; it gets one as it is placed.
TEST_F(OutputFileTest, AnOutputBeingWrittenHasNoNameWhereTheFileSystemAllows) {
    if (!unnamedFilesIn(dir)) GTEST_SKIP() << "no unnamed files on this file system";
    // Both ways of placing the file are tried, since one may replace an existing name and the
    // other may not.
    for (const image::Existing existing : {image::Existing::replace, image::Existing::keep}) {
        image::OutputFile out;
        ASSERT_TRUE(out.open(path("a.png").string(), existing));
        std::fputs(content.c_str(), out.stream());
        // Moves the bytes out of the stream's buffer into the file, so the folder is seen to be
        // empty while there is a file with data in it.
        std::fflush(out.stream());
        EXPECT_TRUE(fs::is_empty(dir));
        ASSERT_TRUE(out.commit());
        EXPECT_EQ(listing(dir), std::vector<std::string>{"a.png 0644 = " + content});
        // The second round needs the name free: Existing::keep would refuse an a.png left by the
        // first, and the folder has to be empty again for the check above.
        fs::remove(path("a.png"));
    }
}

// The last step failing (here the name taken, between the open and the commit, by a folder
// that is not empty, which nothing may be renamed onto) is reported, and leaves neither the
// output nor its temporary.
TEST_F(OutputFileTest, AFailedPlacementIsReportedAndLeavesNoTemporary) {
    // Static, so that the hook below can use it without capturing anything.
    static fs::path target;
    target = path("a.png");
    umask(022);
    for (const bool namedOnly : {false, true}) {
        SCOPED_TRACE(namedOnly ? "named" : "as the file system allows");
        const NamedTemporaries named(namedOnly);
        // The first round ends with the folder a.png still in place, so the second has to start
        // from an empty directory.
        fs::remove_all(dir);
        fs::create_directory(dir);
        // Set before the open but run during the commit, so the open still finds the name free and
        // the failure falls on the placement.
        image::setCommitHook([] {
            fs::create_directory(target);
            file(target / "inside", "theirs");
        });
        image::OutputFile out;
        ASSERT_TRUE(out.open(target.string()));
        std::fputs(content.c_str(), out.stream());
        const bool committed = out.commit();
        // Read straight after the commit, because resetting the hook and the checks that follow
        // may change errno.
        const int err = errno;
        image::setCommitHook(nullptr);
        EXPECT_FALSE(committed);
        // EISDIR is what rename reports when a file is moved onto a folder.
        EXPECT_EQ(err, EISDIR) << std::strerror(err);
        // The OutputFile is still in scope here, so the failed commit itself must have removed the
        // temporary, not the destructor. The folder and the file inside it stay untouched.
        EXPECT_EQ(listing(dir), (std::vector<std::string>{"a.png/", "a.png/inside 0644 = theirs"}));
    }
}

// A new name is never taken over: whatever is there already (a file, a link, even a
// dangling one) stays as it was, and so does a file made there while the output was
// being written.
TEST_F(OutputFileTest, ANewNameReplacesNothing) {
    static fs::path madeMeanwhile;
    // Each case ends with a single entry in the folder, and whether that entry ends with the
    // content also tells whether the write should succeed.
    const struct {
        const char* name;
        std::function<void(const fs::path&)> setUp;
        std::vector<std::string> after;
    } cases[] = {
        {"free", [](const fs::path&) {}, {"a.png 0644 = " + content}},
        {"file", [](const fs::path& d) { file(d / "a.png", "old"); }, {"a.png 0644 = old"}},
        {"dangling link",
         [](const fs::path& d) { fs::create_symlink("b.png", d / "a.png"); },
         {"a.png -> b.png"}},
        {"made during the write",
         [](const fs::path& d) {
             // The hook makes the file during the commit, after the open has found the name free,
             // so a check made only at the open would not be enough to protect it.
             madeMeanwhile = d / "a.png";
             image::setCommitHook([] { file(madeMeanwhile, "theirs"); });
         },
         {"a.png 0644 = theirs"}},
    };
    umask(022);
    // Two runs for each of the four cases: run / 2 picks the case and run % 2 the kind of
    // temporary. Run 5, for example, is the dangling link with a named one.
    for (int run = 0; run < 2 * static_cast<int>(std::size(cases)); ++run) {
        const auto& c = cases[run / 2];
        const bool namedOnly = run % 2 == 1;
        SCOPED_TRACE(std::string(c.name) + (namedOnly ? ", named" : ""));
        const NamedTemporaries named(namedOnly);
        fs::remove_all(dir);
        fs::create_directory(dir);
        c.setUp(dir);
        image::OutputFile out;
        // The refusal may come from the open, when the name is taken already, or from the commit,
        // when it is taken meanwhile. Both end in written being false, with errno from whichever
        // call failed last.
        bool written = out.open(path("a.png").string(), image::Existing::keep);
        if (written) {
            std::fputs(content.c_str(), out.stream());
            written = out.commit();
        }
        const int err = errno;
        // The hook stays set until it is replaced, so without this a later test's commit would run
        // it too and create a file in the wrong place.
        image::setCommitHook(nullptr);
        EXPECT_EQ(written, c.after.front().ends_with(content));
        // errno means something only after a failure; a successful call may leave any value in it.
        if (!written) {
            EXPECT_EQ(err, EEXIST) << std::strerror(err);
        }
        EXPECT_EQ(listing(dir), c.after);
    }
}

}  // namespace
