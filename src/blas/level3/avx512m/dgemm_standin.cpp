// Stand-in DGEMM of this path: the plain DGEMM serves until the path's
// own member is written.
#include "blas/level3/gemm_generic.h"

namespace qvr {
QVR_GEMM_GENERIC_MEMBER(dgemm_avx512m, double, gemm_real)
}  // namespace qvr
