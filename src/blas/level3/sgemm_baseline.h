// Single-precision GEMM of the baseline path (sse2) and of reproducible mode
// (cnr): the blocking drivers and the pieces they are built from. All
// arguments by address, Fortran convention, 64-bit integers.
#pragma once
#include "service/qvr_types.h"

namespace qvr {

#define QVR_SGEMM_ARGS_                                                                  \
    const char *transa, const char *transb, const qvr_int *m, const qvr_int *n,         \
        const qvr_int *k, const float *alpha, const float *a, const qvr_int *lda,       \
        const float *b, const qvr_int *ldb, const float *beta, float *c,                \
        const qvr_int *ldc

// C := alpha * op(A) * op(B) + beta * C.
void sgemm_sse2(QVR_SGEMM_ARGS_);
void sgemm_cnr(QVR_SGEMM_ARGS_);

// Edge and fallback kernel: the whole product on the caller's arrays, no
// workspace. The column forms (op(A) = A) apply beta, then add the products
// one at a time in increasing l onto C with the factors alpha * op(B); the
// dot forms store beta * C + alpha * s (alpha * s for beta == 0). The cnr
// member never looks at an address; the sse2 member peels C's columns (and
// B's columns in the TN form) to 16-byte boundaries, which regroups a few sums.
void sgemm_unpacked_sse2(QVR_SGEMM_ARGS_);
void sgemm_unpacked_cnr(QVR_SGEMM_ARGS_);

// Packing into the layouts the inner kernels read; kp = kc rounded up to 4,
// steps kc .. kp - 1 hold +0.
//   A: panels of 8 rows, panel t at dst[8 * kp * t], step q at [8q .. 8q + 7],
//      values alpha * op(A); the rows beyond the last multiple of 8 are not
//      packed.
//   B: panels of 4 columns, panel t at dst[4 * kp * t], step q at
//      [4q .. 4q + 3], values copied; the columns beyond the last multiple
//      of 4 are not packed.
// `src` is the address of op(X) at the block's first element.
void sgemm_pack_a_n_sse2(const qvr_int *rows, const qvr_int *kc, const float *src,
                         const qvr_int *lda, float *dst, const float *alpha);
void sgemm_pack_a_n_cnr(const qvr_int *rows, const qvr_int *kc, const float *src,
                        const qvr_int *lda, float *dst, const float *alpha);
void sgemm_pack_a_t_sse2(const qvr_int *rows, const qvr_int *kc, const float *src,
                         const qvr_int *lda, float *dst, const float *alpha);
void sgemm_pack_a_t_cnr(const qvr_int *rows, const qvr_int *kc, const float *src,
                        const qvr_int *lda, float *dst, const float *alpha);
void sgemm_pack_b_n_sse2(const qvr_int *kc, const qvr_int *cols, const float *src,
                         const qvr_int *ldb, float *dst);
void sgemm_pack_b_n_cnr(const qvr_int *kc, const qvr_int *cols, const float *src,
                        const qvr_int *ldb, float *dst);
void sgemm_pack_b_t_sse2(const qvr_int *kc, const qvr_int *cols, const float *src,
                         const qvr_int *ldb, float *dst);
void sgemm_pack_b_t_cnr(const qvr_int *kc, const qvr_int *cols, const float *src,
                        const qvr_int *ldb, float *dst);

// C := beta * C (one multiplication per element) and C := +0 (C not read)
// over an m by n block.
void sgemm_mul_c_sse2(const qvr_int *m, const qvr_int *n, const float *beta, float *c,
                      const qvr_int *ldc);
void sgemm_mul_c_cnr(const qvr_int *m, const qvr_int *n, const float *beta, float *c,
                     const qvr_int *ldc);
void sgemm_zero_c_sse2(const qvr_int *m, const qvr_int *n, float *c, const qvr_int *ldc);
void sgemm_zero_c_cnr(const qvr_int *m, const qvr_int *n, float *c, const qvr_int *ldc);

// Inner kernels on a packed A block (mb rows, a multiple of 8, 16-byte
// aligned) and a packed B block (nb columns, a multiple of 4), inner length
// kk (a multiple of 4, 4 to 112; v4 always runs 112). For each element
// s = sum over q of b(q, j) * a(i, q), from +0 in increasing q, every product
// rounded; then
//   v1: c := s + c * beta (beta from `beta4`, four copies, 16-byte aligned)
//   v2: c := s (C not read)
//   v3, v4: c := s + c
// `scratch` (16-byte aligned, kk * 64 bytes) holds the broadcast B panel;
// `kblock` is not read.
#define QVR_SGEMM_INNER_ARGS_                                                            \
    const qvr_int *mb, const qvr_int *nb, const qvr_int *kk, const float *a,             \
        const float *b, const qvr_int *kblock, float *c, const qvr_int *ldc,             \
        float *scratch, const float *beta4

void sgemm_inner_v1_sse2(QVR_SGEMM_INNER_ARGS_);
void sgemm_inner_v2_sse2(QVR_SGEMM_INNER_ARGS_);
void sgemm_inner_v3_sse2(QVR_SGEMM_INNER_ARGS_);
void sgemm_inner_v4_sse2(QVR_SGEMM_INNER_ARGS_);
void sgemm_inner_v1_cnr(QVR_SGEMM_INNER_ARGS_);
void sgemm_inner_v2_cnr(QVR_SGEMM_INNER_ARGS_);
void sgemm_inner_v3_cnr(QVR_SGEMM_INNER_ARGS_);
void sgemm_inner_v4_cnr(QVR_SGEMM_INNER_ARGS_);

#undef QVR_SGEMM_ARGS_
#undef QVR_SGEMM_INNER_ARGS_

}  // namespace qvr
