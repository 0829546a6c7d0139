// Euclidean norms of the SSE4.2 path: eight accumulators of two double lanes
// after a peel to 16-byte alignment; double by the scaled sum of squares.
#include "blas/level1/nrm2_impl.h"

namespace qvr {

float snrm2_sse42(const qvr_int* n, const float* x, const qvr_int* incx) { return QVR_PATH_NS::l1nrm2::snrm2_sse<true>(n, x, incx); }
float scnrm2_sse42(const qvr_int* n, const float* x, const qvr_int* incx) { return QVR_PATH_NS::l1nrm2::scnrm2_sse<true>(n, x, incx); }
double dnrm2_sse42(const qvr_int* n, const double* x, const qvr_int* incx) { return QVR_PATH_NS::l1nrm2::dnrm2_scaled(n, x, incx); }

}  // namespace qvr
