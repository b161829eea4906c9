// Readable failure messages for the hosts' small records.
#pragma once

#include <ostream>

#include "host/scaling.h"

namespace host {
inline void PrintTo(const Size& s, std::ostream* os) {
    *os << s.width << "x" << s.height;
}
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
}
}  // namespace host
