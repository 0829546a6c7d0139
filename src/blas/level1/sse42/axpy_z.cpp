// Complex double axpy of the SSE4.2 path: form V at unit stride, four partial
// sums of the inner terms for incy = 0, form S otherwise.
#include "blas/level1/axpy.h"
#include "blas/level1/axpy_impl.h"

namespace qvr {

void zaxpy_sse42(const qvr_int* n, const double* alpha, const double* x, const qvr_int* incx, double* y,
                 const qvr_int* incy) {
    QVR_PATH_NS::l1ax::zaxpy_sse42_body(*n, alpha, x, *incx, y, *incy);
}

}  // namespace qvr
