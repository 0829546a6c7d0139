// Complex single axpy of the AVX2 path: form F (two fused steps) on every
// route; masked head to a 32-byte boundary of y, blocks of 32, 16, 8 and 4,
// masked tail; strided loop 16 elements per step.
#include "blas/level1/axpy_impl.h"

namespace qvr {

void caxpy_avx2(const qvr_int* n, const float* alpha, const float* x, const qvr_int* incx, float* y,
                const qvr_int* incy) {
    QVR_PATH_NS::l1ax::cx_fused_member<QVR_PATH_NS::l1ax::f8, 32, false>(n, alpha, x, incx, y, incy, 0);
}

}  // namespace qvr
