#include "image/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>

#include "image/output_file_internal.h"
#include "text/printable.h"

namespace image {
namespace {

std::atomic<CommitHook> commitHook{nullptr};

// ---- temporaries a signal handler may still remove ----

// A slot is free, being filled or changed by its owner, or armed (path holds a temporary).
enum SlotState : int { slotFree, slotBusy, slotArmed };
struct PendingSlot {
    std::atomic<int> state{slotFree};
    char path[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free);  // read from a signal handler
std::array<PendingSlot, 8> pendingSlots;

// -1 when every slot is taken (more outputs at once than slots): that temporary is then
// only removed by its owner.
int armSlot(const std::string& temp) {
    if (temp.size() >= PATH_MAX) return -1;
    for (std::size_t i = 0; i < pendingSlots.size(); ++i) {
        int expected = slotFree;
        if (pendingSlots[i].state.compare_exchange_strong(expected, slotBusy)) {
            std::memcpy(pendingSlots[i].path, temp.c_str(), temp.size() + 1);
            pendingSlots[i].state.store(slotArmed);
            return static_cast<int>(i);
        }
    }
    return -1;
}

void releaseSlot(int slot) {
    if (slot >= 0) pendingSlots[static_cast<std::size_t>(slot)].state.store(slotFree);
}

// ---- where the bytes go ----

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Follows symbolic links from path to the name that is finally written: an existing file
// (*st filled, true returned in *exists) or a name not taken yet. False with errno set
// (ELOOP for a cycle, as the kernel would say).
bool resolveTarget(const std::string& path, std::string* target, struct stat* st, bool* exists) {
    *target = path;
    for (int hops = 0;; ++hops) {
        if (lstat(target->c_str(), st) != 0) {
            if (errno != ENOENT) return false;
            *exists = false;
            return true;
        }
        if (!S_ISLNK(st->st_mode)) {
            *exists = true;
            return true;
        }
        if (hops == 40) {
            errno = ELOOP;
            return false;
        }
        char link[PATH_MAX];
        const ssize_t n = readlink(target->c_str(), link, sizeof link);
        if (n < 0) return false;
        if (n == 0) {
            errno = ENOENT;
            return false;
        }
        if (static_cast<std::size_t>(n) == sizeof link) {
            errno = ENAMETOOLONG;
            return false;
        }
        const std::string points(link, static_cast<std::size_t>(n));
        *target = points.front() == '/' ? points : folderOf(*target) + points;
    }
}

// A short random name in folder (so that a target name of any allowed length has a
// temporary beside it).
std::string randomName(const std::string& folder) {
    static constexpr char letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::minstd_rand random(std::random_device{}());
    std::uniform_int_distribution<int> pick(0, sizeof letters - 2);
    std::string name = folder + ".tmp-";
    for (int i = 0; i < 8; ++i) name.push_back(letters[pick(random)]);
    return name;
}

// Creates a new file with a random name in folder (the same file system as the target, so
// the rename is atomic), with the permissions of an ordinary new file. Its descriptor, or
// -1 with errno.
int createTemporary(const std::string& folder, std::string* temp) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temp = randomName(folder);
        const int fd = ::open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

std::atomic<bool> namedOnly{false};  // forceNamedTemporaries

// An unnamed file in folder that no failure or signal can leave behind, linked into place
// once complete (linkUnnamed); -1 where the file system or the C library has none, or where
// /proc, through which it is linked, is not there.
int createUnnamed(const std::string& folder) {
#if defined(O_TMPFILE) && !defined(__EMSCRIPTEN__)  // the browser's file system has none
    if (namedOnly.load()) return -1;
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    struct stat st;
    if (lstat(("/proc/self/fd/" + std::to_string(fd)).c_str(), &st) != 0) {
        close(fd);
        return -1;
    }
    return fd;
#else
    (void)folder;
    return -1;
#endif
}

// Gives the unnamed file open at fd the name `name`, which must be free: 0 or an errno.
int linkUnnamed(int fd, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0
                                                                                          : errno;
}

// Signals stay pending on this thread while a temporary is made and armed: a stop signal's
// handler (on this thread) then always finds it armed, so none can be left behind.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &previous_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t previous_;
};

// Puts a complete temporary at target unless something is there (EEXIST), atomically: a
// rename that refuses to replace, or where the file system or the C library lacks that
// (emscripten's), a hard link.
int placeWithoutReplacing(const std::string& temp, const std::string& target) {
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
    if (link(temp.c_str(), target.c_str()) != 0) return errno;
    unlink(temp.c_str());
    return 0;
}

}  // namespace

OutputFile::~OutputFile() {
    abandon();
}

bool OutputFile::open(const std::string& path, Existing existing) {
    abandon();
    if (existing == Existing::keep) return openNew(path);
    if (path == "-") {
        file_ = stdout;
        return true;
    }
    // A device or pipe, however reached, is opened by the path itself: the kernel follows
    // links that name no path, as /dev/stdout does when standard output is a pipe.
    struct stat st;
    const bool special = stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
    bool exists = true;
    if (special) {
        target_ = path;
    } else if (!resolveTarget(path, &target_, &st, &exists)) {
        return false;
    }

    int fd;
    if (exists && !S_ISREG(st.st_mode)) {
        // A folder fails here with EISDIR.
        fd = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } else {
        if (exists && faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) return false;
        fd = openTemporary();
        // A replaced file keeps its permission bits, never set-user-ID, set-group-ID or
        // sticky: the new file is ours, and need not be what its owner made privileged.
        if (fd >= 0 && exists && fchmod(fd, st.st_mode & 0777) != 0) return failWith(fd);
    }
    return streamOn(fd);
}

bool OutputFile::openNew(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    if (errno != ENOENT) return false;
    target_ = path;
    keep_ = true;
    return streamOn(openTemporary());
}

int OutputFile::openTemporary() {
    const int unnamed = createUnnamed(folderOf(target_));
    if (unnamed >= 0) {
        unnamed_ = true;
        return unnamed;
    }
    const SignalsHeld held;
    const int fd = createTemporary(folderOf(target_), &temp_);
    if (fd >= 0)
        slot_ = armSlot(temp_);
    else
        temp_.clear();
    return fd;
}

bool OutputFile::streamOn(int fd) {
    if (fd < 0) {
        const int err = errno;
        abandon();
        errno = err;
        return false;
    }
    file_ = fdopen(fd, "wb");
    return file_ != nullptr || failWith(fd);
}

bool OutputFile::failWith(int fd) {
    const int err = errno;
    close(fd);
    abandon();
    errno = err;
    return false;
}

bool OutputFile::commit() {
    if (file_ == nullptr) {
        errno = EBADF;
        return false;
    }
    if (const CommitHook hook = commitHook.load()) {
        std::fflush(file_);
        hook();
    }
    const bool toFile = unnamed_ || !temp_.empty();
    int err = 0;
    errno = 0;
    if (std::fflush(file_) != 0) {
        err = errno;
    } else if (std::ferror(file_)) {
        err = EIO;  // an earlier write failed and its caller went on
    } else if (toFile && fsync(fileno(file_)) != 0) {
        err = errno;  // on disk before it is placed, so a crash cannot leave an empty file
    }
    if (err == 0 && unnamed_) err = placeUnnamed();
    if (file_ != stdout && std::fclose(file_) != 0 && err == 0) err = errno;
    file_ = nullptr;
    if (err == 0 && !unnamed_) err = placeNamed();
    if (err != 0) {
        abandon();
        errno = err;
        return false;
    }
    forget();
    return true;
}

int OutputFile::placeUnnamed() {
    const int fd = fileno(file_);
    if (keep_) return linkUnnamed(fd, target_);
    // A rename is the only way to replace atomically, so the file gets a name of its own
    // first: a temporary that a signal's handler removes, for the moment until the rename.
    int err = EEXIST;
    {
        const SignalsHeld held;
        for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
            temp_ = randomName(folderOf(target_));
            err = linkUnnamed(fd, temp_);
        }
        if (err != 0) {
            temp_.clear();
            return err;
        }
        slot_ = armSlot(temp_);
    }
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) return errno;  // abandon() unlinks it
    releaseSlot(slot_);
    slot_ = -1;
    temp_.clear();
    return 0;
}

int OutputFile::placeNamed() {
    if (temp_.empty()) return 0;  // written in place
    if (keep_) return placeWithoutReplacing(temp_, target_);
    return std::rename(temp_.c_str(), target_.c_str()) == 0 ? 0 : errno;
}

void OutputFile::forget() {
    releaseSlot(slot_);
    slot_ = -1;
    temp_.clear();
    target_.clear();
    keep_ = false;
    unnamed_ = false;
}

void OutputFile::abandon() {
    if (file_ != nullptr && file_ != stdout) std::fclose(file_);
    file_ = nullptr;
    if (!temp_.empty()) unlink(temp_.c_str());
    forget();
}

std::string outputName(const std::string& path) {
    return path == "-" ? "standard output" : text::printable(path);
}

void removePendingTemporaries() {
    for (PendingSlot& slot : pendingSlots) {
        if (slot.state.load() == slotArmed) unlink(slot.path);
    }
}

void setCommitHook(CommitHook hook) {
    commitHook.store(hook);
}

void forceNamedTemporaries(bool on) {
    namedOnly.store(on);
}

}  // namespace image
