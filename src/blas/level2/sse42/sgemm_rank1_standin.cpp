// Stand-in rank-one SGEMM of this path: the plain rank-one SGEMM serves until the path's
// own member is written.
#include "blas/level2/gemm_rank1_generic.h"

namespace qvr {
QVR_GEMM_RANK1_GENERIC_MEMBER(sgemm_rank1_sse42, float, gemm_rank1_real)
}  // namespace qvr
