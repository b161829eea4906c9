// A folder of its own for each test, named after it: removed when the test passed, kept
// (and its place printed) when it failed, so a person can look at what the test left.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace support {

class TempFolder : public ::testing::Test {
  protected:
    // Under `base`: gtest's temporary folder unless a test keeps its output elsewhere.
    explicit TempFolder(std::filesystem::path base = ::testing::TempDir())
        : base_(std::move(base)) {}
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path path(const std::string& name) const { return dir / name; }
    std::filesystem::path dir;

  private:
    std::filesystem::path base_;
};

}  // namespace support
