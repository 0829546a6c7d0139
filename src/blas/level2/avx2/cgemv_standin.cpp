// Stand-in CGEMV of this path: the plain CGEMV serves until the path's
// own member is written.
#include "blas/level2/gemv_generic.h"

namespace qvr {
QVR_GEMV_GENERIC_MEMBER(cgemv_avx2, float, gemv_complex)
}  // namespace qvr
