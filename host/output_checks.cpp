#include "host/output_checks.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/capture.h"

namespace host {
namespace {

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symbolic links from path to the name finally written, as the output file does:
// a dangling link is written through, so the folder that matters is its target's.
std::string resolveLinks(const std::string& path) {
    std::string target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
        char link[PATH_MAX];
        const ssize_t n = readlink(target.c_str(), link, sizeof link);
        if (n <= 0 || static_cast<std::size_t>(n) == sizeof link) return target;
        const std::string points(link, static_cast<std::size_t>(n));
        target = points.front() == '/' ? points : folderOf(target) + "/" + points;
    }
    return target;
}

bool writable(const std::string& path, int mode = W_OK) {
    return faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

// `what` names the output: the option as typed, or the default capture.
bool failed(const std::string& what, const std::string& why, std::string* error) {
    *error = what + ": " + why;
    return false;
}

bool checkFolder(const std::string& what, const std::string& folder, std::string* error) {
    struct stat st;
    if (stat(folder.c_str(), &st) != 0)
        return failed(what,
                      errno == ENOENT ? "folder " + folder + " does not exist"
                                      : folder + ": " + std::strerror(errno),
                      error);
    if (!S_ISDIR(st.st_mode)) return failed(what, folder + " is not a folder", error);
    if (!writable(folder, W_OK | X_OK))
        return failed(what, "cannot write in folder " + folder + " (" + std::strerror(errno) + ")",
                      error);
    return true;
}

// A file the run writes at the end: what exists there must be writable and not a folder;
// a regular file or a new name is written to a temporary beside it, so its folder must be
// writable too. A device or a pipe is written in place.
bool checkTarget(const std::string& what, const std::string& path, std::string* error) {
    if (path.empty() || path == "-") return true;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return failed(what, "is a folder", error);
        if (!writable(path))
            return failed(what, std::string("cannot write it (") + std::strerror(errno) + ")",
                          error);
        if (!S_ISREG(st.st_mode)) return true;
    }
    return checkFolder(what, folderOf(resolveLinks(path)), error);
}

// What a path finally names: a file that exists by its device and inode, else the name
// it would be created under, made absolute.
struct Identity {
    bool exists = false;
    bool device = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string name;
    bool operator==(const Identity& o) const {
        return exists == o.exists && (exists ? dev == o.dev && ino == o.ino : name == o.name);
    }
};

Identity identityOf(const std::string& path) {
    Identity id;
    struct stat st;
    if (path == "-" ? fstat(STDOUT_FILENO, &st) == 0 : stat(path.c_str(), &st) == 0) {
        id.exists = true;
        id.device = S_ISCHR(st.st_mode);
        id.dev = st.st_dev;
        id.ino = st.st_ino;
        return id;
    }
    std::error_code ec;
    const std::filesystem::path resolved =
        std::filesystem::weakly_canonical(std::filesystem::absolute(resolveLinks(path), ec), ec);
    id.name = ec ? path : resolved.string();
    return id;
}

bool toTerminal(const std::string& option, const std::string& path, std::string* error) {
    if (path != "-" || !isatty(STDOUT_FILENO)) return false;
    *error = "--" + option + "=-: standard output is a terminal (redirect it to a file or a pipe)";
    return true;
}

}  // namespace

bool checkOutputs(const Options& options, std::string* error) {
    if (toTerminal("capture", options.capture, error) ||
        toTerminal("record", options.record, error))
        return false;
    if (!checkTarget("--capture=" + options.capture, options.capture, error) ||
        !checkTarget("--record=" + options.record, options.record, error))
        return false;
    const std::string captureDir = options.captureDirSetAt.empty()
                                       ? "--capture-dir=" + options.captureDir
                                       : options.captureDirSetAt + ": capture-dir";
    if (!options.captureDir.empty() && !checkFolder(captureDir, options.captureDir, error))
        return false;
    const std::string implicit = headlessCapturePath(options);
    if (options.display == DisplayKind::none && options.capture.empty() && !implicit.empty() &&
        !checkTarget("the capture " + implicit, implicit, error))
        return false;
    if (!options.capture.empty() && !options.record.empty()) {
        if (options.capture == "-" && options.record == "-") {
            *error = "--capture=- and --record=-: two files cannot share standard output";
            return false;
        }
        const Identity capture = identityOf(options.capture);
        if (capture == identityOf(options.record) && !capture.device) {
            *error = "--capture=" + options.capture + " and --record=" + options.record +
                     " name the same file";
            return false;
        }
    }
    return true;
}

}  // namespace host
