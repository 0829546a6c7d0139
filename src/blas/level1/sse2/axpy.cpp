// Real axpy of the SSE2 path (the bodies that reproducible mode shares): the
// rounding of every element depends only on its index, never on alignment.
#include "blas/level1/axpy_impl.h"

namespace qvr {

void daxpy_sse2(const qvr_int* n, const double* alpha, const double* x, const qvr_int* incx, double* y,
              const qvr_int* incy) {
    QVR_PATH_NS::l1ax::daxpy_sse2_member(n, alpha, x, incx, y, incy);
}

void saxpy_sse2(const qvr_int* n, const float* alpha, const float* x, const qvr_int* incx, float* y,
              const qvr_int* incy) {
    QVR_PATH_NS::l1ax::saxpy_sse2_member(n, alpha, x, incx, y, incy);
}

}  // namespace qvr
