// The blocked complex GEMM drivers that the baseline (sse2) and
// reproducible-mode (cnr) entries hand a whole call to on the other vendor's
// processors, and the helpers they share: C scaling, block sizes, workspace
// carving and the packing of alpha * op(A) and op(B). All arguments by
// address, 64-bit integers; a complex value is two floats (CGEMM) or two
// doubles (ZGEMM), real part first, so every `float *` / `double *` below
// addresses interleaved pairs, and leading dimensions and panel strides count
// complex elements.
//
// Names: a routine that serves both paths bears one name (mostly `_sse2`);
// where the two paths have members of their own they come from one source and
// give the same bits. The only pair whose members differ in anything is the
// CGEMM C scaling, and only in how it walks a column.
//
// C scaling (m, n, beta, c, ldc): C(0:m, 0:n) := beta * C, each part as two
// rounded products and one rounded add or subtract; beta (0, 0) (either sign)
// stores +0 without reading C. Nothing is written for m < 1 or n < 1.
//
// Blocked block sizes (m, n, k, mb, nb, kb, mr, nr, kunit), every output
// written, n not read: kb = 256 for k >= 256, else ceil4(k) but at least 128;
// nb = 192; mb = ceil_mr(m), at most 128 (CGEMM) or 64 (ZGEMM); mr, nr, kunit
// = 4, 2, 4 (CGEMM) or 2, 2, 4 (ZGEMM).
// FMA4 block sizes (m, n, k, mb, nb, kb, r1, r2, r3): each of mb, nb, kb only
// when it is 0 on entry: kb = max(k, 128) for k < 256, k / 2 for 257 .. 511,
// else 256; mb = ceil6(m), at most 2500; nb = n clamped to 1 .. 128; r1, r2,
// r3 := 6, 1, 1.
//
// Blocked workspace (mb, nb, kb, block, a_region, b_region, scratch), with
// up(x, a) = x rounded up to a multiple of a:
//   CGEMM: request (16 nb + 8 mb + 64) kb + 21760 bytes, alignment 128;
//          a = up(block, 4096); g = up(a + 8 mb kb, 128); scratch = g + 256;
//          b = up(g + 64 kb + 768, 4096).
//   ZGEMM: request (16 (nb + mb) + 128) kb + 21760; a = up(block, 4096);
//          g = up(a + 16 mb kb, 128); scratch = g + 512;
//          b = up(g + 128 kb + 1024, 4096).
// `block` is null when the allocation failed; the regions are then derived
// from the null address and are not to be used. Release `block` only.
// FMA4 workspace: block and spare := null; nothing more when mb, nb or kb is
// 0; else request 16 kb (mb + nb) + 16896 bytes, alignment 128,
// a = up(block, 4096), b = up(a + 16 mb kb, 4096).
//
// Pack A (mm, kk, a, lda, dest, a_stride, alpha): `a` addresses op(A)(i0, p0)
// as stored. Panels of mr rows, a_stride complex values apart; inside a panel
// step p holds the panel's mr values alpha * op(A)(row, p) in row order
// (alpha * conj for C); rows past mm and steps kk .. ceil4(kk) - 1 hold +0.
// Pack B (kk, nn, b, ldb, dest, b_stride, ignored): `b` addresses op(B)(p0, j0)
// as stored. Panels of 2 columns, b_stride complex values apart; step p holds
// b0 = op(B)(p, 2q), b1 = op(B)(p, 2q + 1) as re0 re0 im0 im0 re1 re1 im1 im1
// (CGEMM, 8 floats) or b0 b1 (ZGEMM); C flips the sign bit of every imaginary
// part; a missing second column and steps kk .. ceil4(kk) - 1 hold +0. The
// seventh argument is not read. Counts below 1 write nothing.
//
// CGEMM blocked driver cgemm_blocked_<tag>: the 13 GEMM arguments; computes
// C := alpha * op(A) * op(B) + beta * C itself (scaling first, the path's
// unpacked CGEMM for small problems and a failed workspace).
// CGEMM blocked kernel cgemm_blocked_kernel_<tag> (transa, transb, m, n, k,
// alpha, a_panel, a_stride, b_panel, b_stride, beta, c, ldc, work): adds the
// product of the packed panels (k a positive multiple of 4) to the m x n block
// of C; transa, transb, alpha, beta and work are not read. Per element it sums
// Srr, Sir, Sri, Sii from +0 in increasing step, rounded products, and adds
// (Srr - Sii, Sir + Sri) to C. It reads up to 48 bytes past the A panel and
// 40 past the B panel.
#pragma once
#include "service/qvr_types.h"

