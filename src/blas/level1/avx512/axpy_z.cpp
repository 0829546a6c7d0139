// Complex double axpy of the AVX-512 path: form F; masked head to a 64-byte
// boundary of y, passes of 16, then 8 and 4, masked tail.
#include "blas/level1/axpy.h"
#include "blas/level1/axpy_impl.h"

namespace qvr {

void zaxpy_avx512(const qvr_int* n, const double* alpha, const double* x, const qvr_int* incx, double* y,
                  const qvr_int* incy) {
    QVR_PATH_NS::l1ax::cx_fused_member<QVR_PATH_NS::l1ax::d8, 16, false>(n, alpha, x, incx, y, incy, 0);
}

}  // namespace qvr
