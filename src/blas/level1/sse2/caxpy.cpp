// Complex single axpy of the SSE2 path: single elements by form S until y is
// 16-byte aligned, then the steps of the reproducible member (forms V and S by
// position), so the form of an element depends on the alignment of y.
#include "blas/level1/axpy_impl.h"

namespace qvr {

void caxpy_sse2(const qvr_int* n, const float* alpha, const float* x, const qvr_int* incx, float* y,
                const qvr_int* incy) {
    QVR_PATH_NS::l1ax::caxpy_sse2_family<true>(*n, alpha, x, *incx, y, *incy);
}

}  // namespace qvr
