/* Qevrant: LU and Cholesky factorisations, linear solves and inversion in the
 * LAPACK calling convention.
 *
 * Every argument is passed by address. Integers (sizes, leading dimensions,
 * workspace lengths, pivots and info) are 32-bit int; matrices are stored by
 * columns with a leading dimension; an option is a string of which only the
 * first character counts, in either case, and no string lengths are passed.
 * A complex matrix is an array of pairs of floats, real part first, passed as
 * an untyped pointer. Pivots are 1-based row numbers.
 *
 * info on return: 0 success; -i the i-th argument was bad (reported on
 * standard output with the routine's name and the position); i > 0 the
 * routine's own condition (U(i,i) exactly zero for LU and the systems solved
 * with it, the leading minor of order i not positive definite for Cholesky,
 * a singular U for the inverse); -1002 a factorisation was stopped before it
 * finished; -1023 no memory could be had for the pivots. */
#ifndef QVR_LAPACK_H
#define QVR_LAPACK_H

#include "qvr_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A = P * L * U of the m by n matrix A; ipiv receives min(m, n) pivots. */
QVR_EXPORT void sgetrf_(const int *m, const int *n, float *a, const int *lda, int *ipiv, int *info);
QVR_EXPORT void dgetrf_(const int *m, const int *n, double *a, const int *lda, int *ipiv, int *info);
QVR_EXPORT void cgetrf_(const int *m, const int *n, void *a, const int *lda, int *ipiv, int *info);

/* A = U^H * U (uplo "U") or L * L^H (uplo "L") of the n by n Hermitian
 * (symmetric) positive definite A, from and into the triangle uplo names. */
QVR_EXPORT void spotrf_(const char *uplo, const int *n, float *a, const int *lda, int *info);
QVR_EXPORT void cpotrf_(const char *uplo, const int *n, void *a, const int *lda, int *info);

/* A * X = B for the n by n A and n by nrhs B: A is overwritten by its LU
 * factors (ipiv receives n pivots), B by X. */
QVR_EXPORT void sgesv_(const int *n, const int *nrhs, float *a, const int *lda, int *ipiv, float *b,
                       const int *ldb, int *info);
QVR_EXPORT void cgesv_(const int *n, const int *nrhs, void *a, const int *lda, int *ipiv, void *b,
                       const int *ldb, int *info);

/* A * X = B for the Hermitian (symmetric) positive definite A given by the
 * triangle uplo: A is overwritten by its Cholesky factor, B by X. */
QVR_EXPORT void sposv_(const char *uplo, const int *n, const int *nrhs, float *a, const int *lda, float *b,
                       const int *ldb, int *info);
QVR_EXPORT void cposv_(const char *uplo, const int *n, const int *nrhs, void *a, const int *lda, void *b,
                       const int *ldb, int *info);

/* inv(A) from the LU factors and pivots of the getrf routines, in place;
 * work holds lwork elements; lwork = -1 only answers the best lwork in
 * work[0] (ipiv may then be null). */
QVR_EXPORT void sgetri_(const int *n, float *a, const int *lda, const int *ipiv, float *work, const int *lwork,
                        int *info);
QVR_EXPORT void dgetri_(const int *n, double *a, const int *lda, const int *ipiv, double *work, const int *lwork,
                        int *info);
QVR_EXPORT void cgetri_(const int *n, void *a, const int *lda, const int *ipiv, void *work, const int *lwork,
                        int *info);

#ifdef __cplusplus
}
#endif

#endif /* QVR_LAPACK_H */
