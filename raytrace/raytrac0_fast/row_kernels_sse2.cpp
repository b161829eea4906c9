// The row kernels with two doubles a lane group: SSE2 on every x86-64 processor, plain
// vector code on other targets.
#include "raytrace/raytrac0_fast/row_kernels_body.h"

namespace raytrac0 {

RowKernels rowKernelsSse2() {
    return makeRowKernels();
}

}  // namespace raytrac0
