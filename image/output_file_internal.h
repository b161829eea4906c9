// Test hooks of the output files; only tests include this.
#pragma once

namespace image {

// Called as every commit() begins, with the temporary (or the file written in place) open
// and holding what was written so far; nullptr for none. A test build pauses there.
using CommitHook = void (*)();
void setCommitHook(CommitHook hook);

// true: named temporaries even where the file system has unnamed ones, as on one that has
// not (and in the browser build); false gives the choice back.
void forceNamedTemporaries(bool on);

}  // namespace image
