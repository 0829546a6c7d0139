// Complex double axpy of the AVX2 path: form F; one masked leading element to
// a 32-byte boundary of y, passes of 16, then 8, 4 and 2, a masked last one.
#include "blas/level1/axpy.h"
#include "blas/level1/axpy_impl.h"

namespace qvr {

void zaxpy_avx2(const qvr_int* n, const double* alpha, const double* x, const qvr_int* incx, double* y,
                const qvr_int* incy) {
    QVR_PATH_NS::l1ax::cx_fused_member<QVR_PATH_NS::l1ax::d4, 16, false>(n, alpha, x, incx, y, incy, 0);
}

}  // namespace qvr
