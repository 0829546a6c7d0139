// The double-precision triangular solves below the DTRSM entries of the
// strategy paths and the recursive drivers of the avx2, avx, sse42 and ssse3
// paths. The entries dtrsm_<tag> themselves are declared with the
// dispatcher's rows.
//
//   dtrsm_rec_left_<tag>, dtrsm_rec_right_<tag>  (tag avx2, avx, sse42, ssse3)
//       (upper, no-transpose, T flags; diag; m, n, alpha, A, lda, B, ldb;
//       level, last-row index, table, kernel set or null): B := op(A)^-1 B
//       (left) or B op(A)^-1 (right), B already scaled (alpha is not read).
//       The body of strsm_rec_impl.h with the path's leaves, its DGEMM entry
//       for updates without a kernel set and, on avx, sse42 and ssse3, its
//       blocked DGEMM driver for updates with one.
//   dtrsm_leaf_left_<tag>, dtrsm_leaf_right_<tag>  (the same fifteen)
//       solve one diagonal block in place with scale 1.
//   dtrsm_small_avx2(side, uplo, transa, diag, m, n, alpha, A, lda, B, ldb)
//       the AVX2 route that runs the drivers above from a two-row table and
//       one workspace block; without workspace the whole problem goes to
//       dtrsm_unblocked_avx2.
//   dtrsm_unblocked_<tag>(the same eleven)  (tag avx2, avx, sse42, ssse3)
//       the column-oriented solve without workspace, dividing by the
//       diagonal; alpha 0 stores +0 with A and B unread.
//   dtrsm_blocked_v1..v4_<tag>, dtrsm_fallback_<tag>  (tag avx512, avx512m,
//       avx2) the strategy layer's DTRSM block drivers by case (v1 left with
//       op(A) upper, v2 left lower, v3 right upper, v4 right lower) and the
//       solve without workspace that the strategy's fallback runs.
#pragma once
#include <cstdint>

#include "blas/level3/l3_types.h"
#include "blas/level3/trsm/trsm_levels.h"
#include "service/qvr_types.h"

namespace qvr {

#define QVR_DTRSM_FULL_ARGS_                                                                                   \
    const char *side, const char *uplo, const char *transa, const char *diag, const qvr_int *m, const qvr_int *n, \
        const double *alpha, const double *a, const qvr_int *lda, double *b, const qvr_int *ldb

#define QVR_DTRSM_REC_DECLARE_(tag)                                      \
    void dtrsm_rec_left_##tag(QVR_TRSM_REC_ARGS_(double));              \
    void dtrsm_rec_right_##tag(QVR_TRSM_REC_ARGS_(double));             \
    void dtrsm_leaf_left_##tag(QVR_TRSM_REC_ARGS_(double));             \
    void dtrsm_leaf_right_##tag(QVR_TRSM_REC_ARGS_(double));            \
    void dtrsm_unblocked_##tag(QVR_DTRSM_FULL_ARGS_);
QVR_DTRSM_REC_DECLARE_(avx2)
QVR_DTRSM_REC_DECLARE_(avx)
QVR_DTRSM_REC_DECLARE_(sse42)
QVR_DTRSM_REC_DECLARE_(ssse3)
#undef QVR_DTRSM_REC_DECLARE_

void dtrsm_small_avx2(QVR_DTRSM_FULL_ARGS_);

#define QVR_DTRSM_STRATEGY_DECLARE_(tag)                                                                          \
    int32_t dtrsm_blocked_v1_##tag(l3_operation<double>* op, const l3_matrix_desc* a, const l3_matrix_desc* b,    \
                                   const l3_matrix_desc* c, l3_block_ctx* ctx, const l3_strategy<double>* st);    \
    int32_t dtrsm_blocked_v2_##tag(l3_operation<double>* op, const l3_matrix_desc* a, const l3_matrix_desc* b,    \
                                   const l3_matrix_desc* c, l3_block_ctx* ctx, const l3_strategy<double>* st);    \
    int32_t dtrsm_blocked_v3_##tag(l3_operation<double>* op, const l3_matrix_desc* a, const l3_matrix_desc* b,    \
                                   const l3_matrix_desc* c, l3_block_ctx* ctx, const l3_strategy<double>* st);    \
    int32_t dtrsm_blocked_v4_##tag(l3_operation<double>* op, const l3_matrix_desc* a, const l3_matrix_desc* b,    \
                                   const l3_matrix_desc* c, l3_block_ctx* ctx, const l3_strategy<double>* st);    \
    void dtrsm_fallback_##tag(QVR_DTRSM_FULL_ARGS_);
QVR_DTRSM_STRATEGY_DECLARE_(avx512)
QVR_DTRSM_STRATEGY_DECLARE_(avx512m)
QVR_DTRSM_STRATEGY_DECLARE_(avx2)
#undef QVR_DTRSM_STRATEGY_DECLARE_

}  // namespace qvr
