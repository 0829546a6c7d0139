// Absolute sums of the AVX2 path: four 8-lane sums with a masked tail at unit
// stride; the SSE4.2 strided order otherwise.
#include "blas/level1/asum_impl.h"
#include "blas/level1/axpy.h"

namespace qvr {

float sasum_unit_avx2(const qvr_int* m, const float* x, const qvr_int* inc) {
    return QVR_PATH_NS::l1as::sasum_unit_avx2(*m, x);
}

float scasum_avx2(const qvr_int* n, const float* x, const qvr_int* incx) {
    return QVR_PATH_NS::l1as::scasum_member<sasum_unit_avx2, QVR_PATH_NS::l1as::scasum_strided_4lane>(n, x, incx);
}

}  // namespace qvr
