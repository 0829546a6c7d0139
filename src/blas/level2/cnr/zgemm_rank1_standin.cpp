// Stand-in rank-one ZGEMM of this path: the plain rank-one ZGEMM serves until the path's
// own member is written.
#include "blas/level2/gemm_rank1_generic.h"

namespace qvr {
QVR_GEMM_RANK1_GENERIC_MEMBER(zgemm_rank1_cnr, double, gemm_rank1_complex)
}  // namespace qvr
