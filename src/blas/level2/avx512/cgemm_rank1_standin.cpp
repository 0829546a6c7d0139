// Stand-in rank-one CGEMM of this path: the plain rank-one CGEMM serves until the path's
// own member is written.
#include "blas/level2/gemm_rank1_generic.h"

namespace qvr {
QVR_GEMM_RANK1_GENERIC_MEMBER(cgemm_rank1_avx512, float, gemm_rank1_complex)
}  // namespace qvr
