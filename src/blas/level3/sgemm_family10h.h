// Single-precision GEMM sub-driver for the second vendor's family-10h
// processors, which the baseline (sse2) and reproducible-mode (cnr) SGEMM
// drivers hand a whole call to (sgemm.inc). All arguments by address, 64-bit
// integers, as the drivers' own routines (gemm_baseline.h).
//
// C := alpha * op(A) * op(B) + beta * C: C is scaled first (beta != 1, NaN
// included; +0 without reading C for beta 0), alpha 0 stops there, small
// problems (m <= 4, n <= 2 or k <= 2) and a missing workspace go to the path's
// unpacked SGEMM with beta 1. Otherwise blocks of mb rows, nb columns and kb
// steps (sgemm_family10h_choose_blocks); per (column block, K block) op(B) is
// packed once into panels of 4 columns, each value twice, plus one narrow
// panel of the last nn mod 4 columns; per row block alpha * op(A) is packed
// into panels of 8 rows; each K block is padded to a multiple of 4 with zero
// steps. For every element each K block gives the ascending sum from +0 of
// fl(fl(alpha * a) * b), which is then added to C: the bits depend on k and
// the values only, the same on both paths, whatever the sizes or placement.
#pragma once
#include "service/qvr_types.h"

namespace qvr {

// Block sizes: writes mr = 8, nr = 4, ku = 4, and each of mb, nb, kb that is 0
// on entry: mb = min(ceil8(m), 256), nb = min(max(n, 4), 512); kb = max(128,
// ceil4(k)) below 256, ceil4(k / 2) from 257 to 511, 256 otherwise.
void sgemm_family10h_choose_blocks(const qvr_int *m, const qvr_int *n, const qvr_int *k, qvr_int *mb, qvr_int *nb,
                                   qvr_int *kb, qvr_int *mr, qvr_int *nr, qvr_int *ku);

#define QVR_SGEMM_F10H_MEMBERS_(tag)                                                                             \
    void sgemm_family10h_##tag(const char *transa, const char *transb, const qvr_int *m, const qvr_int *n,      \
                               const qvr_int *k, const float *alpha, const float *a, const qvr_int *lda,        \
                               const float *b, const qvr_int *ldb, const float *beta, float *c,                 \
                               const qvr_int *ldc);                                                             \
    void sgemm_family10h_entry_##tag(const char *transa, const char *transb, const qvr_int *m, const qvr_int *n, \
                                     const qvr_int *k, const float *alpha, const float *a, const qvr_int *lda,  \
                                     const float *b, const qvr_int *ldb, const float *beta, float *c,           \
                                     const qvr_int *ldc);                                                       \
    /* The workspace of (4 mb + 8 nb + 64) kb + 21760 bytes, alignment 128: the */                              \
    /* A area at the first 4096 boundary, the kernel scratch 128 bytes after */                                 \
    /* the A area's end rounded up to 128, the B area at the first 4096 */                                      \
    /* boundary 64 kb + 512 bytes after the scratch. `block` is null when the */                                \
    /* allocation failed (the areas are then not to be used). A zero size */                                    \
    /* leaves out its area and asks for less; an area not set keeps what */                                     \
    /* the caller stored. */                                                                                    \
    void sgemm_family10h_workspace_##tag(const qvr_int *mb, const qvr_int *nb, const qvr_int *kb, void **block,  \
                                         float **a_area, float **b_area, float **scratch);                      \
    /* Pack alpha * op(A), mm rows by kk steps from `src` (op(A)(0, 0)), into */                                \
    /* panels of 8 rows `stride` floats apart; step q of a panel at 8q .. 8q + 7; */                            \
    /* rows past mm and steps kk .. ceil4(kk) - 1 hold +0. */                                                   \
    void sgemm_family10h_pack_a_n_##tag(const qvr_int *mm, const qvr_int *kk, const float *src,                 \
                                        const qvr_int *lda, float *dst, const qvr_int *stride,                  \
                                        const float *alpha);                                                    \
    void sgemm_family10h_pack_a_t_##tag(const qvr_int *mm, const qvr_int *kk, const float *src,                 \
                                        const qvr_int *lda, float *dst, const qvr_int *stride,                  \
                                        const float *alpha);                                                    \
    /* Copy op(B), kk steps by nn columns from `src` (op(B)(0, 0)): full panels */                              \
    /* of 4 columns `stride` floats apart, step q at 8q .. 8q + 7 with each */                                  \
    /* value twice; then the nn mod 4 last columns, w values a step; steps kk */                                \
    /* .. ceil4(kk) - 1 hold +0. `unused` is not read. */                                                       \
    void sgemm_family10h_pack_b_n_##tag(const qvr_int *kk, const qvr_int *nn, const float *src,                 \
                                        const qvr_int *ldb, float *dst, const qvr_int *stride,                  \
                                        const void *unused);                                                    \
    void sgemm_family10h_pack_b_t_##tag(const qvr_int *kk, const qvr_int *nn, const float *src,                 \
                                        const qvr_int *ldb, float *dst, const qvr_int *stride,                  \
                                        const void *unused);

QVR_SGEMM_F10H_MEMBERS_(sse2)
QVR_SGEMM_F10H_MEMBERS_(cnr)

#undef QVR_SGEMM_F10H_MEMBERS_

}  // namespace qvr
