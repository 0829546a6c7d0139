// Double-precision GEMV drivers of the baseline path and of reproducible
// mode: y := alpha * op(A) * x + beta * y, A stored m by n, column-major.
// The hidden length of `trans` is not read.
#pragma once
#include "service/qvr_types.h"

namespace qvr {

void dgemv_sse2(const char *trans, const qvr_int *m, const qvr_int *n, const double *alpha,
                const double *a, const qvr_int *lda, const double *x, const qvr_int *incx,
                const double *beta, double *y, const qvr_int *incy, qvr_len trans_len);
void dgemv_cnr(const char *trans, const qvr_int *m, const qvr_int *n, const double *alpha,
               const double *a, const qvr_int *lda, const double *x, const qvr_int *incx,
               const double *beta, double *y, const qvr_int *incy, qvr_len trans_len);

}  // namespace qvr
