// Euclidean norms of the AVX path: the AVX2 steps with multiply then add,
// double on the x87 unit.
#include "blas/level1/nrm2_impl.h"

namespace qvr {

float snrm2_avx(const qvr_int* n, const float* x, const qvr_int* incx) { return QVR_PATH_NS::l1nrm2::snrm2_avx(n, x, incx); }
float scnrm2_avx(const qvr_int* n, const float* x, const qvr_int* incx) { return QVR_PATH_NS::l1nrm2::scnrm2_avx(n, x, incx); }
double dnrm2_avx(const qvr_int* n, const double* x, const qvr_int* incx) { return QVR_PATH_NS::l1nrm2::dnrm2_x87(n, x, incx); }

}  // namespace qvr
