// Stand-in SGEMV of this path: the plain SGEMV serves until the path's
// own member is written.
#include "blas/level2/gemv_generic.h"

namespace qvr {
QVR_GEMV_GENERIC_MEMBER(sgemv_avx512, float, gemv_real)
}  // namespace qvr
