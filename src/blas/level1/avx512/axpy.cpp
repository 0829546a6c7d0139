// Real axpy of the AVX-512 path: fused. daxpy has no test of alpha (a zero
// alpha still runs, so an infinite or NaN x_i turns y_i into NaN); saxpy
// returns at once for a zero alpha.
#include "blas/level1/axpy_impl.h"

namespace qvr {

void daxpy_avx512(const qvr_int* n, const double* alpha, const double* x, const qvr_int* incx, double* y,
                  const qvr_int* incy) {
    QVR_PATH_NS::l1ax::daxpy_fused_member<QVR_PATH_NS::l1ax::d8>(n, alpha, x, incx, y, incy);
}

void saxpy_avx512(const qvr_int* n, const float* alpha, const float* x, const qvr_int* incx, float* y,
                  const qvr_int* incy) {
    QVR_PATH_NS::l1ax::saxpy_fused_member<QVR_PATH_NS::l1ax::f16, false>(n, alpha, x, incx, y, incy, 0);
}

}  // namespace qvr
