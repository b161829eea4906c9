// The reflected-ray kernels with two doubles a lane group: SSE2 on every x86-64
// processor, plain vector code on other targets.
#include "raytrace/raytrac0_fast/reflect_kernels_body.h"

namespace raytrac0 {

ReflectKernels reflectKernelsSse2() {
    return makeReflectKernels();
}

}  // namespace raytrac0
