/* Qevrant: the C interface of the Basic Linear Algebra Subprograms.
 *
 * Matrices are stored by rows (CblasRowMajor) or by columns (CblasColMajor);
 * integers are plain int. A complex value is two consecutive reals, real part
 * first: the complex routines take their arrays and scalars as untyped
 * pointers to such pairs, and increments count complex elements.
 *
 * A bad argument of a matrix product is reported on standard output with the
 * routine's name and the argument's position (1 = order ... 14 = ldc), and the
 * call returns without touching any array. The level-1 routines check
 * nothing: a count below 1 does nothing, and the index searches answer 0. */
#ifndef QVR_CBLAS_H
#define QVR_CBLAS_H

#include <stddef.h>

#include "qvr_export.h"

#ifdef __cplusplus
extern "C" {
#endif

enum CBLAS_ORDER { CblasRowMajor = 101, CblasColMajor = 102 };
enum CBLAS_TRANSPOSE { CblasNoTrans = 111, CblasTrans = 112, CblasConjTrans = 113 };

typedef enum CBLAS_ORDER CBLAS_ORDER;
typedef enum CBLAS_TRANSPOSE CBLAS_TRANSPOSE;

/* 0-based position returned by the index searches. */
typedef size_t CBLAS_INDEX;

/* C := alpha * op(A) * op(B) + beta * C, with op(A) M by K, op(B) K by N and
 * C M by N. */
QVR_EXPORT void cblas_sgemm(CBLAS_ORDER order, CBLAS_TRANSPOSE transA, CBLAS_TRANSPOSE transB, int M, int N,
                            int K, float alpha, const float *A, int lda, const float *B, int ldb, float beta,
                            float *C, int ldc);
QVR_EXPORT void cblas_dgemm(CBLAS_ORDER order, CBLAS_TRANSPOSE transA, CBLAS_TRANSPOSE transB, int M, int N,
                            int K, double alpha, const double *A, int lda, const double *B, int ldb, double beta,
                            double *C, int ldc);
QVR_EXPORT void cblas_cgemm(CBLAS_ORDER order, CBLAS_TRANSPOSE transA, CBLAS_TRANSPOSE transB, int M, int N,
                            int K, const void *alpha, const void *A, int lda, const void *B, int ldb,
                            const void *beta, void *C, int ldc);
QVR_EXPORT void cblas_zgemm(CBLAS_ORDER order, CBLAS_TRANSPOSE transA, CBLAS_TRANSPOSE transB, int M, int N,
                            int K, const void *alpha, const void *A, int lda, const void *B, int ldb,
                            const void *beta, void *C, int ldc);

/* Y := X. */
QVR_EXPORT void cblas_scopy(int N, const float *X, int incX, float *Y, int incY);
QVR_EXPORT void cblas_ccopy(int N, const void *X, int incX, void *Y, int incY);

/* X . Y; the complex forms store their result through `dot` (cdotc
 * conjugates X). */
QVR_EXPORT float cblas_sdot(int N, const float *X, int incX, const float *Y, int incY);
QVR_EXPORT void cblas_cdotc_sub(int N, const void *X, int incX, const void *Y, int incY, void *dot);
QVR_EXPORT void cblas_cdotu_sub(int N, const void *X, int incX, const void *Y, int incY, void *dot);

/* X := alpha * X. */
QVR_EXPORT void cblas_sscal(int N, float alpha, float *X, int incX);
QVR_EXPORT void cblas_dscal(int N, double alpha, double *X, int incX);
QVR_EXPORT void cblas_cscal(int N, const void *alpha, void *X, int incX);

/* Position of the first element of largest (amax) or smallest (amin)
 * magnitude; a complex element's magnitude is |re| + |im|. */
QVR_EXPORT CBLAS_INDEX cblas_isamax(int N, const float *X, int incX);
QVR_EXPORT CBLAS_INDEX cblas_isamin(int N, const float *X, int incX);
QVR_EXPORT CBLAS_INDEX cblas_icamax(int N, const void *X, int incX);
QVR_EXPORT CBLAS_INDEX cblas_icamin(int N, const void *X, int incX);

#ifdef __cplusplus
}
#endif

#endif /* QVR_CBLAS_H */
