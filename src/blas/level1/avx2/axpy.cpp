// Real axpy of the AVX2 path: fused. daxpy has no test of alpha; saxpy returns
// at once for a zero alpha.
#include "blas/level1/axpy_impl.h"

namespace qvr {

void daxpy_avx2(const qvr_int* n, const double* alpha, const double* x, const qvr_int* incx, double* y,
                const qvr_int* incy) {
    QVR_PATH_NS::l1ax::daxpy_fused_member<QVR_PATH_NS::l1ax::d4>(n, alpha, x, incx, y, incy);
}

void saxpy_avx2(const qvr_int* n, const float* alpha, const float* x, const qvr_int* incx, float* y,
                const qvr_int* incy) {
    QVR_PATH_NS::l1ax::saxpy_fused_member<QVR_PATH_NS::l1ax::f8, false>(n, alpha, x, incx, y, incy, 0);
}

}  // namespace qvr
