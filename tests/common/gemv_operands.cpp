// gemv_operands.h is templates only; this unit checks that it stands alone.
#include "common/gemv_operands.h"

namespace qvr_test::gemv {
template class gemv_operands<double>;
template class gemv_operands<float>;
}  // namespace qvr_test::gemv
