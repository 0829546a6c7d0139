// Real axpy of the SSSE3 path: the SSE4.2 bodies (the product rounded, then
// the sum).
#include "blas/level1/axpy_impl.h"

namespace qvr {

void daxpy_ssse3(const qvr_int* n, const double* alpha, const double* x, const qvr_int* incx, double* y,
                 const qvr_int* incy) {
    QVR_PATH_NS::l1ax::daxpy_sse42_member(n, alpha, x, incx, y, incy);
}

void saxpy_ssse3(const qvr_int* n, const float* alpha, const float* x, const qvr_int* incx, float* y,
                 const qvr_int* incy) {
    QVR_PATH_NS::l1ax::saxpy_sep4_member(n, alpha, x, incx, y, incy);
}

}  // namespace qvr
