// CGETRS, the complex single LU solve: systems of order and right-hand sides
// up to 8 go, before any test, to the per-path small kernels, which make the
// argument tests themselves; larger ones are tested here and solved with the
// row interchanges and two triangular solves (the one-vector solve for a
// single right-hand side), the caller's trans character passed on as it is.
// Like SGETRS it does not test U for singularity.
#include <cstdint>

#include "lapack/lapack_internal.h"
#include "service/errors.h"

namespace qvr {
namespace {

// One triangular solve with the nrhs columns of B.
void solve_c(const char* uplo, const char* trans, const char* diag, qvr_len trans_len, qvr_len diag_len,
             const qvr_int* n, const qvr_int* nrhs, const float* a, const qvr_int* lda, float* b, const qvr_int* ldb) {
    static constexpr float one[2] = {1.0f, 0.0f};
    static constexpr qvr_int inc = 1;
    if (*nrhs == 1)
        ctrsv_dispatch(uplo, trans, diag, n, a, lda, b, &inc, 5, trans_len, diag_len);
    else
        ctrsm_entry("Left", uplo, trans, diag, n, nrhs, one, a, lda, b, ldb, 4, 5, trans_len, diag_len);
}

}  // namespace

void CGETRS(const char* trans, const qvr_int* n, const qvr_int* nrhs, const float* a, const qvr_int* lda,
            const qvr_int* ipiv, float* b, const qvr_int* ldb, qvr_int* info, qvr_len) {
    if (*n <= 8 && *nrhs <= 8) {
        cgetrs_small_dispatch(trans, n, nrhs, a, lda, ipiv, b, ldb, info, 1);
        return;
    }
    *info = 0;
    const bool notran = lsame(trans, "N") != 0;
    const bool conjugate = lsame(trans, "C") != 0;
    const qvr_int least = *n > 1 ? *n : 1;
    if (!notran && !conjugate && !lsame(trans, "T"))
        *info = -1;
    else if (*n < 0)
        *info = -2;
    else if (*nrhs < 0)
        *info = -3;
    else if (*lda < least)
        *info = -5;
    else if (*ldb < least)
        *info = -8;
    if (*info != 0) {
        const int32_t position = static_cast<int32_t>(-*info);
        qvr_xerbla("CGETRS", &position, 6);
        return;
    }
    if (*n == 0 || *nrhs == 0) return;
    const qvr_int one = 1, minus_one = -1;
    if (notran) {
        claswp_entry(nrhs, b, ldb, &one, n, ipiv, &one);
        solve_c("Lower", "No transpose", "Unit", 12, 4, n, nrhs, a, lda, b, ldb);
        solve_c("Upper", "No transpose", "Non-unit", 12, 8, n, nrhs, a, lda, b, ldb);
        return;
    }
    solve_c("Upper", trans, "Non-unit", 1, 8, n, nrhs, a, lda, b, ldb);
    solve_c("Lower", trans, "Unit", 1, 4, n, nrhs, a, lda, b, ldb);
    claswp_entry(nrhs, b, ldb, &one, n, ipiv, &minus_one);
}

}  // namespace qvr
