// Baseline DGEMV: vector loops peeled to 16-byte boundaries.
#include "blas/level2/dgemv.h"
#include "blas/level2/dgemv_baseline.h"

namespace qvr {

void dgemv_sse2(const char *trans, const qvr_int *m, const qvr_int *n, const double *alpha,
               const double *a, const qvr_int *lda, const double *x, const qvr_int *incx,
               const double *beta, double *y, const qvr_int *incy, qvr_len) {
    QVR_PATH_NS::dgemv_baseline<true>(trans, m, n, alpha, a, lda, x, incx, beta, y, incy);
}

}  // namespace qvr
