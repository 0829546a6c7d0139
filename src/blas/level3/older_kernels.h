// Kernels of the older kernel-set framework of the avx, sse42 and ssse3 paths
// that sit around its blocked drivers: the unpacked GEMM kernels, the DGEMM
// packing routines of the kernel sets and their auxiliary pack routines, the
// SGEMM scaled panel copies of the avx path, the scaled four-row panel copies
// of double A, and the avx small-matrix fronts with the kernels they choose.
// Everything takes its arguments by address, Fortran convention, 64-bit
// integers, column-major operands; nothing allocates, reports or keeps state.
//
// Unpacked kernels <p>gemm_unpacked_<tag> (the thirteen GEMM arguments):
// C := alpha * op(A) * op(B) + beta * C straight on the caller's arrays,
// columns of C in pairs and the last one alone when n is odd.
//   Column forms (A untransposed): a beta step on the columns (0 stores +0
//   without reading C, 1 leaves them, anything else NaN included multiplies),
//   then every element adds its products one at a time in increasing K, each
//   product A(i, l) * (alpha * op(B)(l, j)) rounded first. The results of
//   these forms are the same bits on every member of a precision (and the
//   same as the baseline dgemm_unpacked_sse2 / _cnr in double).
//   Dot forms (A transposed): s = sum over l of op(A)(i, l) * op(B)(l, j) in
//   the lane order of the member, stored as beta * C + alpha * s, or alpha * s
//   without reading C when beta is zero.
//
// DGEMM pack routines of the kernel sets (slots pack_a_n / pack_a_t[=pack_a_c]
// / pack_b_n / pack_b_t[=pack_b_c]):
//   pack A (m, k, a, lda, dest, stride, alpha): alpha * op(A) into slivers of
//     the set's height, steps k .. kp - 1 and rows beyond the block +0;
//   pack B (k, n, b, ldb, dest, stride, unread): op(B) copied into slivers of
//     the set's width. The seventh argument is not read.
//   avx: A slivers 8 then 4/2/1 rows, B slivers 4 then 2/1 columns, exact
//   depth, back to back (stride not read). sse42: A 2 rows (odd row padded),
//   B 8 columns then 4 and 4/2 (padded), kp a multiple of 4, sliver t at
//   t * stride. ssse3 (without SSE4.1): A 4 rows padded, B 4 columns then one
//   dense 3/2/1-column sliver; ssse3_sse41: the B leftover padded to 4 or 2.
//
// Auxiliary pack routines (slots aux_pack / aux_pack_complex): request code
// 4096 (every set) and 256 (ssse3 set without SSE4.1 only); anything else
// returns 1 and writes nothing, a served request returns 0.
//   aux A (request, trans, -, -, -, rows, k, x, ld, buffers, stride)
//   aux B (request, trans, -, -, -, k, cols, x, ld, buffers, stride, alpha)
//
// Scaled four-row panel copies of double A (the full-sliver routine of the
// ssse3 packs, and the family-10h copy of the baseline path):
//   (m, k, a, lda, p, ldp, alpha): panel g at p + g * ldp holds alpha *
//   A(4g + i, c) at 4c + i for the first 4 * floor(m / 4) rows, kp = k rounded
//   up to 4, columns k .. kp - 1 +0; p 16-byte aligned and ldp even.
//
// SGEMM scaled panel copies, avx (k, count, src, ld, factor, dst[, unread]):
//   A side panels of 24 rows then 16, 8, 4, 2, 1; B side 4 columns then 2, 1;
//   panel starting at index p0 begins p0 * k floats after dst, element (l, i)
//   of a panel of width R at l * R + i; every value factor * source.
//
// avx small-matrix fronts (the thirteen GEMM arguments): <p>gemm_smallmat_avx
// chooses one small-matrix kernel by beta == 0, the transposition flags and,
// for NN, m == k in {6, 9, 12}; the kernels compute the whole product.
#pragma once
#include <cstdint>
#include "service/qvr_types.h"

