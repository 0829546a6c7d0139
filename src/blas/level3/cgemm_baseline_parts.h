// The routines that the single-complex GEMM entries of the baseline path
// (sse2) and of reproducible mode (cnr) are built from. All arguments by
// address, 64-bit integers; a complex value is two floats (real, imaginary),
// so every `float *` below addresses interleaved pairs and leading dimensions
// count complex elements. The sse2 and cnr members of a routine come from one
// source and never look at an address, so the twins give the same bits.
//
// Copies into the layouts the inner kernels read; kk (1 .. 64) depth steps,
// k4 = kk rounded up to 4, steps kk .. k4 - 1 written as +0:
//   A (h, kk, src, lda, dst, alpha): src addresses op(A)(i0, l0) as stored.
//     floor(h / 4) slivers of 8 * k4 floats; step l of a sliver holds the real
//     parts of alpha * op(A) for its four rows, then their imaginary parts.
//     Conjugation is folded into the product (alpha * conj(x) = (ar xr + xi ai,
//     xr ai - xi ar)). h < 4 writes nothing.
//   B (kk, w, src, ldb, dst): src addresses op(B)(l0, j0) as stored.
//     floor(w / 4) slivers of 4 * k4 complex values; step l holds op(B)(l,
//     j .. j + 3) unscaled; C flips the sign bit of every imaginary part.
//   scale (m, n, beta, c, ldc): C := beta * C, (br cr - ci bi, br ci + cr bi),
//     no beta treated specially. zero (m, n, c, ldc): C := +0, C not read.
//
// Inner kernels (m, n, k, a, b, unread, c, ldc, bcast, beta_pair): m, n
// positive multiples of 4, k a multiple of 4 in 4 .. 64 (v2 ignores it and
// runs 64); bcast a 16-byte aligned buffer of k * 128 bytes (the broadcast
// copy of one 4-column sliver); beta_pair four copies of beta's real part,
// then four of its imaginary part, 16-byte aligned (v1 only). Per element,
// from r = s = +0 in increasing step p with a the packed A value and b the
// B value: r = (r + b.re a.re) - b.im a.im, s = (s + b.re a.im) + b.im a.re;
// then v1: (r + (cr br - ci bi), s + (ci br + cr bi)); v2, v4: (r + cr,
// s + ci); v3: (r, s), C not read. The kernels read the 8 bytes after the
// packed A block.
//
// Unpacked cgemm_unpacked_<tag>: C := alpha * op(A) * op(B) + beta * C
// straight from the caller's arrays, no workspace, no checks.
#pragma once
#include "service/qvr_types.h"

namespace qvr {

#define QVR_CGEMM_ARGS_                                                                                     \
    const char *transa, const char *transb, const qvr_int *m, const qvr_int *n, const qvr_int *k,          \
        const float *alpha, const float *a, const qvr_int *lda, const float *b, const qvr_int *ldb,        \
        const float *beta, float *c, const qvr_int *ldc
#define QVR_CGEMM_COPY_A_ARGS_ \
    const qvr_int *h, const qvr_int *kk, const float *src, const qvr_int *lda, float *dst, const float *alpha
#define QVR_CGEMM_COPY_B_ARGS_ const qvr_int *kk, const qvr_int *w, const float *src, const qvr_int *ldb, float *dst
#define QVR_CGEMM_INNER_ARGS_                                                                                \
    const qvr_int *m, const qvr_int *n, const qvr_int *k, const float *a, const float *b,                   \
        const qvr_int *unread, float *c, const qvr_int *ldc, float *bcast, const float *beta_pair

#define QVR_CGEMM_BASELINE_MEMBERS_(tag)                                                                   \
    void cgemm_unpacked_##tag(QVR_CGEMM_ARGS_);                                                            \
    void cgemm_copy_a_n_##tag(QVR_CGEMM_COPY_A_ARGS_);                                                     \
    void cgemm_copy_a_t_##tag(QVR_CGEMM_COPY_A_ARGS_);                                                     \
    void cgemm_copy_a_c_##tag(QVR_CGEMM_COPY_A_ARGS_);                                                     \
    void cgemm_copy_b_n_##tag(QVR_CGEMM_COPY_B_ARGS_);                                                     \
    void cgemm_copy_b_t_##tag(QVR_CGEMM_COPY_B_ARGS_);                                                     \
    void cgemm_copy_b_c_##tag(QVR_CGEMM_COPY_B_ARGS_);                                                     \
    void cgemm_scale_c_##tag(const qvr_int *m, const qvr_int *n, const float *beta, float *c,              \
                             const qvr_int *ldc);                                                          \
    void cgemm_zero_c_##tag(const qvr_int *m, const qvr_int *n, float *c, const qvr_int *ldc);             \
    void cgemm_inner_v1_##tag(QVR_CGEMM_INNER_ARGS_);                                                      \
    void cgemm_inner_v2_##tag(QVR_CGEMM_INNER_ARGS_);                                                      \
    void cgemm_inner_v3_##tag(QVR_CGEMM_INNER_ARGS_);                                                      \
    void cgemm_inner_v4_##tag(QVR_CGEMM_INNER_ARGS_);

QVR_CGEMM_BASELINE_MEMBERS_(sse2)
QVR_CGEMM_BASELINE_MEMBERS_(cnr)

#undef QVR_CGEMM_BASELINE_MEMBERS_
#undef QVR_CGEMM_INNER_ARGS_
#undef QVR_CGEMM_COPY_B_ARGS_
#undef QVR_CGEMM_COPY_A_ARGS_
#undef QVR_CGEMM_ARGS_

}  // namespace qvr
