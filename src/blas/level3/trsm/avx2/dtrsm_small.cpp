// The AVX2 small-size DTRSM route (tables and workspace in trsm_small_impl.h):
// no kernel set, B scaled by the AVX2 C-scaling kernel, updates through the
// AVX2 recursive drivers and the AVX2 DGEMM entry.
#include "blas/level3/gemm_copy.h"
#include "blas/level3/trsm/avx2/trsm_small_impl.h"
#include "blas/level3/trsm/dtrsm_rec.h"

namespace qvr {
namespace {

struct dtrsm_small_ops {
    static void scale(const qvr_int* m, const qvr_int* n, const double* alpha, double* b, const qvr_int* ldb) {
        dl3_scale_c_kernel_avx2(m, n, alpha, b, ldb);
    }
    static constexpr auto unblocked = &dtrsm_unblocked_avx2;
    static constexpr auto rec_left = &dtrsm_rec_left_avx2;
    static constexpr auto rec_right = &dtrsm_rec_right_avx2;
};

}  // namespace

void dtrsm_small_avx2(const char* side, const char* uplo, const char* transa, const char* diag, const qvr_int* m,
                      const qvr_int* n, const double* alpha, const double* a, const qvr_int* lda, double* b,
                      const qvr_int* ldb) {
    QVR_PATH_NS::trsm_small_detail::trsm_small<double, dtrsm_small_ops>(side, uplo, transa, diag, m, n, alpha, a,
                                                                         lda, b, ldb);
}

}  // namespace qvr
