// Packing and C routines of the reproducible-mode SGEMM driver. The packers and
// the zeroing routine are the baseline ones (they only move values); the
// scaling routine uses unaligned vectors from the first row.
#include "blas/level3/sgemm_baseline.h"
#include "blas/level3/sgemm_scale.h"

namespace qvr {

void sgemm_pack_a_n_cnr(const qvr_int *rows, const qvr_int *kc, const float *src, const qvr_int *lda,
                        float *dst, const float *alpha) {
    sgemm_pack_a_n_sse2(rows, kc, src, lda, dst, alpha);
}

void sgemm_pack_a_t_cnr(const qvr_int *rows, const qvr_int *kc, const float *src, const qvr_int *lda,
                        float *dst, const float *alpha) {
    sgemm_pack_a_t_sse2(rows, kc, src, lda, dst, alpha);
}

void sgemm_pack_b_n_cnr(const qvr_int *kc, const qvr_int *cols, const float *src, const qvr_int *ldb,
                        float *dst) {
    sgemm_pack_b_n_sse2(kc, cols, src, ldb, dst);
}

void sgemm_pack_b_t_cnr(const qvr_int *kc, const qvr_int *cols, const float *src, const qvr_int *ldb,
                        float *dst) {
    sgemm_pack_b_t_sse2(kc, cols, src, ldb, dst);
}

void sgemm_zero_c_cnr(const qvr_int *m, const qvr_int *n, float *c, const qvr_int *ldc) {
    sgemm_zero_c_sse2(m, n, c, ldc);
}

void sgemm_mul_c_cnr(const qvr_int *m, const qvr_int *n, const float *beta, float *c, const qvr_int *ldc) {
    QVR_PATH_NS::sgemm_scale::mul_c<false>(m, n, beta, c, ldc);
}

}  // namespace qvr
