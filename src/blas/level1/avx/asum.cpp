// Absolute sums of the AVX path: the SSE4.2 unit kernel; strided blocks of 16
// and 8 elements in 8-lane sums.
#include "blas/level1/asum_impl.h"
#include "blas/level1/axpy.h"

namespace qvr {

float sasum_unit_avx(const qvr_int* m, const float* x, const qvr_int* inc) {
    return QVR_PATH_NS::l1as::sasum_unit_4lane(*m, x);
}

float scasum_avx(const qvr_int* n, const float* x, const qvr_int* incx) {
    return QVR_PATH_NS::l1as::scasum_member<sasum_unit_avx, QVR_PATH_NS::l1as::scasum_strided_avx>(n, x, incx);
}

}  // namespace qvr
