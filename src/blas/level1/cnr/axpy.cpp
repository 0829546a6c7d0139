// Real axpy of reproducible mode: the same bodies as the SSE2 path, whose
// rounding of every element depends only on its index, never on alignment.
#include "blas/level1/axpy_impl.h"

namespace qvr {

void daxpy_cnr(const qvr_int* n, const double* alpha, const double* x, const qvr_int* incx, double* y,
              const qvr_int* incy) {
    QVR_PATH_NS::l1ax::daxpy_sse2_member(n, alpha, x, incx, y, incy);
}

void saxpy_cnr(const qvr_int* n, const float* alpha, const float* x, const qvr_int* incx, float* y,
              const qvr_int* incy) {
    QVR_PATH_NS::l1ax::saxpy_sse2_member(n, alpha, x, incx, y, incy);
}

}  // namespace qvr
