// Single-precision GEMV of reproducible mode (see sgemv_impl.h): no peeling,
// unaligned vector steps, so the results depend only on the values and sizes.
#include "blas/level2/sgemv.h"
#include "blas/level2/sgemv_impl.h"

namespace qvr {

void sgemv_cnr(const char *trans, const qvr_int *m, const qvr_int *n, const float *alpha, const float *a,
               const qvr_int *lda, const float *x, const qvr_int *incx, const float *beta, float *y,
               const qvr_int *incy, qvr_len) {
    QVR_PATH_NS::sgemv_detail::gemv<false>(trans, m, n, alpha, a, lda, x, incx, beta, y, incy);
}

}  // namespace qvr
