// The internal routines of the LAPACK layer and what it calls below itself.
//
// Convention: every integer is a 64-bit signed value passed by address,
// every scalar by address, complex single data as interleaved (real,
// imaginary) float pairs, matrices column-major with a leading dimension;
// option strings by address, their lengths by value after all other
// arguments. Routines with a name in capitals keep the argument lists of the
// published LAPACK routine of that name.
#pragma once
#include <cstdint>

#include "blas/level1/level1_dispatch.h"
#include "blas/level2/level2_dispatch.h"
#include "blas/level3/level3_dispatch.h"
#include "blas/level3/level3_entry.h"
#include "dispatch/factor_stubs.h"
#include "lapack/lapack_dispatch.h"
#include "service/qvr_types.h"

namespace qvr {

// ---------------------------------------------------------------------------
// Tuning questions.

// The block-size and tuning query (ILAENV's numbering of the questions).
qvr_int lapack_block_size_query(const qvr_int* ispec, const char* name, const char* opts, const qvr_int* n1,
                                const qvr_int* n2, const qvr_int* n3, const qvr_int* n4, qvr_len name_len,
                                qvr_len opts_len);
// The multishift QR parameters (ispec 12 to 16; only ispec, ilo and ihi are read).
qvr_int lapack_iparmq(const qvr_int* ispec, const char* name, const char* opts, const qvr_int* n,
                      const qvr_int* ilo, const qvr_int* ihi, const qvr_int* lwork, qvr_len name_len,
                      qvr_len opts_len);
// The block sizes of the symmetric-definite reduction names ("SSYGST", "DSYGST", "CHEGST", "ZHEGST").
qvr_int lapack_block_size_table(const qvr_int* ispec, const char* name, const char* opts, const qvr_int* n1,
                                const qvr_int* n2, const qvr_int* n3, const qvr_int* n4, qvr_len name_len,
                                qvr_len opts_len);
// Block sizes of the triangular inversion and of the GETRI drivers (one rule).
qvr_int trtri_block_size(const qvr_int* ispec, const char* name, const char* opts, const qvr_int* n,
                         const qvr_int* threads, const qvr_int* size3, const qvr_int* size4, qvr_len name_len,
                         qvr_len opts_len);
qvr_int getri_block_size(const qvr_int* ispec, const char* name, const char* opts, const qvr_int* n,
                         const qvr_int* threads, const qvr_int* size3, const qvr_int* size4, qvr_len name_len,
                         qvr_len opts_len);

// ---------------------------------------------------------------------------
// Progress hook of the blocked factorisations.

// (thread, step, stage name, stage length) -> 0 go on, anything else stop.
using lapack_progress_fn = int32_t (*)(const int32_t* thread, const int32_t* step, const char* stage,
                                       qvr_len stage_len);
// Calls the installed callback (0 when none is installed).
int32_t lapack_progress(const int32_t* thread, const int32_t* step, const char* stage, qvr_len stage_len);
// Installs fn when no callback is installed yet.
void lapack_progress_set_default(lapack_progress_fn fn);

// ---------------------------------------------------------------------------
// Blocked factorisations: thread and step are what they report to the
// progress hook; the result is 0, or 1 when the hook asked them to stop.

qvr_int DGETRF(const qvr_int* m, const qvr_int* n, double* a, const qvr_int* lda, qvr_int* ipiv, qvr_int* info,
               const qvr_int* thread, const qvr_int* step);
qvr_int CGETRF(const qvr_int* m, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* ipiv, qvr_int* info,
               const qvr_int* thread, const qvr_int* step);
qvr_int SGETRF(const qvr_int* m, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* ipiv, qvr_int* info,
               const qvr_int* thread, const qvr_int* step);
qvr_int CPOTRF(const char* uplo, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* info, const qvr_int* thread,
               const qvr_int* step, qvr_len uplo_len);
qvr_int SPOTRF(const char* uplo, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* info, const qvr_int* thread,
               const qvr_int* step, qvr_len uplo_len);

// The calls of the blocked factorisations from the routes: thread and step
// offset 0, uplo length 1; a nonzero result sets info to -1002.
inline qvr_int cgetrf_blocked_call(const qvr_int* m, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* ipiv,
                                   qvr_int* info) {
    return getrf_blocked_stub<CGETRF>(m, n, a, lda, ipiv, info);
}
inline qvr_int dgetrf_blocked_call(const qvr_int* m, const qvr_int* n, double* a, const qvr_int* lda, qvr_int* ipiv,
                                   qvr_int* info) {
    return getrf_blocked_stub<DGETRF>(m, n, a, lda, ipiv, info);
}
inline qvr_int sgetrf_blocked_call(const qvr_int* m, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* ipiv,
                                   qvr_int* info) {
    return getrf_blocked_stub<SGETRF>(m, n, a, lda, ipiv, info);
}
inline qvr_int cpotrf_blocked_call(const char* uplo, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* info) {
    return potrf_blocked_stub<CPOTRF>(uplo, n, a, lda, info);
}
inline qvr_int spotrf_blocked_call(const char* uplo, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* info) {
    return potrf_blocked_stub<SPOTRF>(uplo, n, a, lda, info);
}

// ---------------------------------------------------------------------------
// Factorisation support.

// Unblocked LU with partial pivoting (local 1-based pivots; info the first zero pivot).
void dgetrf_panel(const qvr_int* m, const qvr_int* n, double* a, const qvr_int* lda, qvr_int* ipiv, qvr_int* info);
void cgetrf_panel(const qvr_int* m, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* ipiv, qvr_int* info);
void sgetrf_panel(const qvr_int* m, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* ipiv, qvr_int* info);
// Row interchanges ipiv(k1 .. k2) on n columns, forward (incx > 0) or
// backward (incx < 0); a pivot outside 1 .. lda is reported as parameter 6.
void DLASWP(const qvr_int* n, double* a, const qvr_int* lda, const qvr_int* k1, const qvr_int* k2,
            const qvr_int* ipiv, const qvr_int* incx);
void CLASWP(const qvr_int* n, float* a, const qvr_int* lda, const qvr_int* k1, const qvr_int* k2,
            const qvr_int* ipiv, const qvr_int* incx);
void SLASWP(const qvr_int* n, float* a, const qvr_int* lda, const qvr_int* k1, const qvr_int* k2,
            const qvr_int* ipiv, const qvr_int* incx);
// Their routing stubs (the arguments passed on unchanged).
void dlaswp_entry(const qvr_int* n, double* a, const qvr_int* lda, const qvr_int* k1, const qvr_int* k2,
                  const qvr_int* ipiv, const qvr_int* incx);
void claswp_entry(const qvr_int* n, float* a, const qvr_int* lda, const qvr_int* k1, const qvr_int* k2,
                  const qvr_int* ipiv, const qvr_int* incx);
void slaswp_entry(const qvr_int* n, float* a, const qvr_int* lda, const qvr_int* k1, const qvr_int* k2,
                  const qvr_int* ipiv, const qvr_int* incx);
// Unblocked Cholesky with its argument checks (the length is not read).
void CPOTF2(const char* uplo, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* info, qvr_len uplo_len);
void SPOTF2(const char* uplo, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* info, qvr_len uplo_len);

// ---------------------------------------------------------------------------
// Solves with the factors.

void SGETRS(const char* trans, const qvr_int* n, const qvr_int* nrhs, const float* a, const qvr_int* lda,
            const qvr_int* ipiv, float* b, const qvr_int* ldb, qvr_int* info, qvr_len trans_len);
void CGETRS(const char* trans, const qvr_int* n, const qvr_int* nrhs, const float* a, const qvr_int* lda,
            const qvr_int* ipiv, float* b, const qvr_int* ldb, qvr_int* info, qvr_len trans_len);
void CPOTRS(const char* uplo, const qvr_int* n, const qvr_int* nrhs, const float* a, const qvr_int* lda, float* b,
            const qvr_int* ldb, qvr_int* info, qvr_len uplo_len);
void SPOTRS(const char* uplo, const qvr_int* n, const qvr_int* nrhs, const float* a, const qvr_int* lda, float* b,
            const qvr_int* ldb, qvr_int* info, qvr_len uplo_len);

// ---------------------------------------------------------------------------
// Triangular inversion.

void CTRTRI(const char* uplo, const char* diag, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* info,
            qvr_len uplo_len, qvr_len diag_len);
void DTRTRI(const char* uplo, const char* diag, const qvr_int* n, double* a, const qvr_int* lda, qvr_int* info,
            qvr_len uplo_len, qvr_len diag_len);
void STRTRI(const char* uplo, const char* diag, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* info,
            qvr_len uplo_len, qvr_len diag_len);
void CTRTI2(const char* uplo, const char* diag, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* info,
            qvr_len uplo_len, qvr_len diag_len);
void DTRTI2(const char* uplo, const char* diag, const qvr_int* n, double* a, const qvr_int* lda, qvr_int* info,
            qvr_len uplo_len, qvr_len diag_len);
void STRTI2(const char* uplo, const char* diag, const qvr_int* n, float* a, const qvr_int* lda, qvr_int* info,
            qvr_len uplo_len, qvr_len diag_len);

// ---------------------------------------------------------------------------
// Driver bodies of the exported routines (no option lengths but POSV's one,
// which is not read).

void CGESV(const qvr_int* n, const qvr_int* nrhs, float* a, const qvr_int* lda, qvr_int* ipiv, float* b,
           const qvr_int* ldb, qvr_int* info);
void SGESV(const qvr_int* n, const qvr_int* nrhs, float* a, const qvr_int* lda, qvr_int* ipiv, float* b,
           const qvr_int* ldb, qvr_int* info);
void CPOSV(const char* uplo, const qvr_int* n, const qvr_int* nrhs, float* a, const qvr_int* lda, float* b,
           const qvr_int* ldb, qvr_int* info, qvr_len uplo_len);
void SPOSV(const char* uplo, const qvr_int* n, const qvr_int* nrhs, float* a, const qvr_int* lda, float* b,
           const qvr_int* ldb, qvr_int* info, qvr_len uplo_len);
void CGETRI(const qvr_int* n, float* a, const qvr_int* lda, const qvr_int* ipiv, float* work, const qvr_int* lwork,
            qvr_int* info);
void DGETRI(const qvr_int* n, double* a, const qvr_int* lda, const qvr_int* ipiv, double* work,
            const qvr_int* lwork, qvr_int* info);
void SGETRI(const qvr_int* n, float* a, const qvr_int* lda, const qvr_int* ipiv, float* work, const qvr_int* lwork,
            qvr_int* info);

// ---------------------------------------------------------------------------
// Machine parameters and scalar routines.

float slamch(const char* cmach, qvr_len cmach_len);
double dlamch(const char* cmach, qvr_len cmach_len);
void lapack_concat_name(char* dst, const char* a, const char* b, int32_t dst_len, int32_t a_len, int32_t b_len);
float lapack_sign_s(const float* a, const float* b);
double lapack_sign_d(const double* a, const double* b);
int32_t lapack_double_to_int(const double* x);
float lapack_size_to_float(const qvr_int* n);
double lapack_size_to_double(const qvr_int* n);
qvr_int lapack_block_partition(const qvr_int* i, const qvr_int* parts, const qvr_int* count, qvr_int* length);
void slabad(float* small, float* large);

}  // namespace qvr
