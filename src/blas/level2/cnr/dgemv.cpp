// Reproducible-mode DGEMV: no loop depends on an address, so results depend only on sizes, strides and values.
#include "blas/level2/dgemv.h"
#include "blas/level2/dgemv_baseline.h"

namespace qvr {

void dgemv_cnr(const char *trans, const qvr_int *m, const qvr_int *n, const double *alpha,
               const double *a, const qvr_int *lda, const double *x, const qvr_int *incx,
               const double *beta, double *y, const qvr_int *incy, qvr_len) {
    QVR_PATH_NS::dgemv_baseline<false>(trans, m, n, alpha, a, lda, x, incx, beta, y, incy);
}

}  // namespace qvr
