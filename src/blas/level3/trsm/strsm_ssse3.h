// The members behind the ssse3 STRSM entry (strsm_ssse3, a dispatched member
// declared with its family in level3_dispatch.h).
//
// Side L: the entry scales B by alpha and one of four self-recursive block
// solvers finishes in place (no workspace): strsm_part_01 .. 04 for upper /
// lower without transpose, upper / lower transposed. They cut the triangle at
// 128 rows and halve below that down to blocks of at most 16, update with
// sgemm_ssse3 (alpha -1, beta 1) and solve the blocks of at most 16 rows
// with the left solve kernels below, in chunks of at most 1000 columns.
//
// Side R: the entry loads kernel-set template 0 (strsm_part_05), takes one
// packed buffer of 1024 rows by 128 columns and solves B in panels of 128
// columns and row chunks of 1024 rows with the panel drivers (strsm_part_06
// RUN, 08 RLN, 10 RUT, 12 RLT), which walk their panel in blocks of 4 columns
// solved by the panel solve kernels (strsm_part_07 RUN, 09 RLN, 11 RUT, 13
// RLT); the updates are the blocked SGEMM in its prepacked mode (8) with the
// solved columns, negated, in the packed buffer. Problems of at most 8
// columns go to the panel solve kernel of their case directly. Without the
// packed buffer the whole problem goes to strsm_part_14_ssse3, the path's
// solver that needs no workspace.
#pragma once
#include <cstdint>

#include "blas/level3/l3_types.h"
#include "blas/level3/trsm/strsm_baseline.h"  // strsm_part_14_ssse3
#include "service/qvr_types.h"

namespace qvr {

// Left recursive block solvers: (diag, m, n, A, lda, B, ldb), op(A) X = B in
// place, unit diagonal when diag is "U" or "u".
#define QVR_STRSM_SSSE3_LEFT_ARGS_                                                                    \
    const char *diag, const qvr_int *m, const qvr_int *n, const float *a, const qvr_int *lda, float *b, \
        const qvr_int *ldb
void strsm_part_01_ssse3(QVR_STRSM_SSSE3_LEFT_ARGS_);
void strsm_part_02_ssse3(QVR_STRSM_SSSE3_LEFT_ARGS_);
void strsm_part_03_ssse3(QVR_STRSM_SSSE3_LEFT_ARGS_);
void strsm_part_04_ssse3(QVR_STRSM_SSSE3_LEFT_ARGS_);

// Left solve kernels (blocks of order at most 16 from the recursive solvers;
// any m, n >= 0 accepted). They are the leaves the recursive solvers name
// strsm_leaf_lun / lln / lut / llt: upper, lower (pivots bottom to top and top
// to bottom, column updates) and upper, lower transposed (top to bottom and
// bottom to top, dot products). Every diagonal element is used by division.
void strsm_solve_left_upper_ssse3(QVR_STRSM_SSSE3_LEFT_ARGS_);        // the LUN leaf
void strsm_solve_left_lower_ssse3(QVR_STRSM_SSSE3_LEFT_ARGS_);        // the LLN leaf
void strsm_solve_left_upper_trans_ssse3(QVR_STRSM_SSSE3_LEFT_ARGS_);  // the LUT leaf
void strsm_solve_left_lower_trans_ssse3(QVR_STRSM_SSSE3_LEFT_ARGS_);  // the LLT leaf

// Loads record `index` (0 or 1) of the ssse3 single-precision kernel-set
// templates into a cleared set and answers 0; any other index answers 1 and
// copies nothing.
int32_t strsm_part_05_ssse3(int32_t index, l3_kernel_set<float> *set);

// Panel drivers: (diag, rows, panel width, factor, A(s, s), lda, B(F, s),
// ldb, set); X op(A_d) = factor B_p for the panel.
#define QVR_STRSM_SSSE3_PANEL_ARGS_                                                                        \
    const char *diag, const qvr_int *r, const qvr_int *w, const float *a_factor, const float *ad,          \
        const qvr_int *lda, float *bp, const qvr_int *ldb, l3_kernel_set<float> *set
void strsm_part_06_ssse3(QVR_STRSM_SSSE3_PANEL_ARGS_);
void strsm_part_08_ssse3(QVR_STRSM_SSSE3_PANEL_ARGS_);
void strsm_part_10_ssse3(QVR_STRSM_SSSE3_PANEL_ARGS_);
void strsm_part_12_ssse3(QVR_STRSM_SSSE3_PANEL_ARGS_);

// Panel solve kernels: (diag, m, k, alpha, A, lda, B, ldb); X op(A) = alpha B
// for an m x k block, A triangular of order k (1 .. 8 from the callers),
// true divisions by the diagonal.
#define QVR_STRSM_SSSE3_KERNEL_ARGS_                                                                   \
    const char *diag, const qvr_int *m, const qvr_int *k, const float *alpha, const float *a,          \
        const qvr_int *lda, float *b, const qvr_int *ldb
void strsm_part_07_ssse3(QVR_STRSM_SSSE3_KERNEL_ARGS_);  // right, upper, no transpose
void strsm_part_09_ssse3(QVR_STRSM_SSSE3_KERNEL_ARGS_);  // right, lower, no transpose
void strsm_part_11_ssse3(QVR_STRSM_SSSE3_KERNEL_ARGS_);  // right, upper, transposed
void strsm_part_13_ssse3(QVR_STRSM_SSSE3_KERNEL_ARGS_);  // right, lower, transposed

#undef QVR_STRSM_SSSE3_LEFT_ARGS_
#undef QVR_STRSM_SSSE3_PANEL_ARGS_
#undef QVR_STRSM_SSSE3_KERNEL_ARGS_

}  // namespace qvr
