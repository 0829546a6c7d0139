// Many-core AVX-512 dot products (Foundation instructions only). The real
// member and the contiguous complex case are those of the AVX-512 path; the
// strided complex case reads elements one by one and finishes its remainder
// in one masked step.
#include "blas/level1/dot_impl.h"

namespace qvr {

float sdot_avx512m(const qvr_int* n, const float* x, const qvr_int* incx, const float* y, const qvr_int* incy) {
    return QVR_PATH_NS::sdot_avx512_body(*n, x, *incx, y, *incy);
}

namespace {
template <bool Conj>
float* cdot_avx512m(float* result, qvr_int n, const float* x, qvr_int incx, const float* y, qvr_int incy) {
    if (n < 1) return QVR_PATH_NS::dot_store(result, 0.0f, 0.0f);
    if (incx == 1 && incy == 1) return QVR_PATH_NS::cdot_avx512_contig<Conj>(result, n, x, y);
    return QVR_PATH_NS::cdot_avx512m_strided<Conj>(result, n, x, incx, y, incy);
}
}  // namespace

float* cdotc_avx512m(float* result, const qvr_int* n, const float* x, const qvr_int* incx, const float* y,
                     const qvr_int* incy) {
    return cdot_avx512m<true>(result, *n, x, *incx, y, *incy);
}

float* cdotu_avx512m(float* result, const qvr_int* n, const float* x, const qvr_int* incx, const float* y,
                     const qvr_int* incy) {
    return cdot_avx512m<false>(result, *n, x, *incx, y, *incy);
}

}  // namespace qvr
