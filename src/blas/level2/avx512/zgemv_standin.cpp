// Stand-in ZGEMV of this path: the plain ZGEMV serves until the path's
// own member is written.
#include "blas/level2/gemv_generic.h"

namespace qvr {
QVR_GEMV_GENERIC_MEMBER(zgemv_avx512, double, gemv_complex)
}  // namespace qvr
