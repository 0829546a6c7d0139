// The AVX2 small-size STRSM route (tables and workspace in trsm_small_impl.h):
// B scaled by sscal_matrix_avx2, updates through the AVX2 recursive drivers.
#include "blas/level3/trsm/avx2/trsm_small_impl.h"
#include "blas/level3/trsm/strsm_rec.h"

namespace qvr {
namespace {

struct strsm_small_ops {
    static void scale(const qvr_int* m, const qvr_int* n, const float* alpha, float* b, const qvr_int* ldb) {
        sscal_matrix_avx2(m, n, alpha, b, ldb);
    }
    static constexpr auto unblocked = &strsm_unblocked_avx2;
    static constexpr auto rec_left = &strsm_rec_left_avx2;
    static constexpr auto rec_right = &strsm_rec_right_avx2;
};

}  // namespace

void strsm_small_avx2(const char* side, const char* uplo, const char* transa, const char* diag, const qvr_int* m,
                      const qvr_int* n, const float* alpha, const float* a, const qvr_int* lda, float* b,
                      const qvr_int* ldb) {
    QVR_PATH_NS::trsm_small_detail::trsm_small<float, strsm_small_ops>(side, uplo, transa, diag, m, n, alpha, a, lda,
                                                                        b, ldb);
}

}  // namespace qvr
