// Stand-in SGEMM of this path: the plain SGEMM serves until the path's
// own member is written.
#include "blas/level3/gemm_generic.h"

namespace qvr {
QVR_GEMM_GENERIC_MEMBER(sgemm_avx2, float, gemm_real)
}  // namespace qvr
