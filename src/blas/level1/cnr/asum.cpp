// Absolute sums of reproducible mode: the SSE2 kernels without the alignment
// peel, so the result depends only on n, the increment and the values.
#include "blas/level1/asum_impl.h"
#include "blas/level1/axpy.h"

namespace qvr {

float sasum_unit_cnr(const qvr_int* m, const float* x, const qvr_int* inc) {
    return QVR_PATH_NS::l1as::sasum_unit_sse<false, false>(*m, x);
}

float scasum_cnr(const qvr_int* n, const float* x, const qvr_int* incx) {
    return QVR_PATH_NS::l1as::scasum_member<sasum_unit_cnr, QVR_PATH_NS::l1as::scasum_strided_pairs>(n, x, incx);
}

}  // namespace qvr
