// Narrow and fixed-shape real GEMM kernels of the AVX-512 and AVX2 paths. They
// work straight on the caller's column-major arrays (no packing, no workspace,
// no call to any other routine) and complete the call: C := alpha * op(A) *
// op(B) + beta * C for their one shape. Every argument is passed by address,
// integers are 64-bit; nothing is validated (the GEMM entries choose them only
// for the shapes below). Only the m by n block of C is read or written, and no
// element of A or B outside the operands' used rows and columns is read.
//
// Two-column kernels, transa "N", transb "N", n = 2 (n is not read), m >= 1,
// k >= 1: rank-4 passes over k, outermost; element (i, j) is the chain
//   c = beta * C(i, j) (or +0 when beta compares equal to zero, C not read),
//   c = fma(A(i, l), alpha * B(l, j), c) for l = 0 .. k-1.
//   dgemm_narrow_nn_<tag>        selector: (m, n, k, alpha, a, lda, b, ldb, beta, c, ldc)
//   dgemm_narrow_nn_beta_<tag>   general-beta body: the selector's list without n
//   dgemm_narrow_nn_beta0_<tag>  beta-zero body: the same; reads neither beta nor C
//
// Transposed-A dot-product kernels, transa "T", transb "N", n >= 2 (the
// entries pass 2..3, 2..7 or 2..15), m >= 1, k >= 1: the selector cuts the n
// columns into groups of two and three and calls a body per group (ncols 2 or
// 3, b and c at the group's first column). Element (i, j) is a lane-split dot
// product of column i of A with column j of B (8 double or 16 single lanes,
// lane p summing the indices congruent to p in increasing order with one fma
// each), reduced by a fixed tree, then
//   general beta: C(i, j) = fma(alpha, s, beta * C(i, j))
//   beta zero:    C(i, j) = fma(alpha, s, +0), C not read.
//   <p>gemm_narrow_tn_<tag>        selector: (m, n, k, alpha, a, lda, b, ldb, beta, c, ldc)
//   <p>gemm_narrow_tn_body1_<tag>  general-beta body: (m, ncols, k, alpha, a, lda, b, ldb, beta, c, ldc)
//   <p>gemm_narrow_tn_body2_<tag>  beta-zero body, the same list
//
// Fixed 6 by 6 kernels of the AVX2 path, transa "N", transb "N", m = 6, k = 6,
// any n >= 1; the thirteen GEMM arguments, of which transa, transb, m and k are
// not read (nor beta by the beta-zero kernels). A column in the groups of four
// sums its six products as (A4 b4 -> A2 b2 -> A0 b0) + (A5 b5 -> A3 b3 -> A1 b1);
// one of the last n mod 4 columns as ((A4 b4 + A1 b1) + (A5 b5 + A3 b3)) +
// (A2 b2 + A0 b0), each pair a rounded product of the first term and one fma of
// the second. Store: fma(acc, alpha, beta * C) or alpha * acc (beta zero).
//   <p>gemm_fixed_small_avx2, <p>gemm_fixed_small_beta0_avx2
#pragma once
#include "service/qvr_types.h"

namespace qvr {

#define QVR_NARROW_NN_DECL_(tag)                                                                              \
    void dgemm_narrow_nn_##tag(const qvr_int* m, const qvr_int* n, const qvr_int* k, const double* alpha,      \
                               const double* a, const qvr_int* lda, const double* b, const qvr_int* ldb,       \
                               const double* beta, double* c, const qvr_int* ldc);                             \
    void dgemm_narrow_nn_beta_##tag(const qvr_int* m, const qvr_int* k, const double* alpha, const double* a,  \
                                    const qvr_int* lda, const double* b, const qvr_int* ldb,                   \
                                    const double* beta, double* c, const qvr_int* ldc);                        \
    void dgemm_narrow_nn_beta0_##tag(const qvr_int* m, const qvr_int* k, const double* alpha, const double* a, \
                                     const qvr_int* lda, const double* b, const qvr_int* ldb,                  \
                                     const double* beta, double* c, const qvr_int* ldc);

#define QVR_NARROW_TN_DECL_(S, p, tag)                                                                          \
    void p##gemm_narrow_tn_##tag(const qvr_int* m, const qvr_int* n, const qvr_int* k, const S* alpha,         \
                                 const S* a, const qvr_int* lda, const S* b, const qvr_int* ldb, const S* beta, \
                                 S* c, const qvr_int* ldc);                                                     \
    void p##gemm_narrow_tn_body1_##tag(const qvr_int* m, const qvr_int* ncols, const qvr_int* k,                \
                                       const S* alpha, const S* a, const qvr_int* lda, const S* b,              \
                                       const qvr_int* ldb, const S* beta, S* c, const qvr_int* ldc);            \
    void p##gemm_narrow_tn_body2_##tag(const qvr_int* m, const qvr_int* ncols, const qvr_int* k,                \
                                       const S* alpha, const S* a, const qvr_int* lda, const S* b,              \
                                       const qvr_int* ldb, const S* beta, S* c, const qvr_int* ldc);

#define QVR_FIXED_SMALL_DECL_(S, name)                                                                     \
    void name(const char* transa, const char* transb, const qvr_int* m, const qvr_int* n, const qvr_int* k, \
              const S* alpha, const S* a, const qvr_int* lda, const S* b, const qvr_int* ldb, const S* beta, \
              S* c, const qvr_int* ldc);

QVR_NARROW_NN_DECL_(avx512)
QVR_NARROW_NN_DECL_(avx512m)
QVR_NARROW_TN_DECL_(double, d, avx512)
QVR_NARROW_TN_DECL_(double, d, avx512m)
QVR_NARROW_TN_DECL_(float, s, avx512)
QVR_NARROW_TN_DECL_(float, s, avx512m)
QVR_FIXED_SMALL_DECL_(double, dgemm_fixed_small_avx2)
QVR_FIXED_SMALL_DECL_(double, dgemm_fixed_small_beta0_avx2)
QVR_FIXED_SMALL_DECL_(float, sgemm_fixed_small_avx2)
QVR_FIXED_SMALL_DECL_(float, sgemm_fixed_small_beta0_avx2)

#undef QVR_NARROW_NN_DECL_
#undef QVR_NARROW_TN_DECL_
#undef QVR_FIXED_SMALL_DECL_

}  // namespace qvr
