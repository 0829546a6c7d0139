// Routing stubs of the level-3 routines that the LAPACK layer calls, in the
// internal convention (integers 64-bit by address, scalars by address, option
// strings by address with their lengths last). A stub returns at once for an
// empty problem and otherwise calls the routine's dispatcher; it checks no
// argument. The interface layer's routing stubs include these.
#pragma once
#include "blas/level3/level3_dispatch.h"
#include "service/qvr_types.h"

namespace qvr {

// B := alpha * inv(op(A)) * B (side L) or alpha * B * inv(op(A)) (side R),
// A triangular; m < 1 or n < 1 does nothing. The lengths are passed on.
inline void strsm_entry(const char* side, const char* uplo, const char* transa, const char* diag, const qvr_int* m,
                        const qvr_int* n, const float* alpha, const float* a, const qvr_int* lda, float* b,
                        const qvr_int* ldb, qvr_len side_len, qvr_len uplo_len, qvr_len transa_len,
                        qvr_len diag_len) {
    if (*m < 1 || *n < 1) return;
    strsm_dispatch(side, uplo, transa, diag, m, n, alpha, a, lda, b, ldb, side_len, uplo_len, transa_len, diag_len);
}
// The same for complex single data (alpha one complex value); transa "C" is
// the conjugate transpose.
inline void ctrsm_entry(const char* side, const char* uplo, const char* transa, const char* diag, const qvr_int* m,
                        const qvr_int* n, const float* alpha, const float* a, const qvr_int* lda, float* b,
                        const qvr_int* ldb, qvr_len side_len, qvr_len uplo_len, qvr_len transa_len,
                        qvr_len diag_len) {
    if (*m < 1 || *n < 1) return;
    ctrsm_dispatch(side, uplo, transa, diag, m, n, alpha, a, lda, b, ldb, side_len, uplo_len, transa_len, diag_len);
}

// C := alpha * op(A) * op(A)^T + beta * C on the triangle uplo of C (SSYRK),
// or with the conjugate transpose (CHERK); alpha and beta are real in both.
// Nothing to do for n < 1, or when beta is one and the product is empty or
// scaled by zero (exact comparisons: a NaN never matches).
inline void ssyrk_entry(const char* uplo, const char* trans, const qvr_int* n, const qvr_int* k, const float* alpha,
                        const float* a, const qvr_int* lda, const float* beta, float* c, const qvr_int* ldc,
                        qvr_len uplo_len, qvr_len trans_len) {
    if (*n < 1 || (*beta == 1.0f && (*alpha == 0.0f || *k < 1))) return;
    ssyrk_dispatch(uplo, trans, n, k, alpha, a, lda, beta, c, ldc, uplo_len, trans_len);
}
inline void cherk_entry(const char* uplo, const char* trans, const qvr_int* n, const qvr_int* k, const float* alpha,
                        const float* a, const qvr_int* lda, const float* beta, float* c, const qvr_int* ldc,
                        qvr_len uplo_len, qvr_len trans_len) {
    if (*n < 1 || (*beta == 1.0f && (*alpha == 0.0f || *k < 1))) return;
    cherk_dispatch(uplo, trans, n, k, alpha, a, lda, beta, c, ldc, uplo_len, trans_len);
}

// The double triangular solve with many right-hand sides (same arguments as
// strsm_entry); m < 1 or n < 1 does nothing, not even choose a code path.
inline void dtrsm_entry(const char* side, const char* uplo, const char* transa, const char* diag, const qvr_int* m,
                        const qvr_int* n, const double* alpha, const double* a, const qvr_int* lda, double* b,
                        const qvr_int* ldb, qvr_len side_len, qvr_len uplo_len, qvr_len transa_len,
                        qvr_len diag_len) {
    if (*m < 1 || *n < 1) return;
    dtrsm_dispatch(side, uplo, transa, diag, m, n, alpha, a, lda, b, ldb, side_len, uplo_len, transa_len, diag_len);
}

// B := alpha * op(A) * B (side L) or alpha * B * op(A) (side R), A triangular;
// m < 1 or n < 1 does nothing, not even choose a code path. Defined with the
// LAPACK layer's routing stubs, in front of the TRMM dispatchers.
void strmm_entry(const char* side, const char* uplo, const char* transa, const char* diag, const qvr_int* m,
                 const qvr_int* n, const float* alpha, const float* a, const qvr_int* lda, float* b,
                 const qvr_int* ldb, qvr_len side_len, qvr_len uplo_len, qvr_len transa_len, qvr_len diag_len);
void dtrmm_entry(const char* side, const char* uplo, const char* transa, const char* diag, const qvr_int* m,
                 const qvr_int* n, const double* alpha, const double* a, const qvr_int* lda, double* b,
                 const qvr_int* ldb, qvr_len side_len, qvr_len uplo_len, qvr_len transa_len, qvr_len diag_len);
void ctrmm_entry(const char* side, const char* uplo, const char* transa, const char* diag, const qvr_int* m,
                 const qvr_int* n, const float* alpha, const float* a, const qvr_int* lda, float* b,
                 const qvr_int* ldb, qvr_len side_len, qvr_len uplo_len, qvr_len transa_len, qvr_len diag_len);

}  // namespace qvr
