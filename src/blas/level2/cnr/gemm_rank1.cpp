// GEMM with inner dimension one, reproducible mode: no step depends on an address.
#include "blas/level2/gemm_rank1.h"
#include "blas/level2/gemm_rank1_body.h"

namespace qvr {

void dgemm_rank1_cnr(const char *, const char *, const qvr_int *m, const qvr_int *n,
                     const double *alpha, const double *a, const qvr_int *inca, const double *b,
                     const qvr_int *incb, const double *beta, double *c, const qvr_int *ldc,
                     qvr_len, qvr_len) {
    QVR_PATH_NS::gemm_rank1<double, false>(m, n, alpha, a, inca, b, incb, beta, c, ldc);
}

void sgemm_rank1_cnr(const char *, const char *, const qvr_int *m, const qvr_int *n,
                     const float *alpha, const float *a, const qvr_int *inca, const float *b,
                     const qvr_int *incb, const float *beta, float *c, const qvr_int *ldc,
                     qvr_len, qvr_len) {
    QVR_PATH_NS::gemm_rank1<float, false>(m, n, alpha, a, inca, b, incb, beta, c, ldc);
}

}  // namespace qvr
