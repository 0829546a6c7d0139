#include "blas/level3/kernels/trsm/qvr_noop.h"

namespace qvr {

void qvr_noop() {}

}  // namespace qvr
