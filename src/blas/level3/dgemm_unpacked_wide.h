// Unpacked double-precision GEMM kernels of the two AVX-512 paths:
// C := alpha * op(A) * op(B) + beta * C straight from the caller's arrays, no
// workspace, no packing, no call to any other routine. They serve the GEMM
// entries of their path for problems narrower than one register block of the
// strategy, and the strategy fallback when a block driver cannot get its
// workspace (so every size can arrive).
//
// Arguments, all by address, Fortran convention, 64-bit integers: transa,
// transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc. Only the first
// character of each option is read: "N" or "n" is the operand itself, every
// other character the transpose. Nothing is validated; m or n below 1 writes
// nothing and k below 0 acts as 0. Only the m by n block of C is read or
// written. The order of every sum is fixed per path (see the template header
// dgemm_unpacked_wide_impl.h).
#pragma once
#include "blas/level3/l3_paths.h"
#include "service/qvr_types.h"

namespace qvr {

void dgemm_unpacked_avx512(const char *transa, const char *transb, const qvr_int *m, const qvr_int *n,
                           const qvr_int *k, const double *alpha, const double *a, const qvr_int *lda,
                           const double *b, const qvr_int *ldb, const double *beta, double *c,
                           const qvr_int *ldc);

void dgemm_unpacked_avx512m(const char *transa, const char *transb, const qvr_int *m, const qvr_int *n,
                            const qvr_int *k, const double *alpha, const double *a, const qvr_int *lda,
                            const double *b, const qvr_int *ldb, const double *beta, double *c,
                            const qvr_int *ldc);

}  // namespace qvr
