// A file a program writes its result to, so that no failure or signal leaves a half-written
// picture at the path:
// - "-" is standard output;
// - a symbolic link is followed to what it names (a dangling link is created through, as cp
//   does); the link itself is never replaced;
// - a regular file, or a name not yet taken, is written to a temporary in the same folder
//   and put in its place once complete; a failure leaves the old file or nothing. The
//   temporary is an unnamed file where the file system has them (nothing can leave it
//   behind, not even SIGKILL), else a named one that the owner or a signal's handler
//   removes (removePendingTemporaries). A file replaced keeps its permission bits (not
//   set-user-ID, set-group-ID or sticky), and a file we may not write is refused, as a
//   shell's redirection would;
// - anything else that exists (a device such as /dev/null, a pipe) is written in place:
//   renaming over it would replace the device itself.
// A new name can be asked for instead (Existing::keep): nothing that exists is followed or
// replaced, so a name chosen as free and taken meanwhile fails with EEXIST.
#pragma once

#include <cstdio>
#include <string>

namespace image {

// What open() does with a name that is taken.
enum class Existing {
    replace,  // write what it names, as above
    keep,     // fail with EEXIST, whatever the name holds (a dangling link included): the
              // complete file is linked into place only while the name is still free
};

class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // an output not committed is abandoned, its temporary removed

    // False with errno set.
    bool open(const std::string& path, Existing existing = Existing::replace);
    std::FILE* stream() const { return file_; }
    // Flushes and closes, and puts a temporary in place; false with errno set (the
    // temporary then removed).
    bool commit();

  private:
    bool openNew(const std::string& path);
    int openTemporary();    // its descriptor, or -1 with errno
    bool streamOn(int fd);  // false with errno when fd is -1 or cannot be a stream
    bool failWith(int fd);  // closes fd and abandons; false, errno kept
    int placeUnnamed();     // 0 or an errno; the stream still open
    int placeNamed();       // 0 or an errno
    void abandon();
    void forget();  // nothing pending any more

    std::string target_;    // where the temporary goes once complete
    std::string temp_;      // the named temporary; empty: none (unnamed, or in place)
    bool unnamed_ = false;  // the stream is an unnamed file in target_'s folder
    bool keep_ = false;     // Existing::keep: the temporary never replaces anything
    int slot_ = -1;         // this temporary's entry for removePendingTemporaries()
    std::FILE* file_ = nullptr;
};

// How an output path is named in messages: "standard output" for "-", otherwise the path
// with control characters escaped.
std::string outputName(const std::string& path);

// Removes the temporaries of every OutputFile not yet committed or abandoned. Safe to call
// from a signal handler that is about to end the process.
void removePendingTemporaries();

}  // namespace image
