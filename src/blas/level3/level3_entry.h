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

}  // namespace qvr
