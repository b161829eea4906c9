#include "text/camera_text.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace text {

namespace {

// One field as strtod reads it, whole: no leading space, no trailing characters.
bool parseNumber(const std::string& field, double* value) {
    // Decimal only: strtod alone would also take hexadecimal and "infinity".
    if (field.empty() || field.find_first_not_of("0123456789.eE+-") != std::string::npos)
        return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(field.c_str(), &end);
    if (end != field.c_str() + field.size() || errno == ERANGE || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

std::vector<std::string> splitCommas(std::string_view value) {
    std::vector<std::string> fields(1);
    for (const char ch : value) {
        if (ch == ',') {
            fields.emplace_back();
        } else {
            fields.back() += ch;
        }
    }
    return fields;
}

// A position within float's range, as float, or false.
bool toFloat(double v, float* out) {
    // Below the midpoint between FLT_MAX and 2^128 the value rounds to a finite float.
    if (!(std::fabs(v) < 0x1.ffffffp127)) return false;
    *out = static_cast<float>(v);
    return true;
}

}  // namespace

std::string formatCamera(const raytrac0::HallCamera& c) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%.9g,%.9g,%.9g,%.17g,%.17g", double{c.x}, double{c.y},
                  double{c.z}, c.yaw, c.pitch);
    return buf;
}

bool parseCamera(std::string_view value, raytrac0::HallCamera* camera, std::string* error) {
    const std::vector<std::string> fields = splitCommas(value);
    if (fields.size() != 5) {
        *error = "needs five numbers X,Y,Z,YAW,PITCH";
        return false;
    }
    double v[5];
    for (int i = 0; i < 5; ++i) {
        if (!parseNumber(fields[i], &v[i])) {
            *error = "\"" + fields[i] + "\" is not a finite number";
            return false;
        }
    }
    raytrac0::HallCamera c;
    if (!toFloat(v[0], &c.x) || !toFloat(v[1], &c.y) || !toFloat(v[2], &c.z)) {
        *error = "a position is beyond single precision";
        return false;
    }
    c.yaw = v[3];
    c.pitch = v[4];
    if (!(c.pitch >= -raytrac0::maxPitch && c.pitch <= raytrac0::maxPitch)) {
        *error = "pitch must be within -89..89 degrees";
        return false;
    }
    *camera = c;
    return true;
}

}  // namespace text
