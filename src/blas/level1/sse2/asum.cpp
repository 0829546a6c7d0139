// Absolute sums of the SSE2 path: the unit kernel peels single values to a 16-byte
// boundary (its grouping depends on the address of x) and folds as
// (v0 + v2) + (v1 + v3); the strided kernel sums even and odd elements apart.
#include "blas/level1/asum_impl.h"
#include "blas/level1/axpy.h"

namespace qvr {

float sasum_unit_sse2(const qvr_int* m, const float* x, const qvr_int* inc) {
    return QVR_PATH_NS::l1as::sasum_unit_sse<true, false>(*m, x);
}

float scasum_sse2(const qvr_int* n, const float* x, const qvr_int* incx) {
    return QVR_PATH_NS::l1as::scasum_member<sasum_unit_sse2, QVR_PATH_NS::l1as::scasum_strided_pairs>(n, x, incx);
}

}  // namespace qvr
