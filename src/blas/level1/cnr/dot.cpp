// Reproducible-mode dot products: no alignment peel, so every element's
// partial sum depends only on its index and the result only on the data.
#include "blas/level1/dot_impl.h"

namespace qvr {

float sdot_cnr(const qvr_int* n, const float* x, const qvr_int* incx, const float* y, const qvr_int* incy) {
    return QVR_PATH_NS::sdot_sse2_family<false>(*n, x, *incx, y, *incy);
}

float* cdotc_cnr(float* result, const qvr_int* n, const float* x, const qvr_int* incx, const float* y,
                 const qvr_int* incy) {
    return QVR_PATH_NS::cdot_sse2_family<true, false>(result, *n, x, *incx, y, *incy);
}

float* cdotu_cnr(float* result, const qvr_int* n, const float* x, const qvr_int* incx, const float* y,
                 const qvr_int* incy) {
    return QVR_PATH_NS::cdot_sse2_family<false, false>(result, *n, x, *incx, y, *incy);
}

}  // namespace qvr
