// Stand-in DGEMV of this path: the plain DGEMV serves until the path's
// own member is written.
#include "blas/level2/gemv_generic.h"

namespace qvr {
QVR_GEMV_GENERIC_MEMBER(dgemv_avx512, double, gemv_real)
}  // namespace qvr
