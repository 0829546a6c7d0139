// Baseline dot products: the reproducible-mode scheme preceded by single
// elements up to a 16-byte boundary, so the rounding depends on alignment.
#include "blas/level1/dot_impl.h"

namespace qvr {

float sdot_sse2(const qvr_int* n, const float* x, const qvr_int* incx, const float* y, const qvr_int* incy) {
    return QVR_PATH_NS::sdot_sse2_family<true>(*n, x, *incx, y, *incy);
}

float* cdotc_sse2(float* result, const qvr_int* n, const float* x, const qvr_int* incx, const float* y,
                  const qvr_int* incy) {
    return QVR_PATH_NS::cdot_sse2_family<true, true>(result, *n, x, *incx, y, *incy);
}

float* cdotu_sse2(float* result, const qvr_int* n, const float* x, const qvr_int* incx, const float* y,
                  const qvr_int* incy) {
    return QVR_PATH_NS::cdot_sse2_family<false, true>(result, *n, x, *incx, y, *incy);
}

}  // namespace qvr
