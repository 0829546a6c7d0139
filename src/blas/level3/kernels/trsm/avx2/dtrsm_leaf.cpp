// The leaves of the AVX2 recursive DTRSM drivers: each solves its diagonal
// block in place with scale 1 through the unblocked solver of the path (which
// divides, so that a subnormal diagonal is solved as carefully as any other),
// taking the case from the drivers' one-byte flags (transa C solves as T).
// The table, the level and the kernel set are not read.
#include <cstdint>

#include "blas/level3/trsm/dtrsm_rec.h"

namespace qvr {
namespace {

constexpr double one = 1.0;

inline void leaf(const char* side, const uint8_t* upper, const uint8_t* no_transpose, const char* diag,
                 const qvr_int* m, const qvr_int* n, const double* a, const qvr_int* lda, double* b,
                 const qvr_int* ldb) {
    dtrsm_unblocked_avx2(side, *upper != 0 ? "U" : "L", *no_transpose != 0 ? "N" : "T", diag, m, n, &one, a, lda, b,
                         ldb);
}

}  // namespace

void dtrsm_leaf_left_avx2(QVR_TRSM_REC_ARGS_(double)) {
    (void)t_flag, (void)alpha, (void)level, (void)last, (void)table, (void)ks;
    leaf("L", upper, no_transpose, diag, m, n, a, lda, b, ldb);
}

void dtrsm_leaf_right_avx2(QVR_TRSM_REC_ARGS_(double)) {
    (void)t_flag, (void)alpha, (void)level, (void)last, (void)table, (void)ks;
    leaf("R", upper, no_transpose, diag, m, n, a, lda, b, ldb);
}

}  // namespace qvr
