// Euclidean norms of the AVX2 path: four accumulators of four double lanes
// (fused), double on the x87 unit.
#include "blas/level1/nrm2_impl.h"

namespace qvr {

float snrm2_avx2(const qvr_int* n, const float* x, const qvr_int* incx) { return QVR_PATH_NS::l1nrm2::snrm2_avx(n, x, incx); }
float scnrm2_avx2(const qvr_int* n, const float* x, const qvr_int* incx) { return QVR_PATH_NS::l1nrm2::scnrm2_avx(n, x, incx); }
double dnrm2_avx2(const qvr_int* n, const double* x, const qvr_int* incx) { return QVR_PATH_NS::l1nrm2::dnrm2_x87(n, x, incx); }

}  // namespace qvr
