// The routines that the packing real GEMM drivers of the baseline path (sse2)
// and of reproducible mode (cnr) are built from, single and double precision
// (the drivers sgemm_<tag> and dgemm_<tag> themselves are dispatched members,
// declared in level3_dispatch.h). All arguments by address, Fortran
// convention, 64-bit integers. The sse2 and cnr members of a routine come from
// one source; those whose arithmetic could depend on an address (unpacked
// kernel, C scaling) never look at one in their cnr member.
//
// Unpacked kernel <p>gemm_unpacked_<tag>: C := alpha * op(A) * op(B) + beta * C
// straight from the caller's arrays, no workspace; the drivers' kernel for the
// rows below the packed blocks and for a product too small to pack or without
// a workspace.
//
// C scaling: dgemm_scale_c_<tag> C := beta * C over an m by n block, +0
// without reading C for beta zero; sgemm_mul_c_<tag> C := beta * C (one
// multiplication per element) and sgemm_zero_c_<tag> C := +0 (C not read).
//
// Packing into the layouts the inner kernels read, kp = kc rounded up to 4,
// steps kc .. kp - 1 holding +0; `src` is the address of op(X) at the block's
// first element; A values are alpha * op(A), B values copied.
//   S, A: panels of 8 rows, panel t at dst[8 * kp * t], step q at [8q .. 8q + 7];
//         the rows beyond the last multiple of 8 are not packed.
//   S, B: panels of 4 columns, panel t at dst[4 * kp * t], step q at
//         [4q .. 4q + 3]; the columns beyond the last multiple of 4 are not packed.
//   D, A: row pairs, pair t at dst[2 * kp * t], step p at [2p .. 2p + 1]; an
//         odd last row is not packed.
//   D, B: groups of 12 columns (then one of 8 or 4), group q at dst[12 * kp * q],
//         step p of a group of width w at [p * w .. p * w + w - 1]; the columns
//         beyond the last multiple of 4 are not packed.
//
// Inner kernels on a packed A block (mb rows, 16-byte aligned) and a packed B
// panel (nb columns, a multiple of 4) of depth kk (a multiple of 4). For each
// element s = sum over q of b(q, j) * a(i, q), from +0 in increasing q, every
// product rounded; then
//   sgemm_inner_v1: c := s + c * beta (beta from `beta_copies`, four copies,
//                   16-byte aligned)
//   sgemm_inner_v2: c := s (C not read)
//   sgemm_inner_v3, sgemm_inner_v4, dgemm_inner, dgemm_inner_k128: c := s + c
// S: mb a multiple of 8, kk 4 to 112 (v4 always runs 112), `scratch` kk * 64
// bytes for the broadcast B panel. D: mb even, kk 4 to 128 (dgemm_inner_k128
// serves kk = 128 only and gives the same bits as dgemm_inner), `scratch` kk
// * 192 bytes for the duplicated B sliver. `unread` and, but for v1,
// `beta_copies` are not read.
#pragma once
#include "service/qvr_types.h"

namespace qvr {

#define QVR_GEMM_ARGS_(T)                                                                              \
    const char *transa, const char *transb, const qvr_int *m, const qvr_int *n, const qvr_int *k,      \
        const T *alpha, const T *a, const qvr_int *lda, const T *b, const qvr_int *ldb, const T *beta, \
        T *c, const qvr_int *ldc
#define QVR_GEMM_PACK_A_ARGS_(T) \
    const qvr_int *rows, const qvr_int *kc, const T *src, const qvr_int *lda, T *dst, const T *alpha
#define QVR_GEMM_PACK_B_ARGS_(T) const qvr_int *kc, const qvr_int *cols, const T *src, const qvr_int *ldb, T *dst
#define QVR_GEMM_INNER_ARGS_(T)                                                                         \
    const qvr_int *mb, const qvr_int *nb, const qvr_int *kk, const T *a, const T *b, const qvr_int *unread, \
        T *c, const qvr_int *ldc, T *scratch, const T *beta_copies

#define QVR_GEMM_BASELINE_MEMBERS_(tag)                                                              \
    void sgemm_unpacked_##tag(QVR_GEMM_ARGS_(float));                                                \
    void sgemm_mul_c_##tag(const qvr_int *m, const qvr_int *n, const float *beta, float *c,          \
                           const qvr_int *ldc);                                                      \
    void sgemm_zero_c_##tag(const qvr_int *m, const qvr_int *n, float *c, const qvr_int *ldc);       \
    void sgemm_pack_a_n_##tag(QVR_GEMM_PACK_A_ARGS_(float));                                         \
    void sgemm_pack_a_t_##tag(QVR_GEMM_PACK_A_ARGS_(float));                                         \
    void sgemm_pack_b_n_##tag(QVR_GEMM_PACK_B_ARGS_(float));                                         \
    void sgemm_pack_b_t_##tag(QVR_GEMM_PACK_B_ARGS_(float));                                         \
    void sgemm_inner_v1_##tag(QVR_GEMM_INNER_ARGS_(float));                                          \
    void sgemm_inner_v2_##tag(QVR_GEMM_INNER_ARGS_(float));                                          \
    void sgemm_inner_v3_##tag(QVR_GEMM_INNER_ARGS_(float));                                          \
    void sgemm_inner_v4_##tag(QVR_GEMM_INNER_ARGS_(float));                                          \
    void dgemm_unpacked_##tag(QVR_GEMM_ARGS_(double));                                               \
    void dgemm_scale_c_##tag(const qvr_int *m, const qvr_int *n, const double *beta, double *c,      \
                             const qvr_int *ldc);                                                    \
    void dgemm_pack_a_n_##tag(QVR_GEMM_PACK_A_ARGS_(double));                                        \
    void dgemm_pack_a_t_##tag(QVR_GEMM_PACK_A_ARGS_(double));                                        \
    void dgemm_pack_b_n_##tag(QVR_GEMM_PACK_B_ARGS_(double));                                        \
    void dgemm_pack_b_t_##tag(QVR_GEMM_PACK_B_ARGS_(double));                                        \
    void dgemm_inner_##tag(QVR_GEMM_INNER_ARGS_(double));                                            \
    void dgemm_inner_k128_##tag(QVR_GEMM_INNER_ARGS_(double));

QVR_GEMM_BASELINE_MEMBERS_(sse2)
QVR_GEMM_BASELINE_MEMBERS_(cnr)

#undef QVR_GEMM_BASELINE_MEMBERS_
#undef QVR_GEMM_INNER_ARGS_
#undef QVR_GEMM_PACK_B_ARGS_
#undef QVR_GEMM_PACK_A_ARGS_
#undef QVR_GEMM_ARGS_

}  // namespace qvr
