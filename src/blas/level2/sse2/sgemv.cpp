// Single-precision GEMV of the baseline path (see sgemv_impl.h): peels to
// 16-byte boundaries before its vector steps.
#include "blas/level2/sgemv.h"
#include "blas/level2/sgemv_impl.h"

namespace qvr {

void sgemv_sse2(const char *trans, const qvr_int *m, const qvr_int *n, const float *alpha, const float *a,
                const qvr_int *lda, const float *x, const qvr_int *incx, const float *beta, float *y,
                const qvr_int *incy, qvr_len) {
    QVR_PATH_NS::sgemv_detail::gemv<true>(trans, m, n, alpha, a, lda, x, incx, beta, y, incy);
}

}  // namespace qvr
