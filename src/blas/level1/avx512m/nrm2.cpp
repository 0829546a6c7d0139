// Euclidean norms of the AVX-512 many-core path: the bodies of the AVX-512
// path, step for step.
#include "blas/level1/nrm2_impl.h"

namespace qvr {

float snrm2_avx512m(const qvr_int* n, const float* x, const qvr_int* incx) { return QVR_PATH_NS::l1nrm2::snrm2_avx512(n, x, incx); }
float scnrm2_avx512m(const qvr_int* n, const float* x, const qvr_int* incx) { return QVR_PATH_NS::l1nrm2::scnrm2_avx512(n, x, incx); }
double dnrm2_avx512m(const qvr_int* n, const double* x, const qvr_int* incx) { return QVR_PATH_NS::l1nrm2::dnrm2_x87(n, x, incx); }

}  // namespace qvr
