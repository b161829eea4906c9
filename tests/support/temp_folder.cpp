/*
 * Gives each test an empty folder under base_, named after suite, test and process id, and removes
 * it unless the test failed.
 */
#include "tests/support/temp_folder.h"

#include <unistd.h>

#include <cctype>
#include <iostream>

namespace support {

void TempFolder::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name =
        std::string(info->test_suite_name()) + "-" + info->name() + "-" + std::to_string(getpid());
    // Parameterised tests have '/' in their names, which would make nested folders.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') c = '_';
    dir = base_ / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
}

void TempFolder::TearDown() {
    if (HasFailure())
        std::cerr << "the test's files are kept in " << dir << "\n";
    else
        std::filesystem::remove_all(dir);
}

}  // namespace support
