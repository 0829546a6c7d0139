// Exchange members of the cnr path.
#include "blas/level1/copy_scal_swap.h"
#include "blas/level1/swap_impl.h"

namespace qvr {
namespace cs = QVR_PATH_NS::l1cs;

void sswap_cnr(const qvr_int* n, float* x, const qvr_int* incx, float* y, const qvr_int* incy) {
    cs::sswap_sse_body(n, x, incx, y, incy);
}
void cswap_cnr(const qvr_int* n, float* x, const qvr_int* incx, float* y, const qvr_int* incy) {
    cs::cswap_sse_body(n, x, incx, y, incy);
}

}  // namespace qvr
