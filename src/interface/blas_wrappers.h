// Fortran-convention wrappers of the exported BLAS routines: every argument
// by address, integers 32-bit, options as one-character strings. A wrapper
// widens the integers, calls the routing stub or GEMM front and, with the
// verbose log on, times the call and prints its call line. The GEMM wrappers
// check their arguments first, under the Fortran parameter numbering. Each
// family's wrappers live beside its CBLAS exports (cblas_<family>.cpp), which
// run the same code inline.
#pragma once
#include <cstdint>
#include "service/qvr_types.h"

namespace qvr {

void scopy_wrapper(const int32_t* n, const float* x, const int32_t* incx, float* y, const int32_t* incy);
void ccopy_wrapper(const int32_t* n, const float* x, const int32_t* incx, float* y, const int32_t* incy);

float sdot_wrapper(const int32_t* n, const float* x, const int32_t* incx, const float* y, const int32_t* incy);
void cdotc_wrapper(float* result, const int32_t* n, const float* x, const int32_t* incx, const float* y,
                   const int32_t* incy);
void cdotu_wrapper(float* result, const int32_t* n, const float* x, const int32_t* incx, const float* y,
                   const int32_t* incy);

void sscal_wrapper(const int32_t* n, const float* alpha, float* x, const int32_t* incx);
void dscal_wrapper(const int32_t* n, const double* alpha, double* x, const int32_t* incx);
void cscal_wrapper(const int32_t* n, const float* alpha, float* x, const int32_t* incx);

// 1-based positions (0 for an empty or badly strided vector).
int32_t isamax_wrapper(const int32_t* n, const float* x, const int32_t* incx);
int32_t isamin_wrapper(const int32_t* n, const float* x, const int32_t* incx);
int32_t icamax_wrapper(const int32_t* n, const float* x, const int32_t* incx);
int32_t icamin_wrapper(const int32_t* n, const float* x, const int32_t* incx);

void sgemm_wrapper(const char* transa, const char* transb, const int32_t* m, const int32_t* n, const int32_t* k,
                   const float* alpha, const float* a, const int32_t* lda, const float* b, const int32_t* ldb,
                   const float* beta, float* c, const int32_t* ldc);
void dgemm_wrapper(const char* transa, const char* transb, const int32_t* m, const int32_t* n, const int32_t* k,
                   const double* alpha, const double* a, const int32_t* lda, const double* b, const int32_t* ldb,
                   const double* beta, double* c, const int32_t* ldc);
void cgemm_wrapper(const char* transa, const char* transb, const int32_t* m, const int32_t* n, const int32_t* k,
                   const float* alpha, const float* a, const int32_t* lda, const float* b, const int32_t* ldb,
                   const float* beta, float* c, const int32_t* ldc);
void zgemm_wrapper(const char* transa, const char* transb, const int32_t* m, const int32_t* n, const int32_t* k,
                   const double* alpha, const double* a, const int32_t* lda, const double* b, const int32_t* ldb,
                   const double* beta, double* c, const int32_t* ldc);

// GEMM argument checks: 0 when the arguments are acceptable; otherwise the
// bad position (1 transa, 2 transb, 3 M, 4 N, 5 K, 8 lda, 10 ldb, 13 ldc) is
// reported to the default handler under "SGEMM " ... "ZGEMM " and 1 returned.
int32_t sgemm_check(const char* transa, const char* transb, const int32_t* m, const int32_t* n, const int32_t* k,
                    const float* alpha, const float* a, const int32_t* lda, const float* b, const int32_t* ldb,
                    const float* beta, const float* c, const int32_t* ldc, qvr_len transa_len, qvr_len transb_len);
int32_t dgemm_check(const char* transa, const char* transb, const int32_t* m, const int32_t* n, const int32_t* k,
                    const double* alpha, const double* a, const int32_t* lda, const double* b, const int32_t* ldb,
                    const double* beta, const double* c, const int32_t* ldc, qvr_len transa_len, qvr_len transb_len);
int32_t cgemm_check(const char* transa, const char* transb, const int32_t* m, const int32_t* n, const int32_t* k,
                    const float* alpha, const float* a, const int32_t* lda, const float* b, const int32_t* ldb,
                    const float* beta, const float* c, const int32_t* ldc, qvr_len transa_len, qvr_len transb_len);
int32_t zgemm_check(const char* transa, const char* transb, const int32_t* m, const int32_t* n, const int32_t* k,
                    const double* alpha, const double* a, const int32_t* lda, const double* b, const int32_t* ldb,
                    const double* beta, const double* c, const int32_t* ldc, qvr_len transa_len, qvr_len transb_len);

}  // namespace qvr
