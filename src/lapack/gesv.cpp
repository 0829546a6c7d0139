// Linear systems A X = B: GESV through an LU factorisation with partial
// pivoting, POSV through a Cholesky factorisation of the triangle named by
// UPLO. The factorisation goes through the offload-aware entries, which
// decide per call whether it runs in an offload session; the solve runs only
// when the factorisation completed (INFO 0), so a singular matrix, a matrix
// that is not positive definite or a factorisation stopped through the
// progress hook leaves B as it was.
#include "lapack/factor_routes.h"
#include "lapack/lapack_internal.h"
#include "service/errors.h"

namespace qvr {
namespace {

void report(const char* name, qvr_int info) {
    const int32_t position = static_cast<int32_t>(-info);
    qvr_xerbla(name, &position, 6);
}

template <class T, class Factor, class Solve>
void gesv(const char* name, Factor factor, Solve solve, const qvr_int* n, const qvr_int* nrhs, T* a,
          const qvr_int* lda, qvr_int* ipiv, T* b, const qvr_int* ldb, qvr_int* info) {
    const qvr_int N = *n, floor_n = N > 1 ? N : 1;
    *info = 0;
    if (N < 0)
        *info = -1;
    else if (*nrhs < 0)
        *info = -2;
    else if (*lda < floor_n)
        *info = -4;
    else if (*ldb < floor_n)
        *info = -7;
    if (*info != 0) {
        report(name, *info);
        return;
    }
    *info = 0;
    factor(n, n, a, lda, ipiv, info);
    if (*info != 0) return;
    solve("No transpose", n, nrhs, a, lda, ipiv, b, ldb, info, 12);
}

template <class T, class Factor, class Solve>
void posv(const char* name, Factor factor, Solve solve, const char* uplo, const qvr_int* n, const qvr_int* nrhs, T* a,
          const qvr_int* lda, T* b, const qvr_int* ldb, qvr_int* info) {
    *info = 0;
    const bool upper = lsame(uplo, "U") != 0;
    const bool lower = lsame(uplo, "L") != 0;
    const qvr_int N = *n, floor_n = N > 1 ? N : 1;
    if (!upper && !lower)
        *info = -1;
    else if (N < 0)
        *info = -2;
    else if (*nrhs < 0)
        *info = -3;
    else if (*lda < floor_n)
        *info = -5;
    else if (*ldb < floor_n)
        *info = -7;
    if (*info != 0) {
        report(name, *info);
        return;
    }
    factor(uplo, n, a, lda, info, 1);
    if (*info != 0) return;
    solve(uplo, n, nrhs, a, lda, b, ldb, info, 1);
}

}  // namespace

void CGESV(const qvr_int* n, const qvr_int* nrhs, float* a, const qvr_int* lda, qvr_int* ipiv, float* b,
           const qvr_int* ldb, qvr_int* info) {
    gesv("CGESV ", cgetrf_offload_entry, CGETRS, n, nrhs, a, lda, ipiv, b, ldb, info);
}

void SGESV(const qvr_int* n, const qvr_int* nrhs, float* a, const qvr_int* lda, qvr_int* ipiv, float* b,
           const qvr_int* ldb, qvr_int* info) {
    gesv("SGESV ", sgetrf_offload_entry, SGETRS, n, nrhs, a, lda, ipiv, b, ldb, info);
}

void CPOSV(const char* uplo, const qvr_int* n, const qvr_int* nrhs, float* a, const qvr_int* lda, float* b,
           const qvr_int* ldb, qvr_int* info, qvr_len) {
    posv("CPOSV ", cpotrf_offload_entry, CPOTRS, uplo, n, nrhs, a, lda, b, ldb, info);
}

void SPOSV(const char* uplo, const qvr_int* n, const qvr_int* nrhs, float* a, const qvr_int* lda, float* b,
           const qvr_int* ldb, qvr_int* info, qvr_len) {
    posv("SPOSV ", spotrf_offload_entry, SPOTRS, uplo, n, nrhs, a, lda, b, ldb, info);
}

}  // namespace qvr
