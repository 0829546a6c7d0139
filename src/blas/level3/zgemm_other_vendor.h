// The double-complex GEMM drivers that the baseline entry (zgemm_sse2) and the
// reproducible-mode entry (zgemm_cnr) hand a whole call to on the other
// vendor's processors, and the kernels and copies only they use. All arguments
// by address unless marked, 64-bit integers; a complex value is two doubles
// (real, imaginary), so every `double *` addresses interleaved pairs and
// leading dimensions and strides count complex elements.
//
// Family-10h drivers, one algorithm: zgemm_blocked_cnr (reproducible mode) and
// zgemm_blocked_fam10_sse2 (baseline). C := beta * C first (not for beta
// 1 + 0i), alpha zero returns then; m <= 2, n <= 2, k <= 4 or no workspace go
// whole to zgemm_unpacked_<tag> with beta 1 + 0i, silently. Otherwise blocks of
// mb = min(64, m up to even) rows, 192 columns and kb K steps (256 for
// k >= 256, else k up to 4 but at least 128), loop order N, K, M; each K
// block's packs padded to kkr = kk up to 4 with +0.
//
// zgemm_blocked_kernel_<tag> (sse2, cnr: one code): C block += packed A times
// packed B over K steps (a positive multiple of 4). Packed A: one panel per row
// pair, `as` complex values apart, step s = (row 2p, row 2p + 1), 16-byte
// aligned; packed B: one panel per column pair, `bs` apart, step s = (column
// 2q, column 2q + 1). Odd rows or columns are computed on the zero partner and
// not stored. Per element the four real sums (ar*br, ai*br, ar*bi, ai*bi, each
// from +0, products and additions rounded, no fused form, in increasing step)
// give (S - T', S' + T), added to C last. Arguments 1, 2, 6, 11 and 14 are not
// read.
//
// FMA4 driver zgemm_blocked_sse2 (baseline only): C := beta * C first, alpha
// zero returns; m < 12, n < 4 or k < 2 go whole to zgemm_unpacked_sse2 with
// beta 1 + 0i; a failed workspace is reported (1089, "xdgemm") and goes the
// same way. Otherwise loop order K, M, N with the blocks of
// zgemm_fma4_sizes_sse2; A is packed with alpha once per (K, M) block, B with
// 1 + 0i once per (K, M, N) block, and the kernel gets the un-padded kk.
//
// zgemm_fma4_pack_{a,b}_{n,t,c}_sse2: the driver's packing calls, passed on to
// the copies below (A: (kk, mm, src, lda, alpha, dst); B: (kk, nn, src, ldb,
// &(1, 0), dst)). Seventh argument (and the sixth) not read.
//
// zgemm_fma4_copy_{a,b}_{n,t,c}_avx (k, count, src, ld, scale, dst, unread):
// packed A in groups of 6 rows while 6 remain, then 4, 2, 1 as the remainder
// asks, each group g * k complex values, step s = the group's rows in order;
// packed B column after column, k values each. Every stored value is
// scale * x (or scale * conj(x) for C) as two rounded products and one rounded
// addition per part. The A destination must be 32-byte aligned, B 16-byte.
// Only for a processor with AVX.
//
// zgemm_fma4_kernel_sse2 (mm, nn, kk, unread alpha, packed A, packed B, C
// block, ldc by value): per element P = (sum br*ar, sum br*ai) and
// Q = (sum bi*ar, sum bi*ai), one fused multiply-add per step from +0 in
// increasing step, then C += (P.re - Q.im, P.im + Q.re). A row's bits do not
// depend on the group it falls in. Only for a processor whose FMA4 road this
// build may take (kernels/fma4.h).
#pragma once
#include "service/qvr_types.h"

namespace qvr {

#define QVR_ZOV_GEMM_ARGS_                                                                                  \
    const char *transa, const char *transb, const qvr_int *m, const qvr_int *n, const qvr_int *k,          \
        const double *alpha, const double *a, const qvr_int *lda, const double *b, const qvr_int *ldb,     \
        const double *beta, double *c, const qvr_int *ldc
#define QVR_ZOV_KERNEL_ARGS_                                                                                \
    const char *unread1, const char *unread2, const qvr_int *m, const qvr_int *n, const qvr_int *k,        \
        const double *unread6, const double *a, const qvr_int *as, const double *b, const qvr_int *bs,     \
        const double *unread11, double *c, const qvr_int *ldc, double *unread14
#define QVR_ZOV_PACK_ARGS_                                                                                  \
    const qvr_int *count1, const qvr_int *count2, const double *src, const qvr_int *ld, double *dst,       \
        const qvr_int *unread, const double *alpha
#define QVR_ZOV_COPY_ARGS_                                                                                  \
    const qvr_int *k, const qvr_int *count, const double *src, const qvr_int *ld, const double *scale,     \
        double *dst, const void *unread

void zgemm_blocked_cnr(QVR_ZOV_GEMM_ARGS_);
void zgemm_blocked_fam10_sse2(QVR_ZOV_GEMM_ARGS_);
void zgemm_blocked_sse2(QVR_ZOV_GEMM_ARGS_);

void zgemm_blocked_kernel_cnr(QVR_ZOV_KERNEL_ARGS_);
void zgemm_blocked_kernel_sse2(QVR_ZOV_KERNEL_ARGS_);

void zgemm_fma4_pack_a_n_sse2(QVR_ZOV_PACK_ARGS_);
void zgemm_fma4_pack_a_t_sse2(QVR_ZOV_PACK_ARGS_);
void zgemm_fma4_pack_a_c_sse2(QVR_ZOV_PACK_ARGS_);
void zgemm_fma4_pack_b_n_sse2(QVR_ZOV_PACK_ARGS_);
void zgemm_fma4_pack_b_t_sse2(QVR_ZOV_PACK_ARGS_);
void zgemm_fma4_pack_b_c_sse2(QVR_ZOV_PACK_ARGS_);

void zgemm_fma4_copy_a_n_avx(QVR_ZOV_COPY_ARGS_);
void zgemm_fma4_copy_a_t_avx(QVR_ZOV_COPY_ARGS_);
void zgemm_fma4_copy_a_c_avx(QVR_ZOV_COPY_ARGS_);
void zgemm_fma4_copy_b_n_avx(QVR_ZOV_COPY_ARGS_);
void zgemm_fma4_copy_b_t_avx(QVR_ZOV_COPY_ARGS_);
void zgemm_fma4_copy_b_c_avx(QVR_ZOV_COPY_ARGS_);

void zgemm_fma4_kernel_sse2(const qvr_int *mm, const qvr_int *nn, const qvr_int *kk, const double *alpha,
                            const double *a, const double *b, double *c, qvr_int ldc);

#undef QVR_ZOV_COPY_ARGS_
#undef QVR_ZOV_PACK_ARGS_
#undef QVR_ZOV_KERNEL_ARGS_
#undef QVR_ZOV_GEMM_ARGS_

}  // namespace qvr
