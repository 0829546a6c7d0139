// Double-precision GEMM of the baseline path (sse2) and of reproducible mode
// (cnr): the blocking drivers and the routines they are built from. All
// arguments by address, Fortran convention, 64-bit integers.
#pragma once
#include "service/qvr_types.h"

namespace qvr {

// C := alpha * op(A) * op(B) + beta * C.
#define QVR_DGEMM_ARGS_                                                                  \
    const char *transa, const char *transb, const qvr_int *m, const qvr_int *n,         \
        const qvr_int *k, const double *alpha, const double *a, const qvr_int *lda,     \
        const double *b, const qvr_int *ldb, const double *beta, double *c,             \
        const qvr_int *ldc

void dgemm_sse2(QVR_DGEMM_ARGS_);
void dgemm_cnr(QVR_DGEMM_ARGS_);

// Edge and fallback kernel: the whole product straight from the caller's
// arrays, no workspace. The cnr member never looks at an address.
void dgemm_unpacked_sse2(QVR_DGEMM_ARGS_);
void dgemm_unpacked_cnr(QVR_DGEMM_ARGS_);

// C := beta * C over an m by n block; beta equal to zero stores +0 without
// reading C.
void dgemm_scale_c_sse2(const qvr_int *m, const qvr_int *n, const double *beta, double *c,
                        const qvr_int *ldc);
void dgemm_scale_c_cnr(const qvr_int *m, const qvr_int *n, const double *beta, double *c,
                       const qvr_int *ldc);

// Packing into the layouts the inner kernel reads.
//   A: row pairs, entry p of pair t at dst[2 * kp * t + 2 * p .. + 1], times
//      alpha; kp = kc rounded up to 4, steps kc .. kp - 1 zero. An odd last
//      row is not packed.
//   B: groups of 12 columns (then one of 8 or 4), group q at dst[12 * kp * q],
//      step p of a group of width w at [p * w .. p * w + w - 1]; zero rows
//      up to kp. Columns beyond the last multiple of 4 are not packed.
// `src` is the address of op(X) at the block's first element.
void dgemm_pack_a_n_sse2(const qvr_int *rows, const qvr_int *kc, const double *src,
                         const qvr_int *lda, double *dst, const double *alpha);
void dgemm_pack_a_n_cnr(const qvr_int *rows, const qvr_int *kc, const double *src,
                        const qvr_int *lda, double *dst, const double *alpha);
void dgemm_pack_a_t_sse2(const qvr_int *rows, const qvr_int *kc, const double *src,
                         const qvr_int *lda, double *dst, const double *alpha);
void dgemm_pack_a_t_cnr(const qvr_int *rows, const qvr_int *kc, const double *src,
                        const qvr_int *lda, double *dst, const double *alpha);
void dgemm_pack_b_n_sse2(const qvr_int *kc, const qvr_int *cols, const double *src,
                         const qvr_int *ldb, double *dst);
void dgemm_pack_b_n_cnr(const qvr_int *kc, const qvr_int *cols, const double *src,
                        const qvr_int *ldb, double *dst);
void dgemm_pack_b_t_sse2(const qvr_int *kc, const qvr_int *cols, const double *src,
                         const qvr_int *ldb, double *dst);
void dgemm_pack_b_t_cnr(const qvr_int *kc, const qvr_int *cols, const double *src,
                        const qvr_int *ldb, double *dst);

// Inner kernel: C block += packed A * packed B. m even, n a multiple of 4,
// k a multiple of 4 with 4 <= k <= 128; `a` and `work` 16-byte aligned,
// `work` at least k * 12 * 16 bytes. `reserved` and `beta_pair` are not
// read. The k128 entries serve k = 128 only and give the same bits.
#define QVR_DGEMM_INNER_ARGS_                                                            \
    const qvr_int *m, const qvr_int *n, const qvr_int *k, const double *a,              \
        const double *b, const qvr_int *reserved, double *c, const qvr_int *ldc,        \
        double *work, const double *beta_pair

void dgemm_inner_sse2(QVR_DGEMM_INNER_ARGS_);
void dgemm_inner_k128_sse2(QVR_DGEMM_INNER_ARGS_);
void dgemm_inner_cnr(QVR_DGEMM_INNER_ARGS_);
void dgemm_inner_k128_cnr(QVR_DGEMM_INNER_ARGS_);

#undef QVR_DGEMM_ARGS_
#undef QVR_DGEMM_INNER_ARGS_

}  // namespace qvr
