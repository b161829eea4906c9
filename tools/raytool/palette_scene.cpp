#include <cstdlib>

#include "platform/machine.h"
#include "shell/fx_ray.h"
#include "tools/raytool/scenes.h"

namespace raytool {

std::array<uint8_t, 768> effectPalette() {
    // The ramps write the DAC through its ports, so the virtual PC must be on; its clock
    // plays no part, so IRQ 0 stays frozen. It stays on for the rest of the run.
    static bool powered = false;
    if (!powered) {
        machine::powerOn({machine::TimerMode::frozen});
        std::atexit(machine::powerOff);
        powered = true;
    }
    fxRayLoadPalette();
    return machine::dac();
}

}  // namespace raytool
