// What the output tests read back of a run: the lines of its messages, the pose it printed
// and the names a folder holds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

inline std::size_t lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The last --camera=... line of err without its name; empty when there is none.
inline std::string printedCamera(const std::string& err) {
    std::istringstream in(err);
    std::string line, found;
    const std::string prefix = "--camera=";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) == 0) found = line.substr(prefix.size());
    }
    return found;
}

// The names in dir, links included as they are, sorted.
inline std::vector<std::string> names(const std::filesystem::path& dir) {
    std::vector<std::string> result;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        result.push_back(e.path().filename());
    std::sort(result.begin(), result.end());
    return result;
}

}  // namespace e2e
