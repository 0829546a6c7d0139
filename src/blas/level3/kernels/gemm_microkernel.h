// Register-blocked real GEMM micro-kernels of the avx512, avx512m and avx2
// paths: C block (m x n, column-major, leading dimension ldc) gains (general
// member) or receives (beta-zero member, `_b0_`) the product of a packed A
// block and a packed B block.
//
//   m, n, k   read once through their pointers
//   alpha     never read; may be null (alpha is already in the packed panels)
//   pa, pb    packed A (row panels) and packed B (column panels)
//   c, ldc    element (0, 0) of the block; ldc by value, in elements
//
// Only the m x n elements of the block are written; the beta-zero members
// never read C. Panel layouts and the order of the arithmetic of each path
// are described in gemm_microkernel_generic.h.
#pragma once
#include "blas/level3/l3_paths.h"
#include "service/qvr_types.h"

namespace qvr {

#define QVR_GEMM_MICROKERNEL_DECLARE_(tag)                                                              \
    void QVR_L3_NAME(dgemm_kernel, tag)(const qvr_int *m, const qvr_int *n, const qvr_int *k,           \
                                        const double *alpha, const double *pa, const double *pb,        \
                                        double *c, qvr_int ldc);                                        \
    void QVR_L3_NAME(dgemm_kernel_b0, tag)(const qvr_int *m, const qvr_int *n, const qvr_int *k,        \
                                           const double *alpha, const double *pa, const double *pb,     \
                                           double *c, qvr_int ldc);                                     \
    void QVR_L3_NAME(sgemm_kernel, tag)(const qvr_int *m, const qvr_int *n, const qvr_int *k,           \
                                        const float *alpha, const float *pa, const float *pb, float *c, \
                                        qvr_int ldc);                                                   \
    void QVR_L3_NAME(sgemm_kernel_b0, tag)(const qvr_int *m, const qvr_int *n, const qvr_int *k,        \
                                           const float *alpha, const float *pa, const float *pb,        \
                                           float *c, qvr_int ldc);
QVR_L3_STRATEGY_PATHS(QVR_GEMM_MICROKERNEL_DECLARE_)

// The generic kernels under names of their own: the bits every hand-written
// kernel of the same path must give.
#define QVR_GEMM_MICROKERNEL_GENERIC_(tag)                                                                  \
    void QVR_L3_NAME(dgemm_kernel_generic, tag)(const qvr_int *m, const qvr_int *n, const qvr_int *k,       \
                                                const double *alpha, const double *pa, const double *pb,    \
                                                double *c, qvr_int ldc);                                    \
    void QVR_L3_NAME(dgemm_kernel_b0_generic, tag)(const qvr_int *m, const qvr_int *n, const qvr_int *k,    \
                                                   const double *alpha, const double *pa, const double *pb, \
                                                   double *c, qvr_int ldc);                                 \
    void QVR_L3_NAME(sgemm_kernel_generic, tag)(const qvr_int *m, const qvr_int *n, const qvr_int *k,       \
                                                const float *alpha, const float *pa, const float *pb,       \
                                                float *c, qvr_int ldc);                                     \
    void QVR_L3_NAME(sgemm_kernel_b0_generic, tag)(const qvr_int *m, const qvr_int *n, const qvr_int *k,    \
                                                   const float *alpha, const float *pa, const float *pb,    \
                                                   float *c, qvr_int ldc);
QVR_L3_STRATEGY_PATHS(QVR_GEMM_MICROKERNEL_GENERIC_)
#undef QVR_GEMM_MICROKERNEL_GENERIC_
#undef QVR_GEMM_MICROKERNEL_DECLARE_

// The single-real pair of the many-core path built on the four-step fused
// multiply-add: packed B in the grouped layout (column j's four values of a
// group of four k steps side by side; then a pair block and a single block for
// the last k mod 4 steps). Same results as sgemm_kernel[_b0]_avx512m on the
// same products.
void sgemm_kernel_4fmaps_avx512m(const qvr_int *m, const qvr_int *n, const qvr_int *k, const float *alpha,
                                 const float *pa, const float *pb, float *c, qvr_int ldc);
void sgemm_kernel_b0_4fmaps_avx512m(const qvr_int *m, const qvr_int *n, const qvr_int *k,
                                    const float *alpha, const float *pa, const float *pb, float *c,
                                    qvr_int ldc);
void sgemm_kernel_4fmaps_generic_avx512m(const qvr_int *m, const qvr_int *n, const qvr_int *k, const float *alpha,
                                         const float *pa, const float *pb, float *c, qvr_int ldc);
void sgemm_kernel_b0_4fmaps_generic_avx512m(const qvr_int *m, const qvr_int *n, const qvr_int *k,
                                            const float *alpha, const float *pa, const float *pb, float *c,
                                            qvr_int ldc);

}  // namespace qvr
