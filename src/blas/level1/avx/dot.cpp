// AVX-path dot products: separate multiply and add throughout.
#include "blas/level1/dot_impl.h"

namespace qvr {

float sdot_avx(const qvr_int* n, const float* x, const qvr_int* incx, const float* y, const qvr_int* incy) {
    return QVR_PATH_NS::sdot_4lane(*n, x, *incx, y, *incy);
}

float* cdotc_avx(float* result, const qvr_int* n, const float* x, const qvr_int* incx, const float* y,
                 const qvr_int* incy) {
    return QVR_PATH_NS::cdot_avx_family<true, false, false>(result, *n, x, *incx, y, *incy);
}

float* cdotu_avx(float* result, const qvr_int* n, const float* x, const qvr_int* incx, const float* y,
                 const qvr_int* incy) {
    return QVR_PATH_NS::cdot_avx_family<false, false, false>(result, *n, x, *incx, y, *incy);
}

}  // namespace qvr
