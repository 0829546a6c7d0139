// Unpacked real GEMM kernels of the wide paths: sgemm_unpacked_avx512,
// sgemm_unpacked_avx512m, sgemm_unpacked_avx2 and dgemm_unpacked_avx2
// (dgemm_unpacked_avx512 and dgemm_unpacked_avx512m are declared in
// dgemm_unpacked_wide.h).
//
// C := alpha * op(A) * op(B) + beta * C straight on the caller's column-major
// arrays: no packing, no workspace, no call, no check. The Fortran-convention
// GEMM argument list, every argument by address; a transposition character
// other than "N" or "n" means transposed. They serve the entries for thin
// problems and the strategy layer's fallback when a block driver gets no
// workspace. Only the m by n block of C is written; C is not read where beta
// is zero.
//
// A not transposed (update form): per column pair, the beta pass on C (zeros
// without reading C for beta zero, nothing for beta one) and then the products
// A * (alpha * B) added into C chunk by chunk of K. A transposed (dot form):
// every element takes one finished sum s over K, stored as alpha * s rounded,
// then fused with beta * C (alpha * s alone, C not read, for beta zero); with
// k below 1 that is alpha * 0 + beta * C.
#pragma once
#include "service/qvr_types.h"

namespace qvr {

#define QVR_GEMM_UNPACKED_AVX_DECL_(name, T)                                                           \
    void name(const char *transa, const char *transb, const qvr_int *m, const qvr_int *n,              \
              const qvr_int *k, const T *alpha, const T *a, const qvr_int *lda, const T *b,            \
              const qvr_int *ldb, const T *beta, T *c, const qvr_int *ldc)

QVR_GEMM_UNPACKED_AVX_DECL_(sgemm_unpacked_avx512, float);
QVR_GEMM_UNPACKED_AVX_DECL_(sgemm_unpacked_avx512m, float);
QVR_GEMM_UNPACKED_AVX_DECL_(sgemm_unpacked_avx2, float);
QVR_GEMM_UNPACKED_AVX_DECL_(dgemm_unpacked_avx2, double);

#undef QVR_GEMM_UNPACKED_AVX_DECL_

}  // namespace qvr
