// Absolute sums of the SSSE3 path: the SSE2 kernels, the unit kernel folding
// as (v0 + v1) + (v2 + v3).
#include "blas/level1/asum_impl.h"
#include "blas/level1/axpy.h"

namespace qvr {

float sasum_unit_ssse3(const qvr_int* m, const float* x, const qvr_int* inc) {
    return QVR_PATH_NS::l1as::sasum_unit_sse<true, true>(*m, x);
}

float scasum_ssse3(const qvr_int* n, const float* x, const qvr_int* incx) {
    return QVR_PATH_NS::l1as::scasum_member<sasum_unit_ssse3, QVR_PATH_NS::l1as::scasum_strided_pairs>(n, x, incx);
}

}  // namespace qvr
