// Euclidean norms of the AVX-512 path: single and complex single in four
// accumulators of eight double lanes (fused), double on the x87 unit.
#include "blas/level1/nrm2_impl.h"

namespace qvr {

float snrm2_avx512(const qvr_int* n, const float* x, const qvr_int* incx) { return QVR_PATH_NS::l1nrm2::snrm2_avx512(n, x, incx); }
float scnrm2_avx512(const qvr_int* n, const float* x, const qvr_int* incx) { return QVR_PATH_NS::l1nrm2::scnrm2_avx512(n, x, incx); }
double dnrm2_avx512(const qvr_int* n, const double* x, const qvr_int* incx) { return QVR_PATH_NS::l1nrm2::dnrm2_x87(n, x, incx); }

}  // namespace qvr
