// Euclidean norms of the SSE2 path: the SSE4.2 bodies.
#include "blas/level1/nrm2_impl.h"

namespace qvr {

float snrm2_sse2(const qvr_int* n, const float* x, const qvr_int* incx) { return QVR_PATH_NS::l1nrm2::snrm2_sse<true>(n, x, incx); }
float scnrm2_sse2(const qvr_int* n, const float* x, const qvr_int* incx) { return QVR_PATH_NS::l1nrm2::scnrm2_sse<true>(n, x, incx); }
double dnrm2_sse2(const qvr_int* n, const double* x, const qvr_int* incx) { return QVR_PATH_NS::l1nrm2::dnrm2_scaled(n, x, incx); }

}  // namespace qvr
