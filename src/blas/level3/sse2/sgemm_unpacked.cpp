// Edge and fallback kernel of the baseline SGEMM driver (see sgemm_unpacked.h):
// the baseline member starts its vector loops on 16-byte boundaries of C and B.
#include "blas/level3/sgemm_baseline.h"
#include "blas/level3/sgemm_unpacked.h"

namespace qvr {

void sgemm_unpacked_sse2(const char *transa, const char *transb, const qvr_int *m, const qvr_int *n,
                         const qvr_int *k, const float *alpha, const float *a, const qvr_int *lda,
                         const float *b, const qvr_int *ldb, const float *beta, float *c,
                         const qvr_int *ldc) {
    QVR_PATH_NS::sgemm_edge::unpacked<true>(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}

}  // namespace qvr