namespace qvr {

#define QVR_OLDER_GEMM_ARGS_(T)                                                                       \
    const char *transa, const char *transb, const qvr_int *m, const qvr_int *n, const qvr_int *k,      \
        const T *alpha, const T *a, const qvr_int *lda, const T *b, const qvr_int *ldb, const T *beta, \
        T *c, const qvr_int *ldc
#define QVR_OLDER_DPACK_A_ARGS_                                                                        \
    const qvr_int *m, const qvr_int *k, const double *a, const qvr_int *lda, double *dest, const qvr_int *stride, \
        const double *alpha
#define QVR_OLDER_DPACK_B_ARGS_                                                                        \
    const qvr_int *k, const qvr_int *n, const double *b, const qvr_int *ldb, double *dest, const qvr_int *stride, \
        const void *unread
#define QVR_OLDER_AUX_A_ARGS_                                                                          \
    int32_t request, const char *trans, const void *unread1, const void *unread2, const void *unread3,  \
        const qvr_int *rows, const qvr_int *k, const double *x, const qvr_int *ld, double *const *buffers, \
        const qvr_int *stride
#define QVR_OLDER_AUX_B_ARGS_                                                                          \
    int32_t request, const char *trans, const void *unread1, const void *unread2, const void *unread3,  \
        const qvr_int *k, const qvr_int *cols, const double *x, const qvr_int *ld, double *const *buffers, \
        const qvr_int *stride, const double *alpha
#define QVR_OLDER_SCOPY_ARGS_                                                                          \
    const qvr_int *k, const qvr_int *count, const float *src, const qvr_int *ld, const float *factor, float *dst

// Unpacked kernels.
void dgemm_unpacked_avx(QVR_OLDER_GEMM_ARGS_(double));
void dgemm_unpacked_sse42(QVR_OLDER_GEMM_ARGS_(double));
void dgemm_unpacked_ssse3(QVR_OLDER_GEMM_ARGS_(double));
void sgemm_unpacked_avx(QVR_OLDER_GEMM_ARGS_(float));
void sgemm_unpacked_sse42(QVR_OLDER_GEMM_ARGS_(float));
void sgemm_unpacked_ssse3(QVR_OLDER_GEMM_ARGS_(float));

// DGEMM pack routines of the kernel sets.
#define QVR_OLDER_DPACK_DECL_(set)                                  \
    void dgemm_pack_a_n_##set(QVR_OLDER_DPACK_A_ARGS_);             \
    void dgemm_pack_a_t_##set(QVR_OLDER_DPACK_A_ARGS_);             \
    void dgemm_pack_b_n_##set(QVR_OLDER_DPACK_B_ARGS_);             \
    void dgemm_pack_b_t_##set(QVR_OLDER_DPACK_B_ARGS_);             \
    int32_t dgemm_aux_pack_a_##set(QVR_OLDER_AUX_A_ARGS_);          \
    int32_t dgemm_aux_pack_b_##set(QVR_OLDER_AUX_B_ARGS_);
QVR_OLDER_DPACK_DECL_(avx)
QVR_OLDER_DPACK_DECL_(sse42)
QVR_OLDER_DPACK_DECL_(ssse3)
QVR_OLDER_DPACK_DECL_(ssse3_sse41)
#undef QVR_OLDER_DPACK_DECL_

// Scaled four-row panel copies of double A (same output on every member).
void dgemm_copya_scaled_ssse3(QVR_OLDER_DPACK_A_ARGS_);
void dgemm_copya_scaled_alt_ssse3(QVR_OLDER_DPACK_A_ARGS_);
void dgemm_copya_scaled_sse2(QVR_OLDER_DPACK_A_ARGS_);
void dgemm_copya_scaled_cnr(QVR_OLDER_DPACK_A_ARGS_);

// SGEMM scaled panel copies, avx.
void sgemm_copy_a_n_alpha_avx(QVR_OLDER_SCOPY_ARGS_);
void sgemm_copy_a_t_alpha_avx(QVR_OLDER_SCOPY_ARGS_);
void sgemm_copy_b_n_alpha_avx(QVR_OLDER_SCOPY_ARGS_);
void sgemm_copy_b_t_alpha_avx(QVR_OLDER_SCOPY_ARGS_);

// avx small-matrix fronts and their kernels. The numbered kernels are the
// small-matrix kernels of the small-size family (one plain routine per
// contract): d 01/02/03 NN/NT/TT beta not zero, 04 NN m = k = 6 beta not
// zero, 05/10/06 NN/NT/TT beta zero, 07/08/09 NN m = k = 6/9/12 beta zero;
// s 01 NN m = k = 6 beta not zero, 03 the same beta zero, 02 TT beta zero.
void dgemm_smallmat_avx(QVR_OLDER_GEMM_ARGS_(double));
void sgemm_smallmat_avx(QVR_OLDER_GEMM_ARGS_(float));
void dgemm_small_tn_avx(QVR_OLDER_GEMM_ARGS_(double));
void dgemm_small_tn_beta0_avx(QVR_OLDER_GEMM_ARGS_(double));
void sgemm_small_nn_avx(QVR_OLDER_GEMM_ARGS_(float));
void sgemm_small_nt_avx(QVR_OLDER_GEMM_ARGS_(float));
void sgemm_small_nn_beta0_avx(QVR_OLDER_GEMM_ARGS_(float));
void sgemm_small_nt_beta0_avx(QVR_OLDER_GEMM_ARGS_(float));
void sgemm_small_tn_avx(QVR_OLDER_GEMM_ARGS_(float));
void sgemm_small_tn_beta0_avx(QVR_OLDER_GEMM_ARGS_(float));
void sgemm_small_tt_avx(QVR_OLDER_GEMM_ARGS_(float));
void dgemm_small_01_avx(QVR_OLDER_GEMM_ARGS_(double));
void dgemm_small_02_avx(QVR_OLDER_GEMM_ARGS_(double));
void dgemm_small_03_avx(QVR_OLDER_GEMM_ARGS_(double));
void dgemm_small_04_avx(QVR_OLDER_GEMM_ARGS_(double));
void dgemm_small_05_avx(QVR_OLDER_GEMM_ARGS_(double));
void dgemm_small_06_avx(QVR_OLDER_GEMM_ARGS_(double));
void dgemm_small_07_avx(QVR_OLDER_GEMM_ARGS_(double));
void dgemm_small_08_avx(QVR_OLDER_GEMM_ARGS_(double));
void dgemm_small_09_avx(QVR_OLDER_GEMM_ARGS_(double));
void dgemm_small_10_avx(QVR_OLDER_GEMM_ARGS_(double));
void sgemm_small_01_avx(QVR_OLDER_GEMM_ARGS_(float));
void sgemm_small_02_avx(QVR_OLDER_GEMM_ARGS_(float));
void sgemm_small_03_avx(QVR_OLDER_GEMM_ARGS_(float));

}  // namespace qvr
