/*
 * Keeps one program name for the whole process, "raydemo" until set, in a static built on first
 * use.
 */
#include <string>

#include "host/host.h"

namespace host {
namespace {

std::string& name() {
    static std::string value = "raydemo";
    return value;
}

}  // namespace

const std::string& programName() {
    return name();
}

void setProgramName(const std::string& value) {
    name() = value;
}

}  // namespace host
