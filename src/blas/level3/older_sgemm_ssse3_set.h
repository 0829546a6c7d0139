// The kernels behind the two SGEMM kernel sets of the ssse3 path (the records
// sgemm_templates_ssse3[0] and [1] of older_members.h): the inner kernels that
// the sets' kernel routines (sgemm_kernel_ssse3, sgemm_kernel_ssse3_sse41)
// choose for the rows of whole eight-row slivers, the row kernels for the
// m mod 8 rows left over, and the copy and complex-split routines of the
// sets' last two slots.
//
// Set 0 (processors where SSE4.1 may not be used) and set 1 (where it may).
// Both sets pack A into slivers of 8 rows, 8 floats per depth step (set 0 in
// natural row order, set 1 with rows 1 and 2 and rows 5 and 6 of every sliver
// exchanged: 0, 2, 1, 3, 4, 6, 5, 7), and B into slivers of 4 columns, 4
// floats per step; the leftover n mod 4 columns form one more sliver of
// their own width (set 0) or of 4 (3 columns) or 2 (1 or 2 columns) with +0
// lanes (set 1). Depth steps k .. kp - 1 (kp = k rounded up to 4) are +0.
//
// Every kernel here computes, for each element of its block,
//     s = (...((+0 + p_0) + p_1) + ...) + p_(K-1)
// with p_q the rounded product of the packed (alpha-scaled) A value and
// op(B)(q, j), then C := s when beta compares equal to 0 (C is not read),
// else C := s + C. K is the depth handed over (the plain-B inner kernels run
// kp steps, the extra ones against +0). One exception, in the row kernels:
// a block of one row sums each of its last n mod 4 columns, when B is packed
// or read as stored, over eight partial sums P_s (steps 8t + s, t < K / 8),
// folds them as ((P_0 + P_1) + P_2) ... + P_7 and then adds the leftover
// steps from the last one down to 8 * (K / 8).
//
// Inner kernels (the kernel routine's first thirteen arguments and the
// scratch in which they expand B): m a multiple of 8; mode 2 B packed at
// *ldb floats per sliver (k a multiple of 4), any other mode B read as
// op(B) with leading dimension *ldb; "b0" kernels store without reading C.
// Set 0 kernels test C's alignment themselves; set 1 has separate members for
// a C that is not 16-byte aligned with ldc a multiple of 4 ("unaligned").
// The row kernels take the B form (2 packed, anything else plain) in place of
// the scratch and do nothing unless 1 <= m <= 7 and n >= 1.
//
// Copy and split slots (request code by value; 1, writing nothing, for a
// code the set does not serve; 0 otherwise):
//   pack_a_copy (code, trans, -, -, -, m, k, A, ld, planes, stride): code
//     4096 copies the real op(A) unscaled into plane 0 in the set's A layout
//     (a partial last sliver writes set 0: 4 lanes for up to 3 rows, else
//     only the rows' lanes; set 1: 4 lanes in the order 0, 2, 1, 3 for up to
//     4 rows, else all 8); code 256 (set 0) splits a complex op(A) (or its
//     conjugate transpose) into real parts, imaginary parts and their sums;
//   pack_b_split (code, trans, -, -, -, k, n, B, ld, planes, stride, alpha):
//     code 4096 writes the real and imaginary parts of alpha * op(B) for a
//     complex alpha (copies for alpha exactly (1, 0)); code 256 (set 0) the
//     three planes as for A.
// Complex operands are interleaved (re, im) and ld counts floats.
#pragma once
#include <cstdint>

#include "service/qvr_types.h"

namespace qvr {

#define QVR_SSSE3_SINNER_ARGS_                                                                                 \
    const char *transa, const char *transb, const qvr_int *m, const qvr_int *n, const qvr_int *k,              \
        const float *alpha, const float *a, const qvr_int *lda, const float *b, const qvr_int *ldb,            \
        const float *beta, float *c, const qvr_int *ldc, float *work
#define QVR_SSSE3_SROWS_ARGS_                                                                                  \
    const char *transa, const char *transb, const qvr_int *m, const qvr_int *n, const qvr_int *k,              \
        const float *alpha, const float *a, const qvr_int *lda, const float *b, const qvr_int *ldb,            \
        const float *beta, float *c, const qvr_int *ldc, int32_t b_form

// Set 0.
void sgemm_inner_packed_ssse3(QVR_SSSE3_SINNER_ARGS_);
void sgemm_inner_packed_b0_ssse3(QVR_SSSE3_SINNER_ARGS_);
void sgemm_inner_inplace_ssse3(QVR_SSSE3_SINNER_ARGS_);
void sgemm_inner_inplace_b0_ssse3(QVR_SSSE3_SINNER_ARGS_);
void sgemm_inner_rows_ssse3(QVR_SSSE3_SROWS_ARGS_);

// Set 1.
void sgemm_inner_packed_ssse3_sse41(QVR_SSSE3_SINNER_ARGS_);
void sgemm_inner_packed_unaligned_ssse3_sse41(QVR_SSSE3_SINNER_ARGS_);
void sgemm_inner_packed_b0_ssse3_sse41(QVR_SSSE3_SINNER_ARGS_);
void sgemm_inner_packed_b0_unaligned_ssse3_sse41(QVR_SSSE3_SINNER_ARGS_);
void sgemm_inner_inplace_ssse3_sse41(QVR_SSSE3_SINNER_ARGS_);
void sgemm_inner_inplace_unaligned_ssse3_sse41(QVR_SSSE3_SINNER_ARGS_);
void sgemm_inner_inplace_b0_ssse3_sse41(QVR_SSSE3_SINNER_ARGS_);
void sgemm_inner_inplace_b0_unaligned_ssse3_sse41(QVR_SSSE3_SINNER_ARGS_);
void sgemm_inner_rows_ssse3_sse41(QVR_SSSE3_SROWS_ARGS_);

// Copy and split slots of both sets.
#define QVR_SSSE3_SCOPY_DECL_(set)                                                                             \
    int32_t sgemm_pack_a_copy_##set(int32_t code, const char *trans, const void *unread1, const void *unread2, \
                                    const void *unread3, const qvr_int *m, const qvr_int *k, const float *a,   \
                                    const qvr_int *ld, float *const *planes, const qvr_int *stride);           \
    int32_t sgemm_pack_b_split_##set(int32_t code, const char *trans, const void *unread1,                     \
                                     const void *unread2, const void *unread3, const qvr_int *k,               \
                                     const qvr_int *n, const float *b, const qvr_int *ld,                      \
                                     float *const *planes, const qvr_int *stride, const float *alpha);
QVR_SSSE3_SCOPY_DECL_(ssse3)
QVR_SSSE3_SCOPY_DECL_(ssse3_sse41)
#undef QVR_SSSE3_SCOPY_DECL_

}  // namespace qvr
