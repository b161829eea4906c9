// Readable failure messages for the host's small records.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "host/keys.h"
#include "host/scaling.h"

namespace host {
inline void PrintTo(const Size& s, std::ostream* os) {
    *os << s.width << "x" << s.height;
}
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
}
// "0,72 118 ": extended keys as 0 and their scan code.
inline std::string describe(const std::vector<PcKey>& keys) {
    std::string s;
    for (const PcKey& k : keys) s += (k.extended ? "0," : "") + std::to_string(k.code) + " ";
    return s;
}
}  // namespace host
