// C scaling of the baseline DGEMM driver: vector loops peeled to 16 bytes.
#include "blas/level3/gemm_baseline.h"
#include "blas/level3/gemm_scale_d.h"

namespace qvr {

void dgemm_scale_c_sse2(const qvr_int *m, const qvr_int *n, const double *beta, double *c,
                        const qvr_int *ldc) {
    QVR_PATH_NS::gemm_scale_c_d<true>(m, n, beta, c, ldc);
}

}  // namespace qvr
