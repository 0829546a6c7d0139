// Stand-in rank-one DGEMM of this path: the plain rank-one DGEMM serves until the path's
// own member is written.
#include "blas/level2/gemm_rank1_generic.h"

namespace qvr {
QVR_GEMM_RANK1_GENERIC_MEMBER(dgemm_rank1_sse42, double, gemm_rank1_real)
}  // namespace qvr
