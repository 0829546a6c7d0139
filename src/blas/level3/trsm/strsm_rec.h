// The recursive single-precision triangular solves of the avx, sse42 and avx2
// paths, the AVX2 small-size route and the AVX2 routines beneath it. The
// entries strsm_<tag> themselves are declared with the dispatcher's rows.
//
//   strsm_rec_left_<tag>, strsm_rec_right_<tag>  (tag avx, sse42, avx2)
//       (upper, no-transpose, T flags; diag; m, n, alpha, A, lda, B, ldb;
//       level, last-row index, table, kernel set or null): B := op(A)^-1 B
//       (left) or B op(A)^-1 (right), B already scaled (alpha points to 1.0).
//       Cut by the table row of the level into diagonal blocks, solved one
//       level down or by the path's leaf, and coupling updates through the
//       path's SGEMM with alpha -1 and beta 1 (strsm_rec_impl.h).
//   strsm_leaf_left_avx2, strsm_leaf_right_avx2  (the same fifteen)
//       solve one diagonal block in place with scale 1.
//   strsm_small_avx2(side, uplo, transa, diag, m, n, alpha, A, lda, B, ldb)
//       the AVX2 route that runs the drivers above from a two-row table and
//       one workspace block; without workspace the whole problem goes to
//       strsm_unblocked_avx2.
//   strsm_unblocked_avx2(the same eleven)  (strsm_unblocked.h, fused)
//       the column-oriented solve with fused updates and true divisions; no
//       workspace.
//   sscal_matrix_avx2(m, n, alpha, B, ldb)
//       B := alpha B over m x n; alpha 0 (either sign) stores +0 unread.
#pragma once
#include <cstdint>

#include "blas/level3/trsm/trsm_levels.h"
#include "service/qvr_types.h"

namespace qvr {

#define QVR_STRSM_REC_DECLARE_(tag)                                          \
    void strsm_rec_left_##tag(QVR_TRSM_REC_ARGS_(float));                   \
    void strsm_rec_right_##tag(QVR_TRSM_REC_ARGS_(float));
QVR_STRSM_REC_DECLARE_(avx)
QVR_STRSM_REC_DECLARE_(sse42)
QVR_STRSM_REC_DECLARE_(avx2)
#undef QVR_STRSM_REC_DECLARE_

// The leaves of the three paths (the avx and sse42 ones read only what their
// path needs of the fifteen).
#define QVR_STRSM_LEAF_DECLARE_(tag)                                         \
    void strsm_leaf_left_##tag(QVR_TRSM_REC_ARGS_(float));                  \
    void strsm_leaf_right_##tag(QVR_TRSM_REC_ARGS_(float));
QVR_STRSM_LEAF_DECLARE_(avx)
QVR_STRSM_LEAF_DECLARE_(sse42)
QVR_STRSM_LEAF_DECLARE_(avx2)
#undef QVR_STRSM_LEAF_DECLARE_

void strsm_small_avx2(const char* side, const char* uplo, const char* transa, const char* diag, const qvr_int* m,
                      const qvr_int* n, const float* alpha, const float* a, const qvr_int* lda, float* b,
                      const qvr_int* ldb);
void strsm_unblocked_avx2(const char* side, const char* uplo, const char* transa, const char* diag,
                          const qvr_int* m, const qvr_int* n, const float* alpha, const float* a,
                          const qvr_int* lda, float* b, const qvr_int* ldb);
void sscal_matrix_avx2(const qvr_int* m, const qvr_int* n, const float* alpha, float* b, const qvr_int* ldb);

// The strategy layer's STRSM members on its three paths: the block drivers
// by case (v1 left with op(A) upper, v2 left with op(A) lower, v3 right with
// op(A) upper, v4 right with op(A) lower) and the solve without workspace
// that the strategy's fallback runs.
#define QVR_STRSM_STRATEGY_DECLARE_(tag)                                                                      \
    int32_t strsm_blocked_v1_##tag(l3_operation<float>* op, const l3_matrix_desc* a, const l3_matrix_desc* b, \
                                   const l3_matrix_desc* c, l3_block_ctx* ctx, const l3_strategy<float>* st); \
    int32_t strsm_blocked_v2_##tag(l3_operation<float>* op, const l3_matrix_desc* a, const l3_matrix_desc* b, \
                                   const l3_matrix_desc* c, l3_block_ctx* ctx, const l3_strategy<float>* st); \
    int32_t strsm_blocked_v3_##tag(l3_operation<float>* op, const l3_matrix_desc* a, const l3_matrix_desc* b, \
                                   const l3_matrix_desc* c, l3_block_ctx* ctx, const l3_strategy<float>* st); \
    int32_t strsm_blocked_v4_##tag(l3_operation<float>* op, const l3_matrix_desc* a, const l3_matrix_desc* b, \
                                   const l3_matrix_desc* c, l3_block_ctx* ctx, const l3_strategy<float>* st); \
    void strsm_fallback_##tag(const char* side, const char* uplo, const char* transa, const char* diag,       \
                              const qvr_int* m, const qvr_int* n, const float* alpha, const float* a,         \
                              const qvr_int* lda, float* b, const qvr_int* ldb);
QVR_STRSM_STRATEGY_DECLARE_(avx512)
QVR_STRSM_STRATEGY_DECLARE_(avx512m)
QVR_STRSM_STRATEGY_DECLARE_(avx2)
#undef QVR_STRSM_STRATEGY_DECLARE_

}  // namespace qvr
