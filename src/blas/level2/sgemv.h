// Single-precision GEMV drivers of the baseline path and of reproducible
// mode: y := alpha * op(A) * x + beta * y, A stored m by n, column-major.
// The hidden length of `trans` is not read.
#pragma once
#include "service/qvr_types.h"

namespace qvr {

void sgemv_sse2(const char *trans, const qvr_int *m, const qvr_int *n, const float *alpha,
                const float *a, const qvr_int *lda, const float *x, const qvr_int *incx,
                const float *beta, float *y, const qvr_int *incy, qvr_len trans_len);
void sgemv_cnr(const char *trans, const qvr_int *m, const qvr_int *n, const float *alpha,
               const float *a, const qvr_int *lda, const float *x, const qvr_int *incx,
               const float *beta, float *y, const qvr_int *incy, qvr_len trans_len);

}  // namespace qvr
