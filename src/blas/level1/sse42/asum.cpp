// Absolute sums of the SSE4.2 path: four 4-lane sums at unit stride, two 4-lane
// sums over blocks of eight elements otherwise.
#include "blas/level1/asum_impl.h"
#include "blas/level1/axpy.h"

namespace qvr {

float sasum_unit_sse42(const qvr_int* m, const float* x, const qvr_int* inc) {
    return QVR_PATH_NS::l1as::sasum_unit_4lane(*m, x);
}

float scasum_sse42(const qvr_int* n, const float* x, const qvr_int* incx) {
    return QVR_PATH_NS::l1as::scasum_member<sasum_unit_sse42, QVR_PATH_NS::l1as::scasum_strided_4lane>(n, x, incx);
}

}  // namespace qvr
