// Euclidean norms of reproducible mode: the SSE2 bodies without the
// alignment peel, so the result does not depend on where the data lies.
#include "blas/level1/nrm2_impl.h"

namespace qvr {

float snrm2_cnr(const qvr_int* n, const float* x, const qvr_int* incx) { return QVR_PATH_NS::l1nrm2::snrm2_sse<false>(n, x, incx); }
float scnrm2_cnr(const qvr_int* n, const float* x, const qvr_int* incx) { return QVR_PATH_NS::l1nrm2::scnrm2_sse<false>(n, x, incx); }
double dnrm2_cnr(const qvr_int* n, const double* x, const qvr_int* incx) { return QVR_PATH_NS::l1nrm2::dnrm2_scaled(n, x, incx); }

}  // namespace qvr
