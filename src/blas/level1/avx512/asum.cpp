// Absolute sums of the AVX-512 path: four 16-lane sums with a masked tail at
// unit stride; strided elements fetched by gathers.
#include "blas/level1/asum_impl.h"
#include "blas/level1/axpy.h"

namespace qvr {

float sasum_unit_avx512(const qvr_int* m, const float* x, const qvr_int* inc) {
    return QVR_PATH_NS::l1as::sasum_unit_avx512(*m, x);
}

float scasum_avx512(const qvr_int* n, const float* x, const qvr_int* incx) {
    return QVR_PATH_NS::l1as::scasum_member<sasum_unit_avx512, QVR_PATH_NS::l1as::scasum_strided_avx512<QVR_PATH_NS::l1as::gather_fetch, false>>(n, x, incx);
}

}  // namespace qvr
