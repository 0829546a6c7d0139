// Panel packers and scale-C kernels of the real GEMM strategy layer on the
// avx512, avx512m and avx2 paths.
//
// Packers (k, e, src, ld, scalar, dst, unused): pack the k x e piece of a
// source block, every element multiplied by *scalar (one rounded product),
// into panels from dst on: panels of the full width W while at least W
// columns remain, then one panel for each power of two below W that makes up
// the rest, largest first. The panel that starts at column j0 begins j0*k
// elements after dst; nothing is written past k*e elements.
//   a_n, b_t  copying kind:     x(kk, j) = src[j + kk*ld]
//   a_t, b_n  transposing kind: x(kk, j) = src[kk + j*ld]
// Inside a panel of width w each step kk holds its w elements together, except
// in the two 4FMAPS B packers of the single-real many-core path, which keep
// the steps in groups of 4, then 2, then 1, column by column inside a group.
// The seventh argument is never read (the plain pack callbacks pass the
// packed descriptor's ld field, the triangular ones 0).
//
// The packers are also known under the names of the copy routines that the
// pack callbacks call: dl3_pack_<r>_<o>_<tag> is dgemm_copy_<r>_<o>_<tag>, and
// sl3_pack_<r>_<o>[_4fmaps]_<tag> is sgemm_pack_<r>_<o>[_4fmaps]_<tag>.
//
// Scale-C kernels (m, n, beta, c, ldc): C := beta*C over the m x n
// column-major block, one rounded product per element; a beta equal to zero
// (+0 or -0) stores +0 without reading C.
#pragma once
#include "blas/level3/l3_paths.h"
#include "service/qvr_types.h"

namespace qvr {

#define QVR_GEMM_COPY_DECLARE_(p, S, tag)                                                                       \
    void QVR_L3_NAME(p##l3_pack_a_n, tag)(const qvr_int* k, const qvr_int* e, const S* src, const qvr_int* ld,   \
                                          const S* scalar, S* dst, const void* unused);                          \
    void QVR_L3_NAME(p##l3_pack_a_t, tag)(const qvr_int* k, const qvr_int* e, const S* src, const qvr_int* ld,   \
                                          const S* scalar, S* dst, const void* unused);                          \
    void QVR_L3_NAME(p##l3_pack_b_n, tag)(const qvr_int* k, const qvr_int* e, const S* src, const qvr_int* ld,   \
                                          const S* scalar, S* dst, const void* unused);                          \
    void QVR_L3_NAME(p##l3_pack_b_t, tag)(const qvr_int* k, const qvr_int* e, const S* src, const qvr_int* ld,   \
                                          const S* scalar, S* dst, const void* unused);
#define QVR_GEMM_COPY_DECLARE_TAG_(tag) QVR_GEMM_COPY_DECLARE_(d, double, tag) QVR_GEMM_COPY_DECLARE_(s, float, tag)
QVR_L3_STRATEGY_PATHS(QVR_GEMM_COPY_DECLARE_TAG_)
#undef QVR_GEMM_COPY_DECLARE_TAG_
#undef QVR_GEMM_COPY_DECLARE_

// The B packers of the 4FMAPS kernel set (grouped steps), many-core path only.
void sl3_pack_b_n_4fmaps_avx512m(const qvr_int* k, const qvr_int* e, const float* src, const qvr_int* ld,
                                 const float* scalar, float* dst, const void* unused);
void sl3_pack_b_t_4fmaps_avx512m(const qvr_int* k, const qvr_int* e, const float* src, const qvr_int* ld,
                                 const float* scalar, float* dst, const void* unused);

// Scale-C kernels: double real on the three paths, single real on the two
// AVX-512 paths (the single-real AVX2 strategy scales C through its own
// matrix-scaling routine).
void dl3_scale_c_kernel_avx512(const qvr_int* m, const qvr_int* n, const double* beta, double* c, const qvr_int* ldc);
void dl3_scale_c_kernel_avx512m(const qvr_int* m, const qvr_int* n, const double* beta, double* c, const qvr_int* ldc);
void dl3_scale_c_kernel_avx2(const qvr_int* m, const qvr_int* n, const double* beta, double* c, const qvr_int* ldc);
void sl3_scale_c_kernel_avx512(const qvr_int* m, const qvr_int* n, const float* beta, float* c, const qvr_int* ldc);
void sl3_scale_c_kernel_avx512m(const qvr_int* m, const qvr_int* n, const float* beta, float* c, const qvr_int* ldc);

}  // namespace qvr
