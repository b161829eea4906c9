// The virtual PC's port log as (port, value) pairs, which tests compare with a literal list.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/machine.h"

namespace support {

using PortWrites = std::vector<std::pair<uint16_t, uint8_t>>;

inline PortWrites portWrites() {
    PortWrites writes;
    for (const machine::PortWrite& w : machine::portWrites()) writes.emplace_back(w.port, w.value);
    return writes;
}

}  // namespace support
