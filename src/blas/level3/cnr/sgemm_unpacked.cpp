// Edge and fallback kernel of the reproducible-mode SGEMM driver (see
// sgemm_unpacked.h): unaligned vectors from the first row, so that its
// results depend only on the sizes, the transposition characters and the values.
#include "blas/level3/sgemm_baseline.h"
#include "blas/level3/sgemm_unpacked.h"

namespace qvr {

void sgemm_unpacked_cnr(const char *transa, const char *transb, const qvr_int *m, const qvr_int *n,
                        const qvr_int *k, const float *alpha, const float *a, const qvr_int *lda,
                        const float *b, const qvr_int *ldb, const float *beta, float *c,
                        const qvr_int *ldc) {
    QVR_PATH_NS::sgemm_edge::unpacked<false>(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}

}  // namespace qvr
