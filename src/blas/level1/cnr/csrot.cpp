// Complex rotation members of the reproducible mode: the SSE2 body step for
// step. Every element is rotated on its own with products
// rounded separately, so the head that aligns y changes only where memory is
// touched, never a result: the values depend on the data alone.
#include "blas/level1/rot.h"
#include "blas/level1/rot_impl.h"

namespace qvr {
namespace rt = QVR_PATH_NS::l1rot;

void csrot_cnr(const qvr_int* n, float* x, const qvr_int* incx, float* y, const qvr_int* incy, const float* c,
               const float* s) {
    rt::csrot_sse_body(n, x, incx, y, incy, c, s);
}

}  // namespace qvr
