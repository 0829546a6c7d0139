// Absolute sums of the many-core AVX-512 path: the AVX-512 unit kernel; strided
// elements fetched by ordinary loads, with a fold of its own.
#include "blas/level1/asum_impl.h"
#include "blas/level1/axpy.h"

namespace qvr {

float sasum_unit_avx512m(const qvr_int* m, const float* x, const qvr_int* inc) {
    return QVR_PATH_NS::l1as::sasum_unit_avx512(*m, x);
}

float scasum_avx512m(const qvr_int* n, const float* x, const qvr_int* incx) {
    return QVR_PATH_NS::l1as::scasum_member<sasum_unit_avx512m, QVR_PATH_NS::l1as::scasum_strided_avx512<QVR_PATH_NS::l1as::load_fetch, true>>(n, x, incx);
}

}  // namespace qvr
