// Solves with the factors of an earlier factorisation: SGETRS with the LU
// factors and pivots of a single real matrix, CPOTRS and SPOTRS with a
// Cholesky factor. None of them tests the factor for singularity: a zero on
// its diagonal gives non-finite entries in X and no info code.
#include <cstdint>

#include "lapack/lapack_internal.h"
#include "service/errors.h"

namespace qvr {
namespace {

inline qvr_int max1(qvr_int v) { return v > 1 ? v : 1; }

inline void report(const char* name, qvr_int info) {
    const int32_t position = static_cast<int32_t>(-info);
    qvr_xerbla(name, &position, 6);
}

// One triangular solve with the nrhs columns of B: the one-vector solve for
// a single right-hand side, the many-right-hand-side solve otherwise.
inline void solve_s(const char* uplo, const char* trans, const char* diag, qvr_len trans_len, qvr_len diag_len,
                    const qvr_int* n, const qvr_int* nrhs, const float* a, const qvr_int* lda, float* b,
                    const qvr_int* ldb) {
    static constexpr float one = 1.0f;
    static constexpr qvr_int inc = 1;
    if (*nrhs == 1) strsv_dispatch(uplo, trans, diag, n, a, lda, b, &inc, 5, trans_len, diag_len);
    else strsm_entry("Left", uplo, trans, diag, n, nrhs, &one, a, lda, b, ldb, 4, 5, trans_len, diag_len);
}

}  // namespace

void SGETRS(const char* trans, const qvr_int* n, const qvr_int* nrhs, const float* a, const qvr_int* lda,
            const qvr_int* ipiv, float* b, const qvr_int* ldb, qvr_int* info, qvr_len) {
    if (*n <= 8 && *nrhs <= 8) {
        sgetrs_small_dispatch(trans, n, nrhs, a, lda, ipiv, b, ldb, info, 1);
        return;
    }
    *info = 0;
    const bool notran = lsame(trans, "N") != 0;
    if (!notran && !lsame(trans, "T") && !lsame(trans, "C")) *info = -1;
    else if (*n < 0) *info = -2;
    else if (*nrhs < 0) *info = -3;
    else if (*lda < max1(*n)) *info = -5;
    else if (*ldb < max1(*n)) *info = -8;
    if (*info != 0) {
        report("SGETRS", *info);
        return;
    }
    if (*n == 0 || *nrhs == 0) return;
    const qvr_int one = 1, minus_one = -1;
    if (notran) {
        slaswp_entry(nrhs, b, ldb, &one, n, ipiv, &one);
        solve_s("Lower", "No transpose", "Unit", 12, 4, n, nrhs, a, lda, b, ldb);
        solve_s("Upper", "No transpose", "Non-unit", 12, 8, n, nrhs, a, lda, b, ldb);
    } else {
        solve_s("Upper", "Transpose", "Non-unit", 9, 8, n, nrhs, a, lda, b, ldb);
        solve_s("Lower", "Transpose", "Unit", 9, 4, n, nrhs, a, lda, b, ldb);
        slaswp_entry(nrhs, b, ldb, &one, n, ipiv, &minus_one);
    }
}

namespace {

template <class Trsm>
void potrs(const char* name, const char* conj_trans, qvr_len conj_len, const float* one, Trsm trsm, const char* uplo,
           const qvr_int* n, const qvr_int* nrhs, const float* a, const qvr_int* lda, float* b, const qvr_int* ldb,
           qvr_int* info) {
    *info = 0;
    const bool upper = lsame(uplo, "U") != 0;
    if (!upper && !lsame(uplo, "L")) *info = -1;
    else if (*n < 0) *info = -2;
    else if (*nrhs < 0) *info = -3;
    else if (*lda < max1(*n)) *info = -5;
    else if (*ldb < max1(*n)) *info = -7;
    if (*info != 0) {
        report(name, *info);
        return;
    }
    if (*n == 0 || *nrhs == 0) return;
    if (upper) {
        trsm("Left", "Upper", conj_trans, "Non-unit", n, nrhs, one, a, lda, b, ldb, 4, 5, conj_len, 8);
        trsm("Left", "Upper", "No transpose", "Non-unit", n, nrhs, one, a, lda, b, ldb, 4, 5, 12, 8);
    } else {
        trsm("Left", "Lower", "No transpose", "Non-unit", n, nrhs, one, a, lda, b, ldb, 4, 5, 12, 8);
        trsm("Left", "Lower", conj_trans, "Non-unit", n, nrhs, one, a, lda, b, ldb, 4, 5, conj_len, 8);
    }
}

}  // namespace

void CPOTRS(const char* uplo, const qvr_int* n, const qvr_int* nrhs, const float* a, const qvr_int* lda, float* b,
            const qvr_int* ldb, qvr_int* info, qvr_len) {
    static constexpr float one[2] = {1.0f, 0.0f};
    potrs("CPOTRS", "Conjugate transpose", 19, one, ctrsm_entry, uplo, n, nrhs, a, lda, b, ldb, info);
}
void SPOTRS(const char* uplo, const qvr_int* n, const qvr_int* nrhs, const float* a, const qvr_int* lda, float* b,
            const qvr_int* ldb, qvr_int* info, qvr_len) {
    static constexpr float one[2] = {1.0f, 0.0f};
    potrs("SPOTRS", "Transpose", 9, one, strsm_entry, uplo, n, nrhs, a, lda, b, ldb, info);
}

}  // namespace qvr
