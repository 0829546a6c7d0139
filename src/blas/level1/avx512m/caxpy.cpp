// Complex single axpy of the many-core AVX-512 path: the AVX-512 member, with
// second-level prefetches of x and y from 49424 elements on.
#include "blas/level1/axpy_impl.h"

namespace qvr {

void caxpy_avx512m(const qvr_int* n, const float* alpha, const float* x, const qvr_int* incx, float* y,
                   const qvr_int* incy) {
    QVR_PATH_NS::l1ax::cx_fused_member<QVR_PATH_NS::l1ax::f16, 32, true>(n, alpha, x, incx, y, incy, 49424);
}

}  // namespace qvr
