// Unpacked DGEMM kernel of the reproducible-mode driver: no address is ever tested, so results depend only on values and sizes.
#include "blas/level3/gemm_baseline.h"
#include "blas/level3/gemm_unpacked_d.h"

namespace qvr {

void dgemm_unpacked_cnr(const char *transa, const char *transb, const qvr_int *m, const qvr_int *n,
                        const qvr_int *k, const double *alpha, const double *a, const qvr_int *lda,
                        const double *b, const qvr_int *ldb, const double *beta, double *c,
                        const qvr_int *ldc) {
    QVR_PATH_NS::gemm_unpacked_d<false>(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}

}  // namespace qvr
