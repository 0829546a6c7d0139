// Reproducible-mode SGEMM driver (see sgemm_driver.h): the baseline blocking
// with callees whose arithmetic never depends on an address.
#include "blas/level2/sgemv.h"
#include "blas/level3/sgemm_baseline.h"
#include "blas/level3/sgemm_driver.h"

namespace QVR_PATH_NS {
namespace {

struct cnr_calls {
    static constexpr auto edge = qvr::sgemm_unpacked_cnr;
    static constexpr auto mul_c = qvr::sgemm_mul_c_cnr;
    static constexpr auto zero_c = qvr::sgemm_zero_c_cnr;
    static constexpr auto pack_a_n = qvr::sgemm_pack_a_n_cnr;
    static constexpr auto pack_a_t = qvr::sgemm_pack_a_t_cnr;
    static constexpr auto pack_b_n = qvr::sgemm_pack_b_n_cnr;
    static constexpr auto pack_b_t = qvr::sgemm_pack_b_t_cnr;
    static constexpr auto inner_v1 = qvr::sgemm_inner_v1_cnr;
    static constexpr auto inner_v2 = qvr::sgemm_inner_v2_cnr;
    static constexpr auto inner_v3 = qvr::sgemm_inner_v3_cnr;
    static constexpr auto inner_v4 = qvr::sgemm_inner_v4_cnr;
    // The last columns go to the reproducible-mode GEMV, the member the GEMV
    // dispatcher picks whenever this driver runs.
    static void gemv(const char *trans, const qvr_int *m, const qvr_int *n, const float *alpha, const float *a,
                     const qvr_int *lda, const float *x, const qvr_int *incx, const float *beta, float *y,
                     const qvr_int *incy) {
        qvr::sgemv_cnr(trans, m, n, alpha, a, lda, x, incx, beta, y, incy, 1);
    }
};

}  // namespace
}  // namespace QVR_PATH_NS

namespace qvr {

void sgemm_cnr(const char *transa, const char *transb, const qvr_int *m, const qvr_int *n, const qvr_int *k,
               const float *alpha, const float *a, const qvr_int *lda, const float *b, const qvr_int *ldb,
               const float *beta, float *c, const qvr_int *ldc) {
    QVR_PATH_NS::sgemm_driver::run<QVR_PATH_NS::cnr_calls>(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c,
                                                            ldc);
}

}  // namespace qvr
