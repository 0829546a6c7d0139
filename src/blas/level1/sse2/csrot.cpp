// Complex rotation members of the sse2 path.
#include "blas/level1/rot.h"
#include "blas/level1/rot_impl.h"

namespace qvr {
namespace rt = QVR_PATH_NS::l1rot;

void csrot_sse2(const qvr_int* n, float* x, const qvr_int* incx, float* y, const qvr_int* incy, const float* c,
                const float* s) {
    rt::csrot_sse_body(n, x, incx, y, incy, c, s);
}

}  // namespace qvr