namespace qvr {

#define QVR_CBLK_PACK_A_ARGS_                                                                              \
    const qvr_int *mm, const qvr_int *kk, const float *a, const qvr_int *lda, float *dest,                \
        const qvr_int *a_stride, const float *alpha
#define QVR_CBLK_PACK_B_ARGS_                                                                              \
    const qvr_int *kk, const qvr_int *nn, const float *b, const qvr_int *ldb, float *dest,                \
        const qvr_int *b_stride, const void *ignored
#define QVR_ZBLK_PACK_A_ARGS_                                                                              \
    const qvr_int *mm, const qvr_int *kk, const double *a, const qvr_int *lda, double *dest,              \
        const qvr_int *a_stride, const double *alpha
#define QVR_ZBLK_PACK_B_ARGS_                                                                              \
    const qvr_int *kk, const qvr_int *nn, const double *b, const qvr_int *ldb, double *dest,              \
        const qvr_int *b_stride, const void *ignored
#define QVR_CBLK_GEMM_ARGS_                                                                                \
    const char *transa, const char *transb, const qvr_int *m, const qvr_int *n, const qvr_int *k,        \
        const float *alpha, const float *a, const qvr_int *lda, const float *b, const qvr_int *ldb,      \
        const float *beta, float *c, const qvr_int *ldc

#define QVR_COMPLEX_BLOCKED_MEMBERS_(tag)                                                                  \
    void cgemm_blocked_##tag(QVR_CBLK_GEMM_ARGS_);                                                         \
    void cgemm_blocked_kernel_##tag(const char *transa, const char *transb, const qvr_int *m,              \
                                    const qvr_int *n, const qvr_int *k, const float *alpha,               \
                                    const float *a_panel, const qvr_int *a_stride, const float *b_panel,  \
                                    const qvr_int *b_stride, const float *beta, float *c,                 \
                                    const qvr_int *ldc, float *work);                                     \
    void cgemm_blocked_scale_c_##tag(const qvr_int *m, const qvr_int *n, const float *beta, float *c,     \
                                     const qvr_int *ldc);                                                 \
    void cgemm_blocked_buffer_##tag(const qvr_int *mb, const qvr_int *nb, const qvr_int *kb, void **block, \
                                    float **a_region, float **b_region, float **scratch);                 \
    void cgemm_blocked_pack_b_n_##tag(QVR_CBLK_PACK_B_ARGS_);                                              \
    void cgemm_blocked_pack_b_c_##tag(QVR_CBLK_PACK_B_ARGS_);                                              \
    void zgemm_blocked_scale_c_##tag(const qvr_int *m, const qvr_int *n, const double *beta, double *c,   \
                                     const qvr_int *ldc);                                                 \
    void zgemm_blocked_buffer_##tag(const qvr_int *mb, const qvr_int *nb, const qvr_int *kb, void **block, \
                                    double **a_region, double **b_region, double **scratch);              \
    void zgemm_blocked_pack_a_n_##tag(QVR_ZBLK_PACK_A_ARGS_);                                              \
    void zgemm_blocked_pack_b_n_##tag(QVR_ZBLK_PACK_B_ARGS_);                                              \
    void zgemm_blocked_pack_b_t_##tag(QVR_ZBLK_PACK_B_ARGS_);                                              \
    void zgemm_blocked_pack_b_c_##tag(QVR_ZBLK_PACK_B_ARGS_);

QVR_COMPLEX_BLOCKED_MEMBERS_(sse2)
QVR_COMPLEX_BLOCKED_MEMBERS_(cnr)

// One routine serves both paths under these names.
void cgemm_blocked_sizes_sse2(const qvr_int *m, const qvr_int *n, const qvr_int *k, qvr_int *mb, qvr_int *nb,
                              qvr_int *kb, qvr_int *mr, qvr_int *nr, qvr_int *kunit);
void cgemm_blocked_pack_a_n_sse2(QVR_CBLK_PACK_A_ARGS_);
void cgemm_blocked_pack_a_t_sse2(QVR_CBLK_PACK_A_ARGS_);
void cgemm_blocked_pack_a_c_sse2(QVR_CBLK_PACK_A_ARGS_);
void cgemm_blocked_pack_b_t_sse2(QVR_CBLK_PACK_B_ARGS_);
void zgemm_blocked_sizes_sse2(const qvr_int *m, const qvr_int *n, const qvr_int *k, qvr_int *mb, qvr_int *nb,
                              qvr_int *kb, qvr_int *mr, qvr_int *nr, qvr_int *kunit);
void zgemm_blocked_pack_a_t_sse2(QVR_ZBLK_PACK_A_ARGS_);
void zgemm_blocked_pack_a_c_sse2(QVR_ZBLK_PACK_A_ARGS_);

// The FMA4 ZGEMM driver's block sizes and workspace (sse2 path only).
void zgemm_fma4_sizes_sse2(const qvr_int *m, const qvr_int *n, const qvr_int *k, qvr_int *mb, qvr_int *nb,
                           qvr_int *kb, qvr_int *r1, qvr_int *r2, qvr_int *r3);
void zgemm_fma4_buffer_sse2(const qvr_int *mb, const qvr_int *nb, const qvr_int *kb, void **block,
                            double **a_region, double **b_region, double **spare);

#undef QVR_COMPLEX_BLOCKED_MEMBERS_
#undef QVR_CBLK_GEMM_ARGS_
#undef QVR_ZBLK_PACK_B_ARGS_
#undef QVR_ZBLK_PACK_A_ARGS_
#undef QVR_CBLK_PACK_B_ARGS_
#undef QVR_CBLK_PACK_A_ARGS_

}  // namespace qvr
