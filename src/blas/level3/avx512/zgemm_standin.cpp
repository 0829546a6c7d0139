// Stand-in ZGEMM of this path: the plain ZGEMM serves until the path's
// own member is written.
#include "blas/level3/gemm_generic.h"

namespace qvr {
QVR_GEMM_GENERIC_MEMBER(zgemm_avx512, double, gemm_complex)
}  // namespace qvr
