// Placeholder until the fast engine lands.
#include "raytrace/raytrac1_internal.h"

namespace raytrac1 {

void raytraceRun1Fast(Screen* screen, int32_t time, int32_t subdiv) {
    raytraceRun1Faithful(screen, time, subdiv);
}

}  // namespace raytrac1
