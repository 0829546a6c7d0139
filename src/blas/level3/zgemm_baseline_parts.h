// The routines that the double-complex GEMM entries of the baseline path
// (sse2) and of reproducible mode (cnr) are built from, plus the unpacked
// double-complex kernel of every path that has one. All arguments by address,
// 64-bit integers; a complex value is two doubles (real, imaginary), so every
// `double *` below addresses interleaved pairs and leading dimensions count
// complex elements. The sse2 and cnr members of a routine come from one source.
//
// Copies into the layouts the inner kernels read; kk <= 64 depth steps, kkr =
// kk rounded up to 4, steps kk .. kkr - 1 written as +0:
//   B (kk, nn, src, ldb, dst): src addresses op(B)(0, 0) of the block as stored
//     (B(p0, j0) for N, B(j0, p0) for T and C). One panel per 4 columns of
//     op(B) (floor(nn / 4) panels, 4 * kkr complex values each); step p of a
//     panel holds op(B)(p, c .. c + 3) as (re, im) pairs. C flips the sign bit
//     of every imaginary part.
//   A (mm, kk, src, lda, dst, alpha): one panel per row pair of op(A)
//     (floor(mm / 2) panels of 4 * kkr doubles); step p is the record
//     Re(a0), Re(a1), Im(a0), Im(a1) with a = alpha * op(A)(row, p); C takes the
//     conjugate of A. mm < 2 writes nothing.
//   beta scale (m, n, beta, c, ldc): C := beta * C; zero C (m, n, c, ldc): C := 0
//     without reading it.
//
// Inner kernels (m, n, k, a, b, unread, c, ldc, work, beta): m even (2 .. 320),
// n >= 4 (floor(n / 4) panels), k a multiple of 4 in 4 .. 64 (v2 ignores it and
// runs 64); a 16-byte aligned packed A, b packed B, work a 16-byte aligned
// expansion buffer of k * 128 bytes (8192 for v2), beta the 16-byte aligned
// record beta_re, beta_re, beta_im, -beta_im (read by v1 only). Every element
// gets s over the block from +0 in increasing step; then
//   v1: c := s + beta * c    v2, v4: c := s + c    v3: c := s (C not read).
// The kernel may read 8 bytes beyond the end of the packed A block.
//
// Unpacked kernel zgemm_unpacked_<tag>: C := alpha * op(A) * op(B) + beta * C
// straight from the caller's arrays, no workspace, no checks.
#pragma once
#include "service/qvr_types.h"

namespace qvr {

#define QVR_ZGEMM_ARGS_                                                                                     \
    const char *transa, const char *transb, const qvr_int *m, const qvr_int *n, const qvr_int *k,          \
        const double *alpha, const double *a, const qvr_int *lda, const double *b, const qvr_int *ldb,     \
        const double *beta, double *c, const qvr_int *ldc
#define QVR_ZGEMM_COPY_A_ARGS_ \
    const qvr_int *mm, const qvr_int *kk, const double *src, const qvr_int *lda, double *dst, const double *alpha
#define QVR_ZGEMM_COPY_B_ARGS_ const qvr_int *kk, const qvr_int *nn, const double *src, const qvr_int *ldb, double *dst
#define QVR_ZGEMM_INNER_ARGS_                                                                                \
    const qvr_int *m, const qvr_int *n, const qvr_int *k, const double *a, const double *b,                 \
        const qvr_int *unread, double *c, const qvr_int *ldc, double *work, const double *beta

#define QVR_ZGEMM_BASELINE_MEMBERS_(tag)                                                                   \
    void zgemm_unpacked_##tag(QVR_ZGEMM_ARGS_);                                                            \
    void zgemm_copy_a_n_##tag(QVR_ZGEMM_COPY_A_ARGS_);                                                     \
    void zgemm_copy_a_t_##tag(QVR_ZGEMM_COPY_A_ARGS_);                                                     \
    void zgemm_copy_a_c_##tag(QVR_ZGEMM_COPY_A_ARGS_);                                                     \
    void zgemm_copy_b_n_##tag(QVR_ZGEMM_COPY_B_ARGS_);                                                     \
    void zgemm_copy_b_t_##tag(QVR_ZGEMM_COPY_B_ARGS_);                                                     \
    void zgemm_copy_b_c_##tag(QVR_ZGEMM_COPY_B_ARGS_);                                                     \
    void zgemm_beta_scale_##tag(const qvr_int *m, const qvr_int *n, const double *beta, double *c,          \
                                const qvr_int *ldc);                                                       \
    void zgemm_zero_c_##tag(const qvr_int *m, const qvr_int *n, double *c, const qvr_int *ldc);            \
    void zgemm_inner_v1_##tag(QVR_ZGEMM_INNER_ARGS_);                                                      \
    void zgemm_inner_v2_##tag(QVR_ZGEMM_INNER_ARGS_);                                                      \
    void zgemm_inner_v3_##tag(QVR_ZGEMM_INNER_ARGS_);                                                      \
    void zgemm_inner_v4_##tag(QVR_ZGEMM_INNER_ARGS_);

QVR_ZGEMM_BASELINE_MEMBERS_(sse2)
QVR_ZGEMM_BASELINE_MEMBERS_(cnr)

// The unpacked kernel of the older kernel-set paths (same algorithm, their own
// row and partial-sum grouping).
void zgemm_unpacked_avx(QVR_ZGEMM_ARGS_);
void zgemm_unpacked_sse42(QVR_ZGEMM_ARGS_);
void zgemm_unpacked_ssse3(QVR_ZGEMM_ARGS_);

#undef QVR_ZGEMM_BASELINE_MEMBERS_
#undef QVR_ZGEMM_INNER_ARGS_
#undef QVR_ZGEMM_COPY_B_ARGS_
#undef QVR_ZGEMM_COPY_A_ARGS_
#undef QVR_ZGEMM_ARGS_

}  // namespace qvr
