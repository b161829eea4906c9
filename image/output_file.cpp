#include "image/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace image {
namespace {

bool isExistingSpecialFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

// Creates a new file beside path (same folder, so the rename stays on one file system),
// with the permissions of an ordinary new file; returns its descriptor or -1 with errno.
int createTemporary(const std::string& path, std::string* temp) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temp = path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        const int fd = ::open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

OutputFile::~OutputFile() {
    abandon();
}

bool OutputFile::open(const std::string& path) {
    abandon();
    path_ = path;
    temp_.clear();
    int fd;
    if (isExistingSpecialFile(path)) {
        fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);  // a directory fails here (EISDIR)
    } else {
        fd = createTemporary(path, &temp_);
    }
    if (fd < 0) {
        temp_.clear();
        return false;
    }
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
        const int err = errno;
        close(fd);
        abandon();
        errno = err;
        return false;
    }
    return true;
}

bool OutputFile::commit() {
    if (file_ == nullptr) {
        errno = EBADF;
        return false;
    }
    int err = 0;
    if (std::fflush(file_) != 0) err = errno;
    if (std::fclose(file_) != 0 && err == 0) err = errno;
    file_ = nullptr;
    if (err == 0 && !temp_.empty() && std::rename(temp_.c_str(), path_.c_str()) != 0) err = errno;
    if (err != 0) {
        abandon();
        errno = err;
        return false;
    }
    temp_.clear();
    return true;
}

void OutputFile::abandon() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    if (!temp_.empty()) unlink(temp_.c_str());
    temp_.clear();
}

}  // namespace image
