// Baseline-path SGEMM driver (see sgemm_driver.h).
#include "blas/level2/sgemv.h"
#include "blas/level3/sgemm_baseline.h"
#include "blas/level3/sgemm_driver.h"

namespace QVR_PATH_NS {
namespace {

struct sse2_calls {
    static constexpr auto edge = qvr::sgemm_unpacked_sse2;
    static constexpr auto mul_c = qvr::sgemm_mul_c_sse2;
    static constexpr auto zero_c = qvr::sgemm_zero_c_sse2;
    static constexpr auto pack_a_n = qvr::sgemm_pack_a_n_sse2;
    static constexpr auto pack_a_t = qvr::sgemm_pack_a_t_sse2;
    static constexpr auto pack_b_n = qvr::sgemm_pack_b_n_sse2;
    static constexpr auto pack_b_t = qvr::sgemm_pack_b_t_sse2;
    static constexpr auto inner_v1 = qvr::sgemm_inner_v1_sse2;
    static constexpr auto inner_v2 = qvr::sgemm_inner_v2_sse2;
    static constexpr auto inner_v3 = qvr::sgemm_inner_v3_sse2;
    static constexpr auto inner_v4 = qvr::sgemm_inner_v4_sse2;
    static void gemv(const char *trans, const qvr_int *m, const qvr_int *n, const float *alpha, const float *a,
                     const qvr_int *lda, const float *x, const qvr_int *incx, const float *beta, float *y,
                     const qvr_int *incy) {
        qvr::sgemv_sse2(trans, m, n, alpha, a, lda, x, incx, beta, y, incy, 1);
    }
};

}  // namespace
}  // namespace QVR_PATH_NS

namespace qvr {

void sgemm_sse2(const char *transa, const char *transb, const qvr_int *m, const qvr_int *n, const qvr_int *k,
                const float *alpha, const float *a, const qvr_int *lda, const float *b, const qvr_int *ldb,
                const float *beta, float *c, const qvr_int *ldc) {
    QVR_PATH_NS::sgemm_driver::run<QVR_PATH_NS::sse2_calls>(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta,
                                                             c, ldc);
}

}  // namespace qvr
