// Reproducible-mode names of the baseline SGEMM inner kernels. The kernels
// already give results that depend only on the values (one chain per element,
// no alignment-dependent arithmetic), so reproducible mode runs the very same
// code.
#include "blas/level3/sgemm_baseline.h"

namespace qvr {

void sgemm_inner_v1_cnr(const qvr_int *mb, const qvr_int *nb, const qvr_int *kk, const float *a,
                        const float *b, const qvr_int *kblock, float *c, const qvr_int *ldc,
                        float *scratch, const float *beta4) {
    sgemm_inner_v1_sse2(mb, nb, kk, a, b, kblock, c, ldc, scratch, beta4);
}

void sgemm_inner_v2_cnr(const qvr_int *mb, const qvr_int *nb, const qvr_int *kk, const float *a,
                        const float *b, const qvr_int *kblock, float *c, const qvr_int *ldc,
                        float *scratch, const float *beta4) {
    sgemm_inner_v2_sse2(mb, nb, kk, a, b, kblock, c, ldc, scratch, beta4);
}

void sgemm_inner_v3_cnr(const qvr_int *mb, const qvr_int *nb, const qvr_int *kk, const float *a,
                        const float *b, const qvr_int *kblock, float *c, const qvr_int *ldc,
                        float *scratch, const float *beta4) {
    sgemm_inner_v3_sse2(mb, nb, kk, a, b, kblock, c, ldc, scratch, beta4);
}

void sgemm_inner_v4_cnr(const qvr_int *mb, const qvr_int *nb, const qvr_int *kk, const float *a,
                        const float *b, const qvr_int *kblock, float *c, const qvr_int *ldc,
                        float *scratch, const float *beta4) {
    sgemm_inner_v4_sse2(mb, nb, kk, a, b, kblock, c, ldc, scratch, beta4);
}

}  // namespace qvr
