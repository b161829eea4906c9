// The fast engine of the floating-point renderer (first version: the reference path).
#include <vector>

#include "raytrace/raytrac0_internal.h"

namespace raytrac0 {

void renderFast(Screen* screen, const PerPixelPrecs* tables, int /*threads*/, FrameStats* stats) {
    std::vector<Vec3> dirs;
    std::vector<float> twoA;
    PerPixelPrecs own{};
    if (tables == nullptr) {
        const size_t n = size_t(screen->width) * size_t(screen->height);
        dirs.resize(n);
        twoA.resize(n);
        fillPerPixel(screen->width, screen->height, dirs.data(), twoA.data());
        own = {dirs.data(), twoA.data()};
        tables = &own;
    }
    renderFaithful(screen, tables, stats);
}

}  // namespace raytrac0
