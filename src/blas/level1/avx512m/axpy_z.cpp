// Complex double axpy of the many-core AVX-512 path: the AVX-512 member, with
// second-level prefetches of x and y from 24712 elements on.
#include "blas/level1/axpy.h"
#include "blas/level1/axpy_impl.h"

namespace qvr {

void zaxpy_avx512m(const qvr_int* n, const double* alpha, const double* x, const qvr_int* incx, double* y,
                   const qvr_int* incy) {
    QVR_PATH_NS::l1ax::cx_fused_member<QVR_PATH_NS::l1ax::d8, 16, true>(n, alpha, x, incx, y, incy, 24712);
}

}  // namespace qvr
