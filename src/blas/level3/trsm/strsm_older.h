// Members of the single-precision triangular solve on the avx and sse42 paths
// (the entries strsm_avx and strsm_sse42 are dispatched members, declared in
// level3_dispatch.h): the avx unblocked solver, the leaves that the
// recursive drivers call, and the kernels the leaves run.
//
// Packed triangle of the avx kernels: op(A) of the block without its zero
// half, in the order its solve kernels read it. Right side (pack kernels 09,
// 10) by columns: an upper op(A) column k holds rows 0 .. k at k (k + 1) / 2, a
// lower one rows k .. order - 1 at k * order - k (k - 1) / 2. Left side (01,
// 02) by rows: an upper op(A) row k holds columns k .. order - 1 at
// k * order - k (k - 1) / 2, a lower one columns 0 .. k at k (k + 1) / 2. The
// diagonal slot holds 1 / A(k, k) (01 and 09, non-unit), A(k, k) itself (02
// and 10) or 1 (unit diagonal; never read). An order-b triangle takes
// b (b + 1) / 2 floats. The left solve kernels copy 8 or 16 columns of B at a
// time into the scratch area, row by row (at most 16 * order floats); the
// right ones use none.
#pragma once
#include <cstdint>

#include "blas/level3/trsm/strsm_rec.h"
#include "blas/level3/trsm/trsm_levels.h"
#include "service/qvr_types.h"

namespace qvr {

// (side, uplo, transa, diag, m, n, alpha, A, lda, B, ldb)
#define QVR_STRSM_ARGS11_                                                                                \
    const char *side, const char *uplo, const char *transa, const char *diag, const qvr_int *m,          \
        const qvr_int *n, const float *alpha, const float *a, const qvr_int *lda, float *b, const qvr_int *ldb

void strsm_unblocked_avx(QVR_STRSM_ARGS11_);

// The leaves strsm_leaf_left_avx ... are declared in strsm_rec.h.

// Pack kernels: (side, uplo, transposition, diag, order, A, lda, buffer).
#define QVR_STRSM_PACK_ARGS_                                                                            \
    const char *side, const char *uplo, const char *trans, const char *diag, const qvr_int *order,      \
        const float *a, const qvr_int *lda, float *packed
// Solve kernels: (order, columns (left) or rows (right), packed, scratch, B, ldb).
#define QVR_STRSM_SOLVE_ARGS_                                                                           \
    const qvr_int *order, const qvr_int *count, const float *packed, float *scratch, float *b,          \
        const qvr_int *ldb
void strsm_kernel_01_avx(QVR_STRSM_PACK_ARGS_);
void strsm_kernel_02_avx(QVR_STRSM_PACK_ARGS_);
void strsm_kernel_09_avx(QVR_STRSM_PACK_ARGS_);
void strsm_kernel_10_avx(QVR_STRSM_PACK_ARGS_);
// Left: 03 04 05 backward (reciprocal, dividing, unit), 06 07 08 forward;
// the column count a positive multiple of 8.
void strsm_kernel_03_avx(QVR_STRSM_SOLVE_ARGS_);
void strsm_kernel_04_avx(QVR_STRSM_SOLVE_ARGS_);
void strsm_kernel_05_avx(QVR_STRSM_SOLVE_ARGS_);
void strsm_kernel_06_avx(QVR_STRSM_SOLVE_ARGS_);
void strsm_kernel_07_avx(QVR_STRSM_SOLVE_ARGS_);
void strsm_kernel_08_avx(QVR_STRSM_SOLVE_ARGS_);
// Right: 11 .. 16 forward, 17 .. 22 backward. Rows: a multiple of 16 for 12,
// 13, 15, 18, 19, 21; exactly 8 for 11, 14, 16, 17, 20, 22. 11 12 17 18
// multiply by reciprocals, 13 14 19 20 divide, 15 16 21 22 unit.
void strsm_kernel_11_avx(QVR_STRSM_SOLVE_ARGS_);
void strsm_kernel_12_avx(QVR_STRSM_SOLVE_ARGS_);
void strsm_kernel_13_avx(QVR_STRSM_SOLVE_ARGS_);
void strsm_kernel_14_avx(QVR_STRSM_SOLVE_ARGS_);
void strsm_kernel_15_avx(QVR_STRSM_SOLVE_ARGS_);
void strsm_kernel_16_avx(QVR_STRSM_SOLVE_ARGS_);
void strsm_kernel_17_avx(QVR_STRSM_SOLVE_ARGS_);
void strsm_kernel_18_avx(QVR_STRSM_SOLVE_ARGS_);
void strsm_kernel_19_avx(QVR_STRSM_SOLVE_ARGS_);
void strsm_kernel_20_avx(QVR_STRSM_SOLVE_ARGS_);
void strsm_kernel_21_avx(QVR_STRSM_SOLVE_ARGS_);
void strsm_kernel_22_avx(QVR_STRSM_SOLVE_ARGS_);

// The sse42 full-argument solver without workspace (dividing), and the case
// kernels (diag, m, n, alpha, A, lda, B, ldb): 02 RUN, 03 RUT, 04 RLN, 05 RLT,
// 06 LUN, 07 LUT, 08 LLN, 09 LLT.
void strsm_kernel_01_sse42(QVR_STRSM_ARGS11_);
#define QVR_STRSM_CASE_ARGS_                                                                            \
    const char *diag, const qvr_int *m, const qvr_int *n, const float *alpha, const float *a,           \
        const qvr_int *lda, float *b, const qvr_int *ldb
void strsm_kernel_02_sse42(QVR_STRSM_CASE_ARGS_);
void strsm_kernel_03_sse42(QVR_STRSM_CASE_ARGS_);
void strsm_kernel_04_sse42(QVR_STRSM_CASE_ARGS_);
void strsm_kernel_05_sse42(QVR_STRSM_CASE_ARGS_);
void strsm_kernel_06_sse42(QVR_STRSM_CASE_ARGS_);
void strsm_kernel_07_sse42(QVR_STRSM_CASE_ARGS_);
void strsm_kernel_08_sse42(QVR_STRSM_CASE_ARGS_);
void strsm_kernel_09_sse42(QVR_STRSM_CASE_ARGS_);

}  // namespace qvr
