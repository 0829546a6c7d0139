// Complex single axpy of reproducible mode: no alignment peel, so the form of
// every element (V or S) depends only on n and its position.
#include "blas/level1/axpy_impl.h"

namespace qvr {

void caxpy_cnr(const qvr_int* n, const float* alpha, const float* x, const qvr_int* incx, float* y,
               const qvr_int* incy) {
    QVR_PATH_NS::l1ax::caxpy_sse2_family<false>(*n, alpha, x, *incx, y, *incy);
}

}  // namespace qvr
