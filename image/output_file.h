// A file a program writes its result to. A regular file, or a name not yet taken, is
// written to a temporary beside it and renamed into place once complete, so that a failure
// leaves the old file or nothing. An existing file that is not regular (a device such as
// /dev/null, a pipe) is written in place: renaming over it would replace the device itself.
#pragma once

#include <cstdio>
#include <string>

namespace image {

class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // an output not committed is abandoned, its temporary removed

    // False with errno set.
    bool open(const std::string& path);
    std::FILE* stream() const { return file_; }
    // Flushes and closes, and renames a temporary into place; false with errno set (the
    // temporary then removed).
    bool commit();

  private:
    void abandon();

    std::string path_;
    std::string temp_;  // empty: written in place
    std::FILE* file_ = nullptr;
};

}  // namespace image
