// Stand-in CGEMM of this path: the plain CGEMM serves until the path's
// own member is written.
#include "blas/level3/gemm_generic.h"

namespace qvr {
QVR_GEMM_GENERIC_MEMBER(cgemm_avx512m, float, gemm_complex)
}  // namespace qvr
