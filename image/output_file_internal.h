// Test hooks of the output files; only tests include this.
#pragma once

namespace image {

// Called as every commit() begins, with the temporary (or the file written in place) open
// and holding what was written so far; nullptr for none. A test build pauses there.
using CommitHook = void (*)();
void setCommitHook(CommitHook hook);

}  // namespace image
